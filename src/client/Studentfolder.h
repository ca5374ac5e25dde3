#pragma once
// The student's working folder: one folder directly in the base folder, named after the
// identity the console sent back at login.
#include <QByteArray>
#include <QString>

#include <future>

namespace exam
{

// The folder's name: grade + "(" + class without its last two bytes + ")" + the class's
// last two bytes + "." + seat + "." + name; the grade and class part (up to its ".") is
// left out when the class has two bytes or fewer. The texts come from the console, so
// the name is kept to one path element: "/", "\" and NUL become "_".
QString StudentFolderName(const QByteArray &grade, const QByteArray &klass, qint32 seat,
                          const QByteArray &name);

// The folder below the base folder (BaseFolder() when base is empty).
QString StudentFolder(const QByteArray &grade, const QByteArray &klass, qint32 seat, const QByteArray &name,
                      const QString &base = QString());

// Removes a marked student folder without making the hand-in wait for it: the folder is
// renamed at once to a hidden name beside it (".<name>.removing-<hex>", so its own name is
// free for the next exam) and deleted on a worker thread, together with any such folder a
// crash left behind (recognised by its marker, which still names the folder it was).
class TFolderRemoval
{
public:
    TFolderRemoval() = default;
    TFolderRemoval(const TFolderRemoval &) = delete;
    TFolderRemoval &operator=(const TFolderRemoval &) = delete;
    ~TFolderRemoval(); // waits for a running removal

    // False when the folder carries no marker (nothing is touched then). A folder that
    // cannot be renamed is deleted before this returns.
    bool Start(const QString &folder);
    // Blocks until the running removal has finished.
    void Wait();

private:
    std::future<void> FJob;
};

} // namespace exam
