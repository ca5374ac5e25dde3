// Operation questions checked against a sheet's attached files in memory give the marks
// that releasing the files to disk and checking there gives: every question of every
// sheet of the table is marked both ways and each state and score compared.
#include "Djfile.h"
#include "Fileattrib.h"
#include "Gbk.h"
#include "Marksubjects.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// One entry of the attached-file area before encoding: folder path and name as raw bytes,
// attribute bits (a plain archive file unless given), and content, which folder entries leave
// empty.
struct TRaw {
    QByteArray dir, name;
    quint32 attributes = faArchive;
    QByteArray content;
};

// Appends v as exactly four bytes, least significant first, whatever the host byte order; every
// length and attribute field of the area has this width.
void putI32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

// An attached-file area written entry by entry, as a sheet carries it.
QByteArray area(const QList<TRaw> &entries)
{
    // Entries are laid end to end with no count and no end marker, so the area ends where its last
    // entry ends; an empty list gives empty bytes, the same as the "no files" row.
    QByteArray out;
    for (const TRaw &e : entries) {
        // Each length is a byte count, not a character count: a GBK name of two Chinese characters
        // is prefixed with 4.
        putI32(out, quint32(e.dir.size()));
        out += e.dir;
        putI32(out, quint32(e.name.size()));
        out += e.name;
        putI32(out, e.attributes);
        putI32(out, quint32(e.content.size()));
        out += e.content;
    }
    return out;
}

// Lets table rows give names and folders as the GBK bytes the area and the questions compare.
QByteArray gbk(const QString &s)
{
    return ToGbk(s);
}

// The attribute bits go in exactly as given, so a row can give a file any bits it wants to test.
TRaw file(const QByteArray &dir, const QByteArray &name, const QByteArray &content,
          quint32 attributes = faArchive)
{
    return TRaw{dir, name, attributes, content};
}

// faDirectory is always ORed in, so a folder entry stays a folder whatever bits the caller passes,
// and its content is always empty.
TRaw folder(const QByteArray &dir, const QByteArray &name, quint32 attributes = faDirectory)
{
    return TRaw{dir, name, attributes | faDirectory, QByteArray()};
}

// Questions of every kind over the probe names: new, delete, attributes (each
// combination of read-only, hidden and archive) for each name, copy and rename for each
// ordered pair.
void addQuestions(TMarkSubjects &sheet, const QList<QByteArray> &names)
{
    // Each question gets a fresh GUID in the operation group, is added to the sheet, then filled
    // in worth 3 points with the operation type, source, target and attribute bits; the 3 is what
    // the score range check in sameMarks relies on.
    auto add = [&](int type, const QByteArray &src, const QByteArray &dst, qint32 attrib) {
        const qint32 g = sheet.NewGUID(qkOperate);
        sheet.AddQuestion(qkOperate, g);
        sheet.SetOperate(g, 3, "op", type, src, dst, attrib, QByteArray(), nullptr);
    };
    // Each name gives 4 plain questions and 16 attribute questions, and each ordered pair gives 3
    // more; the 11 plain names give 11 × 20 + 121 × 3 = 583 questions.
    for (const QByteArray &n : names) {
        add(otNewFile, QByteArray(), n, 0);
        add(otNewFolder, QByteArray(), n, 0);
        add(otDelFile, n, QByteArray(), 0);
        add(otDelFolder, n, QByteArray(), 0);
        for (qint32 bits : {0x00, 0x01, 0x02, 0x03, 0x20, 0x21, 0x22, 0x23}) {
            add(otFileAttr, QByteArray(), n, bits);
            add(otFolderAttr, QByteArray(), n, bits);
        }
        // The pairs include a name with itself, so copying or renaming a file onto its own name is
        // asked too.
        for (const QByteArray &m : names) {
            add(otCopyFile, n, m, 0);
            add(otRenameFile, n, m, 0);
            add(otRenameFolder, n, m, 0);
        }
    }
}

// The outcome of one load and marking pass; the disk and memory runs are compared field by field.
struct TMarks {
    TSheetLoad loaded = TSheetLoad::Missing;
    QList<QPair<quint32, qint32>> states; // state and score per question
    qint32 total = 0;
    // Whether the sheet reported checking its files without releasing them to disk.
    bool inMemory = false;
};

// Loads the stored sheet with the given release mode into folder, then marks every operation
// question against that folder in list order. Each state and score is kept in that same order, so
// the two runs can be compared index by index. After a failed load, states stays empty and total
// stays 0, so both runs still agree. inMemory is read before the early return and is recorded even
// for a failed load.
TMarks markAll(const TDJFile &store, const TSeatKey &key, const QString &folder, TRelease release)
{
    TMarkSubjects sheet;
    TMarks m;
    m.loaded = sheet.LoadSheet(store, key, folder, nullptr, release);
    m.inMemory = sheet.CheckedInMemory();
    if (m.loaded != TSheetLoad::Loaded)
        return m;
    // addQuestions adds only operation questions, so this walk through Next covers every question
    // of the sheet.
    for (TSubject *q = sheet.First(qkOperate); q; q = q->Next) {
        sheet.MarkSubject(q->GUID, folder);
        m.states.append({q->State, q->Score});
    }
    // Read only after every question is marked, so it includes all the scores.
    m.total = sheet.TotalScore;
    return m;
}

} // namespace

class TestMarkMemory : public QObject
{
    Q_OBJECT

private slots:
    void sameMarks_data();
    void sameMarks();
};

// Each row gives an area, the names the questions ask about, whether the WhereNeeded load should
// stay in memory, and the load result expected from both modes.
void TestMarkMemory::sameMarks_data()
{
    QTest::addColumn<QByteArray>("files");        // the attached-file area
    QTest::addColumn<QList<QByteArray>>("names"); // the names the questions ask about
    QTest::addColumn<bool>("inMemory");           // checked without a release to disk
    QTest::addColumn<int>("loaded");              // TSheetLoad of both loads

    // The names mix leading backslashes, nested paths, a lowercase twin of "Sub", and names that
    // no area holds, so questions are asked about targets that are there and targets that are not.
    const QList<QByteArray> plain{"a.txt",       "\\b.txt",          "c.txt",       "Sub",
                                  "\\Sub\\Deep", "Sub\\Deep\\x.bin", "Imp",         "Imp\\y",
                                  "sub",         "missing.txt",      "Sub\\missing"};
    // The column holds an int, so sameMarks compares with the enum cast to int.
    const int ok = int(TSheetLoad::Loaded);
    // "Sub\\Deep" comes from a folder entry and "Imp" only from the folder of the file "Imp\\y";
    // c.txt differs from a.txt and b.txt by one letter's case.
    QTest::newRow("files, folders, made and implied folders")
        << area({file("", "a.txt", "hello"), file("", "b.txt", "hello"), file("", "c.txt", "hellO"),
                 folder("", "Sub"), folder("Sub", "Deep", faHidden), file("Sub\\Deep", "x.bin", "bin", 0x23),
                 file("Imp", "y", "implied folder")})
        << plain << true << ok;
    // The folder entries come after the file inside them, so their attributes apply to folders
    // that already exist.
    QTest::newRow("folder entry after its files")
        << area({file("Sub\\Deep", "x.bin", "bin"), folder("Sub", "Deep", faReadOnly | faHidden),
                 folder("", "Sub", faArchive)})
        << plain << true << ok;
    // Here "Imp" and "sub" are files, so the same probe names meet a file where the first row had
    // a folder.
    QTest::newRow("attributes of files and folders")
        << area({file("", "a.txt", "x", 0x00), file("", "b.txt", "x", faReadOnly),
                 file("", "c.txt", "x", 0x27), file("", "Imp", "x", faNormal),
                 file("", "sub", "x", faHidden | faSysFile),
                 folder("", "Sub", faReadOnly | faHidden | faArchive), folder("Sub", "Deep", faArchive)})
        << plain << true << ok;
    // The questions name the same GBK bytes as the area, including a path with a leading backslash
    // and an empty file that is also asked about in a folder where it is not.
    QTest::newRow("GBK names") << area({file(gbk(u"作业"_s), gbk(u"文档.txt"_s), "text"),
                                        file("", gbk(u"文档副本.txt"_s), "text"),
                                        folder("", gbk(u"视窗"_s), faHidden), file("", gbk(u"空.txt"_s), "")})
                               << QList<QByteArray>{gbk(u"作业"_s),         gbk(u"\\作业\\文档.txt"_s),
                                                    gbk(u"文档副本.txt"_s), gbk(u"视窗"_s),
                                                    gbk(u"空.txt"_s),       gbk(u"作业\\空.txt"_s)}
                               << true << ok;
    // 0x81 0x5C is one GBK character whose second byte is "\": the release splits the
    // stored folder there and the lone lead byte converts to nothing, so the file lands in
    // "d"; the question's name keeps the character whole. Not plain: released to disk.
    const QByteArray split("\x81\x5C");
    QTest::newRow("GBK second byte is a backslash")
        << area({file(split + "d", "f.txt", "x"), file("", "g.txt", "x")})
        << QList<QByteArray>{split + "d\\f.txt", split + "d", "d\\f.txt", "d", "g.txt"} << false << ok;
    // e4 is a folder and e5 is absent, so file questions meet a folder and a missing name.
    QTest::newRow("empty files") << area({file("", "e1", ""), file("", "e2", ""), file("", "e3", "not empty"),
                                          folder("", "e4")})
                                 << QList<QByteArray>{"e1", "e2", "e3", "e4", "e5"} << true << ok;
    // An empty area still loads and stays in memory; sameMarks skips its score range check because
    // the area is empty.
    QTest::newRow("no files") << QByteArray() << plain << true << ok;
    // A trailing backslash, a "." part and a repeated name are expected to send the sheet to disk.
    QTest::newRow("question names with odd parts")
        << area({file("", "a.txt", "x"), folder("", "Sub")})
        << QList<QByteArray>{"a.txt", "Sub\\", "Sub\\.\\a.txt", "a.txt"} << false << ok;
    QTest::newRow("question on the folder marker")
        << area({file("", "a.txt", "x")}) << QList<QByteArray>{"a.txt", "guid.dat", "GUID.DAT"} << false
        << ok;
    // The second entry repeats the path with other attributes and content.
    QTest::newRow("two entries on one path")
        << area({file("", "a.txt", "one", faHidden), file("", "a.txt", "two")}) << plain << false << ok;
    QTest::newRow("a file where a folder is")
        << area({folder("", "Sub"), file("", "Sub", "x"), file("", "a.txt", "x")}) << plain << false << ok;
    // The second entry puts a file inside "a.txt", which is itself a file, so both loads fail.
    QTest::newRow("a folder where a file is") << area({file("", "a.txt", "x"), file("a.txt", "inner", "x")})
                                              << plain << false << int(TSheetLoad::FolderError);
    QTest::newRow("refused name") << area({file("..", "outside.txt", "x"), file("", "a.txt", "x")}) << plain
                                  << false << int(TSheetLoad::FolderError);
    QTest::newRow("refused recycled folder")
        << area({file("Recycled", "a.txt", "x")}) << plain << false << int(TSheetLoad::FolderError);
    // chopped(2) leaves the last entry's content length larger than the bytes that remain, so both
    // loads report Damaged.
    QTest::newRow("area cut short") << area({file("", "a.txt", "x"), file("", "b.txt", "hello")}).chopped(2)
                                    << plain << false << int(TSheetLoad::Damaged);
}

void TestMarkMemory::sameMarks()
{
    QFETCH(QByteArray, files);
    QFETCH(QList<QByteArray>, names);
    QFETCH(bool, inMemory);
    QFETCH(int, loaded);
    // QTemporaryDir removes the store and both student folders when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Without those bits, the disk run's attribute questions could mark differently from the
    // memory run for reasons of the file system alone.
    if (!AttributesFullySupported(dir.path()))
        QSKIP("hidden and archive bits are not kept on this file system");

    // The questions and the area go into one sheet, which is saved into the store under a single
    // seat; both runs load that same stored sheet.
    TMarkSubjects paper;
    addQuestions(paper, names);
    paper.FileArea = files;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.filePath(u"store"_s)));
    const TSeatKey key{u"一中"_s, u"初一"_s, u"1班"_s, 1};
    QVERIFY(store.Save(key, paper.SheetBytes()));

    const QString diskFolder = dir.filePath(u"disk"_s);
    const QString memoryFolder = dir.filePath(u"memory"_s);
    // Separate folders keep the memory run from seeing files released by the disk run.
    const TMarks disk = markAll(store, key, diskFolder, TRelease::ToDisk);
    const TMarks memory = markAll(store, key, memoryFolder, TRelease::WhereNeeded);
    QCOMPARE(int(disk.loaded), loaded);
    QCOMPARE(int(memory.loaded), loaded);
    QVERIFY(!disk.inMemory);
    QCOMPARE(memory.inMemory, inMemory);
    // Checked in memory, nothing was written to the student folder.
    QCOMPARE(QFileInfo::exists(memoryFolder), !inMemory);
    QCOMPARE(memory.states.size(), disk.states.size());
    // Compares one question at a time, so a failure names the index and both outcomes.
    for (qsizetype i = 0; i < disk.states.size(); ++i) {
        if (memory.states.at(i) != disk.states.at(i))
            QFAIL(qPrintable(u"question %1: in memory state %2 score %3, on disk state %4 score %5"_s.arg(i)
                                 .arg(memory.states.at(i).first)
                                 .arg(memory.states.at(i).second)
                                 .arg(disk.states.at(i).first)
                                 .arg(disk.states.at(i).second)));
    }
    QCOMPARE(memory.total, disk.total);
    // The table exercises both outcomes: some questions right, some wrong.
    if (loaded == int(TSheetLoad::Loaded) && !files.isEmpty()) {
        QVERIFY(disk.total > 0);
        // Every question is worth 3 points, so a total below 3 × the number of questions means at
        // least one question lost marks.
        QVERIFY(disk.total < 3 * disk.states.size());
    }
}

QTEST_GUILESS_MAIN(TestMarkMemory)
#include "tst_markmemory.moc"
