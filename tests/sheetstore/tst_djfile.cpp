// The answer-sheet store: layout below the root, replacement of a sheet, and that a
// failed save (blocked folder, failing write, unusable name) never harms a stored sheet.
#include "Djfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

QByteArray Sheet(int size, char fill)
{
    QByteArray b(size, fill);
    for (int i = 0; i < size; i += 97)
        b[i] = char(i & 0x7f);
    return b;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kSchool = QStringLiteral("实验中学");
const QString kGrade = QStringLiteral("初一");
const QString kClass = QStringLiteral("1班");

} // namespace

class tst_DJFile : public QObject
{
    Q_OBJECT
private slots:
    void setRoot_data();
    void setRoot();
    void layoutAndLoad();
    void secondSaveReplaces();
    void blockedFolder_data();
    void blockedFolder();
    void writeFailsMidway();
    void namesStayBelowRoot_data();
    void namesStayBelowRoot();
    void emptyNameOneLevelHigher();
    void deleteSheet();
    void crashLeftoversRemoved();
};

void tst_DJFile::setRoot_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("no trailing separator") << QString();
    QTest::newRow("trailing separator") << QStringLiteral("/");
}

void tst_DJFile::setRoot()
{
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("学生答卷/深"));
    TDJFile store;
    QVERIFY(store.SetRoot(base + suffix));
    QCOMPARE(store.Root(), QDir::toNativeSeparators(base) + QDir::separator());
    QVERIFY(QFileInfo(base).isDir());
    // A root under a regular file cannot exist.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TDJFile bad;
    QVERIFY(!bad.SetRoot(dir.filePath(QStringLiteral("file/sub"))));
}

void tst_DJFile::layoutAndLoad()
{
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.path()));
    const QByteArray sheet = Sheet(300000, 'a');
    QVERIFY(store.Save({kSchool, kGrade, kClass, 12}, sheet));
    const QString path = dir.filePath(QStringLiteral("实验中学/初一/1班/12.DJF"));
    QCOMPARE(ReadFile(path), sheet);
    QCOMPARE(store.GetSize({kSchool, kGrade, kClass, 12}), std::optional<qint64>(sheet.size()));
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 12}), std::optional<QByteArray>(sheet));
    QCOMPARE(store.GetSize({kSchool, kGrade, kClass, 13}), std::nullopt);
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 13}), std::nullopt);
    // Only the sheet is left in its folder (no temporary file).
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("12.DJF")});
}

void tst_DJFile::secondSaveReplaces()
{
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.path()));
    QVERIFY(store.Save({kSchool, kGrade, kClass, 3}, Sheet(5000, 'x')));
    const QByteArray second = Sheet(700, 'y'); // shorter: nothing of the first may remain
    QVERIFY(store.Save({kSchool, kGrade, kClass, 3}, second));
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 3}), std::optional<QByteArray>(second));
    QCOMPARE(store.GetSize({kSchool, kGrade, kClass, 3}), std::optional<qint64>(700));
}

void tst_DJFile::blockedFolder_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<bool>("blockerIsFolder");
    QTest::newRow("file where the class folder belongs") << QStringLiteral("实验中学/初一/2班") << false;
    QTest::newRow("file where the grade folder belongs") << QStringLiteral("实验中学/初二") << false;
    QTest::newRow("folder where the sheet belongs") << QStringLiteral("实验中学/初一/1班/7.DJF") << true;
}

void tst_DJFile::blockedFolder()
{
    QFETCH(QString, blocker);
    QFETCH(bool, blockerIsFolder);
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.path()));
    const QByteArray kept = Sheet(2000, 'k');
    QVERIFY(store.Save({kSchool, kGrade, kClass, 5}, kept));
    const QString blockPath = dir.filePath(blocker);
    if (blockerIsFolder) {
        QVERIFY(QDir().mkpath(blockPath));
    } else {
        QFile f(blockPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    }
    const QStringList target = blocker.split(QLatin1Char('/'));
    const QString grade = target.value(1);
    const QString cls = target.size() > 2 && !blockerIsFolder ? target.value(2) : kClass;
    QVERIFY(!store.Save({kSchool, grade, cls, 7}, Sheet(100, 'n')));
    // The old sheet and the blocking entry are as they were; no stray file appeared.
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 5}), std::optional<QByteArray>(kept));
    if (blockerIsFolder)
        QVERIFY(QFileInfo(blockPath).isDir());
    else
        QCOMPARE(ReadFile(blockPath), QByteArray("not a folder"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("实验中学/初一/1班"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("5.DJF")});
}

void tst_DJFile::writeFailsMidway()
{
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.path()));
    const QByteArray first = Sheet(4096, 'a');
    QVERIFY(store.Save({kSchool, kGrade, kClass, 9}, first));
    const QByteArray second = Sheet(200000, 'b');
    store.SetWriteLimitForTest(100000); // the disk fills up halfway through
    QVERIFY(!store.Save({kSchool, kGrade, kClass, 9}, second));
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 9}), std::optional<QByteArray>(first));
    const QString folder = dir.filePath(QStringLiteral("实验中学/初一/1班"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("9.DJF")});
    store.SetWriteLimitForTest(-1);
    QVERIFY(store.Save({kSchool, kGrade, kClass, 9}, second));
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 9}), std::optional<QByteArray>(second));
}

void tst_DJFile::namesStayBelowRoot_data()
{
    QTest::addColumn<QString>("school");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("cls");
    QTest::newRow("parent school") << QStringLiteral("..") << kGrade << kClass;
    QTest::newRow("parent class") << kSchool << QStringLiteral("..") << QStringLiteral("..");
    QTest::newRow("dot grade") << kSchool << QStringLiteral(".") << kClass;
    QTest::newRow("slash") << kSchool << QStringLiteral("../../x") << kClass;
    QTest::newRow("backslash") << QStringLiteral("..\\..") << kGrade << kClass;
    QTest::newRow("colon") << kSchool << kGrade << QStringLiteral("C:1班");
    QTest::newRow("zero character") << kSchool << kGrade
                                    << QStringLiteral("1班") + QChar(0) + QStringLiteral("x");
}

void tst_DJFile::namesStayBelowRoot()
{
    QFETCH(QString, school);
    QFETCH(QString, grade);
    QFETCH(QString, cls);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("a/b/root"));
    TDJFile store;
    QVERIFY(store.SetRoot(root));
    QVERIFY(!store.Save({school, grade, cls, 1}, QByteArray("sheet")));
    QCOMPARE(store.GetSize({school, grade, cls, 1}), std::nullopt);
    QCOMPARE(store.Load({school, grade, cls, 1}), std::nullopt);
    QVERIFY(!store.Delete({school, grade, cls, 1}));
    QVERIFY(store.SheetPath({school, grade, cls, 1}).isEmpty());
    // Nothing was written anywhere in the temporary tree but the empty root.
    QStringList found;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    QCOMPARE(found, QStringList());
}

void tst_DJFile::emptyNameOneLevelHigher()
{
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.path()));
    QVERIFY(store.Save({kSchool, QString(), kClass, 4}, QByteArray("s")));
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("实验中学/1班/4.DJF"))), QByteArray("s"));
}

void tst_DJFile::deleteSheet()
{
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.path()));
    QVERIFY(!store.Delete({kSchool, kGrade, kClass, 2}));
    QVERIFY(store.Save({kSchool, kGrade, kClass, 2}, QByteArray("s")));
    QVERIFY(store.Save({kSchool, kGrade, kClass, 3}, QByteArray("t")));
    QVERIFY(store.Delete({kSchool, kGrade, kClass, 2}));
    QCOMPARE(store.GetSize({kSchool, kGrade, kClass, 2}), std::nullopt);
    QVERIFY(!store.Delete({kSchool, kGrade, kClass, 2}));
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 3}), std::optional<QByteArray>(QByteArray("t")));
}

void tst_DJFile::crashLeftoversRemoved()
{
    // A writer killed between writing and renaming leaves its temporary file beside the
    // sheet. The next store (a console started after the crash) removes it, and the sheet
    // is always either the old one or the new one, never a part.
    QTemporaryDir dir;
    TDJFile before;
    QVERIFY(before.SetRoot(dir.path()));
    const QByteArray old = Sheet(1000, 'o');
    QVERIFY(before.Save({kSchool, kGrade, kClass, 4}, old));
    const QString folder = QFileInfo(before.SheetPath({kSchool, kGrade, kClass, 4})).absolutePath();
    const QByteArray big = Sheet(32 << 20, 'b');
    const auto temporaries = [&] {
        return QDir(folder).entryList({QStringLiteral("4.DJF.*")}, QDir::Files | QDir::Hidden);
    };

    // The child writes a new sheet and is killed once it is complete in its temporary
    // file, before the rename.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        before.SetBeforeRenameForTest([] { ::kill(::getpid(), SIGKILL); });
        before.Save({kSchool, kGrade, kClass, 4}, big);
        _exit(0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QCOMPARE(temporaries().size(), 1);
    QCOMPARE(QFileInfo(folder + u'/' + temporaries().at(0)).size(), big.size());
    QCOMPARE(before.Load({kSchool, kGrade, kClass, 4}), std::optional<QByteArray>(old));
    // A file that only looks like a temporary stays.
    QFile other(folder + QStringLiteral("/4.DJF.note"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QTest::qWait(20);

    TDJFile after;
    QVERIFY(after.SetRoot(dir.path()));
    const QByteArray next = Sheet(2000, 'n');
    QVERIFY(after.Save({kSchool, kGrade, kClass, 4}, next));
    QCOMPARE(temporaries(), QStringList{u"4.DJF.note"_s});
    QCOMPARE(after.Load({kSchool, kGrade, kClass, 4}), std::optional<QByteArray>(next));
}

QTEST_GUILESS_MAIN(tst_DJFile)
#include "tst_djfile.moc"
