#include "Deldir.h"
#include "Fileattrib.h"
#include "Messages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace exam {

bool IsProtectedFolder(const QString &path)
{
    if (path.endsWith(QLatin1String(":\\")) || path.endsWith(QLatin1String(":/")))
        return true; // a drive root
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (clean.isEmpty() || clean == QLatin1String("/") || clean.endsWith(QLatin1String(":/"))
        || (clean.size() == 2 && clean.at(1) == QLatin1Char(':')))
        return true;
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return clean == home || (!canonical.isEmpty() && canonical == QFileInfo(home).canonicalFilePath())
           || canonical == QLatin1String("/");
}

void DeleteFolder(const QString &path, TPrompter *sink)
{
    const QFileInfo top(path);
    if (!top.isDir() || top.isSymLink() || IsProtectedFolder(path))
        return;

    // Folders are visited with an explicit stack (no recursion); each is removed after
    // its content, so the stack keeps them in visiting order for the removal pass.
    QStringList pending{top.absoluteFilePath()};
    QStringList visited;
    while (!pending.isEmpty()) {
        const QString dir = pending.takeLast();
        visited.append(dir);
        // A read-only folder would refuse the removal of its entries.
        WriteAttributes(dir, 0);
        const QFileInfoList entries = QDir(dir).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &e : entries) {
            if (e.isDir() && !e.isSymLink()) {
                if (e.fileName() != QLatin1String("Recycled"))
                    pending.append(e.absoluteFilePath());
                continue;
            }
            const QString file = e.absoluteFilePath();
            if (!e.isSymLink())
                WriteAttributes(file, 0);
            if (!QFile::remove(file)) {
                Report(sink,
                       QStringLiteral("考试系统删除以下文件失败：") + QDir::toNativeSeparators(file)
                           + QStringLiteral("\r\n，若该文件已打开，请关闭！"),
                       QStringLiteral("警告"), MsgIcon::Error);
                QFile::remove(file);
            }
        }
    }
    for (auto it = visited.crbegin(); it != visited.crend(); ++it)
        QDir().rmdir(*it); // fails harmlessly where a "Recycled" folder remains
}

} // namespace exam
