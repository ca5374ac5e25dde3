// Folder creation and deletion keep the system's rules on a real file system.
#include "Deldir.h"
#include "Fileattrib.h"
#include "Forcedirectories.h"
#include "Messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace exam;
using namespace std::chrono_literals;

namespace {
// Creates or truncates the file and writes the given bytes, and the file closes when f goes out of
// scope. A failing QVERIFY here returns only from this helper, although the test is already marked
// as failed.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class tst_Folders : public QObject
{
    Q_OBJECT
private slots:
    void forceDirectories();
    void forceDirectoriesBlockedByFile();
    void deleteFolder();
    void deleteFolderKeepsRecycled();
    void deleteFolderNeverFollowsLinks();
    void protectedFolders_data();
    void protectedFolders();
};

void tst_Folders::forceDirectories()
{
    QTemporaryDir dir;
    // Several missing levels, one of them with Chinese characters, must all be created in one
    // call.
    const QString deep = dir.filePath(QStringLiteral("a/b/考试/c"));
    QVERIFY(ForceDirectories(deep, 0ms));
    QVERIFY(QFileInfo(deep).isDir());
    QVERIFY(ForceDirectories(deep, 0ms)); // existing: still true
}

void tst_Folders::forceDirectoriesBlockedByFile()
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("file")));
    // A regular file in the way cannot become a folder, so the call fails rather than replacing
    // the file.
    QVERIFY(!ForceDirectories(dir.filePath(QStringLiteral("file/sub")), 0ms));
    // An empty path is refused as well.
    QVERIFY(!ForceDirectories(QString(), 0ms));
}

void tst_Folders::deleteFolder()
{
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("top"));
    QVERIFY(ForceDirectories(top + QStringLiteral("/sub/deeper"), 0ms));
    touch(top + QStringLiteral("/ro.txt"));
    // The read-only file must not stop the deletion.
    QCOMPARE(WriteAttributes(top + QStringLiteral("/ro.txt"), faReadOnly), AttribError::None);
    touch(top + QStringLiteral("/sub/deeper/f"));
    // A read-only folder with content is removed too.
    QCOMPARE(WriteAttributes(top + QStringLiteral("/sub"), faReadOnly), AttribError::None);
    TCollectingPrompter sink;
    // An empty sink afterwards means that no step of the deletion reported a failure.
    DeleteFolder(top, &sink);
    QVERIFY(!QFileInfo::exists(top));
    QVERIFY(sink.messages.isEmpty());
}

void tst_Folders::deleteFolderKeepsRecycled()
{
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("top"));
    QVERIFY(ForceDirectories(top + QStringLiteral("/Recycled"), 0ms));
    touch(top + QStringLiteral("/Recycled/keep"));
    touch(top + QStringLiteral("/gone"));
    // A folder named Recycled and its content survive, so top itself stays while the other entries
    // go.
    DeleteFolder(top);
    QVERIFY(QFileInfo::exists(top + QStringLiteral("/Recycled/keep")));
    QVERIFY(!QFileInfo::exists(top + QStringLiteral("/gone")));
}

void tst_Folders::deleteFolderNeverFollowsLinks()
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(ForceDirectories(outside, 0ms));
    touch(outside + QStringLiteral("/precious"));
    const QString top = dir.filePath(QStringLiteral("top"));
    QVERIFY(ForceDirectories(top, 0ms));
    // A folder link and a file link both point outside the tree being deleted.
    QVERIFY(QFile::link(outside, top + QStringLiteral("/link")));
    QVERIFY(QFile::link(outside + QStringLiteral("/precious"), top + QStringLiteral("/filelink")));
    // The links themselves go with top, but their targets stay.
    DeleteFolder(top);
    QVERIFY(!QFileInfo::exists(top));
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious")));
}

void tst_Folders::protectedFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isProtected");
    QTest::newRow("root") << QStringLiteral("/") << true;
    // This row expects true on every platform the test runs on, including those with no drive
    // letters.
    QTest::newRow("drive root") << QStringLiteral("C:\\") << true;
    QTest::newRow("home") << QDir::homePath() << true;
    // A trailing slash does not change the answer.
    QTest::newRow("home with slash") << QDir::homePath() + QLatin1Char('/') << true;
    // A folder below home is not protected.
    QTest::newRow("below home") << QDir::homePath() + QStringLiteral("/exam") << false;
}

void tst_Folders::protectedFolders()
{
    QFETCH(QString, path);
    QFETCH(bool, isProtected);
    QCOMPARE(IsProtectedFolder(path), isProtected);
}

QTEST_GUILESS_MAIN(tst_Folders)
#include "tst_folders.moc"
