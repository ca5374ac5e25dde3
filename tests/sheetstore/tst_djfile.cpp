// The answer-sheet store: layout below the root, replacement of a sheet, and that a
// failed save (blocked folder, failing write, unusable name) never harms a stored sheet.
// A class batch's sheets overwritten in place under the folder's journal: the same bytes
// as a rewrite, each sheet old or new after a crash at any step, and a sheet replaced
// meanwhile never overwritten or rolled back over.
#include "Djfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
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

// A stored sheet of `size` bytes and the same sheet with `changes` applied to its head:
// (offset, bytes) pairs.
struct TChange {
    int offset;
    QByteArray bytes;
};

QByteArray Changed(QByteArray sheet, const QList<TChange> &changes)
{
    for (const TChange &c : changes)
        sheet.replace(c.offset, c.bytes.size(), c.bytes);
    return sheet;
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
    void inPlaceSameBytes_data();
    void inPlaceSameBytes();
    void inPlaceOnlyWhenUnchanged_data();
    void inPlaceOnlyWhenUnchanged();
    void crashRollsBack_data();
    void crashRollsBack();
    void damagedJournalDropped();
    void liveJournalWaitedFor();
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

Q_DECLARE_METATYPE(QList<TChange>)

void tst_DJFile::inPlaceSameBytes_data()
{
    QTest::addColumn<int>("head");
    QTest::addColumn<QList<TChange>>("changes");
    QTest::newRow("nothing changed") << 400 << QList<TChange>{};
    QTest::newRow("marker field") << 400 << QList<TChange>{{89, QByteArray("teacher\0", 8)}};
    QTest::newRow("first byte") << 400 << QList<TChange>{{0, "X"}};
    QTest::newRow("last byte of the head") << 400 << QList<TChange>{{399, "Z"}};
    QTest::newRow("scores and states of many questions")
        << 4000 << QList<TChange>{{300, "\x05"},  {304, "\x02"},  {330, "\x04"},       {334, "\x02"},
                                  {2000, "\x0a"}, {2004, "\x02"}, {3990, "abcdefghij"}};
    QTest::newRow("close changes joined") << 400 << QList<TChange>{{100, "a"}, {110, "b"}, {125, "c"}};
    QTest::newRow("whole head") << 300 << QList<TChange>{{0, QByteArray(300, 'w')}};
}

void tst_DJFile::inPlaceSameBytes()
{
    // The same new sheets stored by a rewrite (no base) and in place (with the stored
    // sheet as base) give the same files; the in-place one is still the same file, its
    // attached area untouched, and no journal is left.
    QFETCH(int, head);
    QFETCH(QList<TChange>, changes);
    QTemporaryDir dir;
    TDJFile rewritten, inPlace;
    QVERIFY(rewritten.SetRoot(dir.filePath(u"a"_s)));
    QVERIFY(inPlace.SetRoot(dir.filePath(u"b"_s)));
    const QByteArray old = Sheet(1 << 20, 'o');
    const QByteArray next = Changed(old, changes);
    QCOMPARE(next.size(), old.size());
    for (int seat = 1; seat <= 3; ++seat) {
        QVERIFY(rewritten.Save({kSchool, kGrade, kClass, seat}, old));
        QVERIFY(inPlace.Save({kSchool, kGrade, kClass, seat}, old));
    }
    TDJBatch a(rewritten), b(inPlace);
    QList<quint64> inodes;
    for (int seat = 1; seat <= 3; ++seat) {
        const TSeatKey key{kSchool, kGrade, kClass, seat};
        QVERIFY(a.Stage(key, next));
        QByteArray read;
        TSheetStamp stamp;
        QVERIFY(inPlace.ReadSheet(key, read, &stamp));
        QCOMPARE(read, old);
        inodes << stamp.inode;
        const TSheetBase base{stamp, QByteArrayView(old).first(head)};
        QVERIFY(b.Stage(key, next, &base));
    }
    QCOMPARE(a.InPlaceCount(), 0);
    QCOMPARE(b.InPlaceCount(), 3);
    QVERIFY(a.Commit());
    QVERIFY(b.Commit());
    for (int seat = 1; seat <= 3; ++seat) {
        const TSeatKey key{kSchool, kGrade, kClass, seat};
        QVERIFY(b.Stored(seat - 1));
        QCOMPARE(ReadFile(inPlace.SheetPath(key)), ReadFile(rewritten.SheetPath(key)));
        QCOMPARE(ReadFile(inPlace.SheetPath(key)), next);
        TSheetStamp stamp;
        QByteArray read;
        QVERIFY(inPlace.ReadSheet(key, read, &stamp));
        QCOMPARE(stamp.inode, inodes.at(seat - 1));
    }
    const QString folder = QFileInfo(inPlace.SheetPath({kSchool, kGrade, kClass, 1})).absolutePath();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void tst_DJFile::inPlaceOnlyWhenUnchanged_data()
{
    // What happens to the stored sheet after it was read and before the batch stores the
    // marked one, and where.
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("beforeStage");
    QTest::addColumn<bool>("inPlace"); // staged to be overwritten in place
    QTest::addColumn<bool>("stored");  // the marked sheet is stored
    QTest::newRow("nothing") << u"none"_s << true << true << true;
    QTest::newRow("new hand-in before staging") << u"handin"_s << true << false << true;
    QTest::newRow("new hand-in of the same size before staging") << u"samesize"_s << true << false << true;
    QTest::newRow("changed where it lies before staging") << u"touch"_s << true << false << true;
    QTest::newRow("new hand-in before the commit") << u"handin"_s << false << true << false;
    QTest::newRow("new hand-in of the same size before the commit")
        << u"samesize"_s << false << true << false;
    QTest::newRow("changed where it lies before the commit") << u"touch"_s << false << true << false;
    QTest::newRow("removed before the commit") << u"remove"_s << false << true << false;
}

void tst_DJFile::inPlaceOnlyWhenUnchanged()
{
    // A sheet changed since it was read is never patched: before staging the marked sheet
    // is stored whole (as a rewrite always was); after staging the newer sheet stays and
    // the marked one is reported not stored.
    QFETCH(QString, what);
    QFETCH(bool, beforeStage);
    QFETCH(bool, inPlace);
    QFETCH(bool, stored);
    QTemporaryDir dir;
    TDJFile store, console;
    QVERIFY(store.SetRoot(dir.path()));
    QVERIFY(console.SetRoot(dir.path()));
    const TSeatKey key{kSchool, kGrade, kClass, 7};
    const QByteArray old = Sheet(100000, 'o');
    QVERIFY(store.Save(key, old));
    QByteArray read;
    TSheetStamp stamp;
    QVERIFY(store.ReadSheet(key, read, &stamp));
    const QByteArray marked = Changed(old, {{89, "marker"}, {500, "\x02"}});
    QByteArray other = Sheet(what == u"samesize"_s ? old.size() : 120000, 'h');
    auto change = [&] {
        if (what == u"handin"_s || what == u"samesize"_s) {
            QVERIFY(console.Save(key, other));
        } else if (what == u"touch"_s) {
            QFile f(store.SheetPath(key));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(500));
            QVERIFY(f.write("\x07") == 1);
            f.close();
            other = old;
            other[500] = '\x07';
        } else if (what == u"remove"_s) {
            QVERIFY(console.Delete(key));
        }
    };
    if (beforeStage)
        change();
    TDJBatch batch(store);
    const TSheetBase base{stamp, QByteArrayView(old).first(600)};
    QVERIFY(batch.Stage(key, marked, &base));
    QCOMPARE(batch.InPlaceCount(), inPlace ? 1 : 0);
    if (!beforeStage)
        change();
    QVERIFY(batch.Commit());
    QCOMPARE(batch.Stored(0), stored);
    const std::optional<QByteArray> now = store.Load(key);
    if (stored)
        QCOMPARE(now, std::optional<QByteArray>(marked));
    else if (what == u"remove"_s)
        QCOMPARE(now, std::nullopt);
    else
        QCOMPARE(now, std::optional<QByteArray>(other));
}

void tst_DJFile::crashRollsBack_data()
{
    QTest::addColumn<int>("limit");    // sheets overwritten when the writer dies (-1: not cut)
    QTest::addColumn<bool>("replace"); // a sheet is replaced before the journal is rolled back
    QTest::newRow("journal on the disk, nothing overwritten") << 0 << false;
    QTest::newRow("one sheet overwritten") << 1 << false;
    QTest::newRow("all overwritten, not flushed") << 3 << false;
    QTest::newRow("one overwritten, then replaced by a hand-in") << 1 << true;
    QTest::newRow("all overwritten, one then replaced by a hand-in") << 3 << true;
    QTest::newRow("committed") << -1 << false;
}

void tst_DJFile::crashRollsBack()
{
    // A writer killed while it overwrites a class in place leaves the journal; the next
    // reader (a store of another program run) rolls every sheet back to its old bytes
    // before reading, except a sheet replaced since, which keeps its new owner's bytes.
    QFETCH(int, limit);
    QFETCH(bool, replace);
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.path()));
    const QByteArray old = Sheet(300000, 'o');
    const QByteArray marked = Changed(old, {{89, "marker"}, {300, "\x02\x00\x00\x00\x05"}, {900, "\x02"}});
    for (int seat = 1; seat <= 3; ++seat)
        QVERIFY(store.Save({kSchool, kGrade, kClass, seat}, old));
    const QString folder = QFileInfo(store.SheetPath({kSchool, kGrade, kClass, 1})).absolutePath();
    const QString journal = folder + u'/' + TDJFile::JournalName();

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        TDJFile writer;
        writer.SetRoot(dir.path());
        TDJBatch batch(writer);
        batch.SetRenameLimitForTest(limit);
        for (int seat = 1; seat <= 3; ++seat) {
            const TSeatKey key{kSchool, kGrade, kClass, seat};
            QByteArray read;
            TSheetStamp stamp;
            if (!writer.ReadSheet(key, read, &stamp))
                _exit(2);
            const TSheetBase base{stamp, QByteArrayView(read).first(1000)};
            if (!batch.Stage(key, marked, &base) || batch.InPlaceCount() != seat)
                _exit(3);
        }
        ::_exit(batch.Commit() ? 0 : 1); // a cut commit: the process ends as in a crash
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), limit < 0 ? 0 : 1);
    QCOMPARE(QFileInfo::exists(journal), limit >= 0);
    // The overwritten sheets are as the writer left them until a reader comes.
    for (int seat = 1; seat <= 3; ++seat)
        QCOMPARE(ReadFile(store.SheetPath({kSchool, kGrade, kClass, seat})),
                 limit < 0 || seat <= limit ? marked : old);

    // The new file holds the marked bytes where the journal has ranges (a backup of the
    // marked sheet restored, say): only its stamp tells it from the sheet overwritten.
    const QByteArray handIn = Changed(marked, {{2000, "handin"}});
    if (replace) {
        // Replaced by a writer that knows nothing of the journal: a new file.
        const QString path = store.SheetPath({kSchool, kGrade, kClass, 1});
        QFile f(path + u".new"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(handIn), handIn.size());
        f.close();
        QVERIFY(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) ==
                0);
    }
    TDJFile next;
    QVERIFY(next.SetRoot(dir.path()));
    for (int seat = 1; seat <= 3; ++seat) {
        const std::optional<QByteArray> bytes = next.Load({kSchool, kGrade, kClass, seat});
        QVERIFY(bytes);
        if (replace && seat == 1)
            QCOMPARE(*bytes, handIn);
        else
            QCOMPARE(*bytes, limit < 0 ? marked : old);
    }
    QVERIFY(!QFileInfo::exists(journal));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void tst_DJFile::damagedJournalDropped()
{
    // A journal that is not complete (cut short, or altered) never rolls anything back: no
    // sheet is overwritten before its journal is whole on the disk. A journal left under
    // its temporary name by a writer killed while writing it is removed as well.
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.path()));
    const QByteArray old = Sheet(5000, 'o');
    const QByteArray marked = Changed(old, {{89, "marker"}});
    const TSeatKey key{kSchool, kGrade, kClass, 1};
    QVERIFY(store.Save(key, old));
    const QString folder = QFileInfo(store.SheetPath(key)).absolutePath();
    const QString journal = folder + u'/' + TDJFile::JournalName();
    // A real journal, taken from a commit cut before it overwrote anything.
    {
        QByteArray read;
        TSheetStamp stamp;
        QVERIFY(store.ReadSheet(key, read, &stamp));
        TDJBatch batch(store);
        batch.SetRenameLimitForTest(0);
        const TSheetBase base{stamp, QByteArrayView(read).first(200)};
        QVERIFY(batch.Stage(key, marked, &base));
        QVERIFY(!batch.Commit());
    }
    QFile j(journal);
    QVERIFY(j.open(QIODevice::ReadOnly));
    const QByteArray whole = j.readAll();
    j.close();
    QVERIFY(whole.size() > 40);
    // The sheet now holds the new bytes and the journal is cut short: it stays new.
    QFile sheet(store.SheetPath(key));
    QVERIFY(sheet.open(QIODevice::ReadWrite));
    QCOMPARE(sheet.write(marked), marked.size());
    sheet.close();
    QVERIFY(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(j.write(whole.left(whole.size() - 1)), whole.size() - 1);
    j.close();
    QFile leftover(journal + u".Ab12Cd"_s);
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    QTest::qWait(20);
    TDJFile next;
    QVERIFY(next.SetRoot(dir.path()));
    QCOMPARE(next.Load(key), std::optional<QByteArray>(marked));
    QVERIFY(!QFileInfo::exists(journal));
    QVERIFY(next.Save({kSchool, kGrade, kClass, 2}, old));
    QVERIFY(!QFileInfo::exists(leftover.fileName()));
    // The whole journal, written back, does roll the sheet back.
    QVERIFY(j.open(QIODevice::WriteOnly));
    QCOMPARE(j.write(whole), whole.size());
    j.close();
    QCOMPARE(next.Load(key), std::optional<QByteArray>(old));
    QVERIFY(!QFileInfo::exists(journal));
}

void tst_DJFile::liveJournalWaitedFor()
{
    // A reader that finds the journal of a commit still running waits for the commit (the
    // writer holds the journal's lock) and then reads the new sheet: it never rolls back
    // a live commit.
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.path()));
    const QByteArray old = Sheet(5000, 'o');
    const QByteArray marked = Changed(old, {{89, "marker"}, {400, "\x02"}});
    const TSeatKey key{kSchool, kGrade, kClass, 1};
    QVERIFY(store.Save(key, old));
    const QString journal = QFileInfo(store.SheetPath(key)).absolutePath() + u'/' + TDJFile::JournalName();
    {
        QByteArray read;
        TSheetStamp stamp;
        QVERIFY(store.ReadSheet(key, read, &stamp));
        TDJBatch batch(store);
        batch.SetRenameLimitForTest(1); // the sheet overwritten, the journal left
        const TSheetBase base{stamp, QByteArrayView(read).first(500)};
        QVERIFY(batch.Stage(key, marked, &base));
        QVERIFY(!batch.Commit());
    }
    QCOMPARE(ReadFile(store.SheetPath(key)), marked);
    // This process plays the writer still at work: it holds the journal's lock.
    const int held = ::open(QFile::encodeName(journal).constData(), O_RDWR);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(held); // the lock belongs to the writer, not to this reader
        TDJFile reader;
        reader.SetRoot(dir.path());
        const std::optional<QByteArray> bytes = reader.Load(key);
        _exit(bytes && *bytes == marked ? 0 : 1);
    }
    QTest::qWait(300);
    int status = 0;
    QCOMPARE(waitpid(child, &status, WNOHANG), 0); // still waiting
    // The writer commits: the journal goes, then the lock.
    QCOMPARE(::unlink(QFile::encodeName(journal).constData()), 0);
    ::close(held);
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(store.Load(key), std::optional<QByteArray>(marked));
}

QTEST_GUILESS_MAIN(tst_DJFile)
#include "tst_djfile.moc"
