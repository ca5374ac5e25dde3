// Paper sets: grades and papers, the version check, the list texts and the views.
#include "Examerror.h"
#include "Gbk.h"
#include "Papermuster.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Builds a paper of size bytes filled with 'q', with tag and version written little-endian at
// offsets 0 and 4. Under 8 bytes there is no room for them, so the bytes stay all 'q'.
QByteArray paper(quint32 tag, quint32 version, qsizetype size)
{
    QByteArray p(size, 'q');
    if (size >= 8) {
        qToLittleEndian(tag, p.data());
        qToLittleEndian(version, p.data() + 4);
    }
    return p;
}

} // namespace

class tst_PaperMuster : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sizeText_data();
    void sizeText();
    void dateTexts();
    void versionCheck_data();
    void versionCheck();
    void gradesAndPapers();
    void listTexts();
    void writePaperReplaces();
    void sharedGrade();
    void pickRandomPaper();
    void paperExistsNeedsGrade();
    void deleteAndRename();

private:
    QTemporaryDir FDir;
    QString path(const QString &name) const { return FDir.filePath(name); }
};

void tst_PaperMuster::initTestCase()
{
    // Fixing the zone to UTC before the tests run makes the date texts built from FILETIME values
    // the same on every machine.
    qputenv("TZ", "UTC");
}

void tst_PaperMuster::sizeText_data()
{
    QTest::addColumn<quint32>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0u << u"0"_s;
    QTest::newRow("7") << 7u << u"7"_s;
    QTest::newRow("999") << 999u << u"999"_s;
    // Digits are grouped in threes from the right and separated by commas.
    QTest::newRow("1000") << 1000u << u"1,000"_s;
    QTest::newRow("1001") << 1001u << u"1,001"_s;
    QTest::newRow("1234567") << 1234567u << u"1,234,567"_s;
    QTest::newRow("1000000") << 1000000u << u"1,000,000"_s;
    // The largest quint32 needs three separators.
    QTest::newRow("max") << 4294967295u << u"4,294,967,295"_s;
}

void tst_PaperMuster::sizeText()
{
    QFETCH(quint32, size);
    QFETCH(QString, text);
    QCOMPARE(SizeText(size), text);
}

void tst_PaperMuster::dateTexts()
{
    // 2004-09-01 08:05:00 UTC as FILETIME.
    const quint64 ft = (quint64(QDateTime(QDate(2004, 9, 1), QTime(8, 5), Qt::UTC).toMSecsSinceEpoch()) +
                        11644473600000ull) *
                       10000ull;
    // FILETIME counts 100-nanosecond ticks since 1601. The Unix milliseconds are shifted by
    // 11644473600000 ms, the gap between 1601 and 1970, and then multiplied by 10000. The date
    // shows no leading zeros.
    QCOMPARE(DateText(ft), u"2004-9-1"_s);
    // The time follows the date after two spaces, with hour and minute unpadded, so 08:05 shows as
    // 8:5.
    QCOMPARE(DateTimeText(ft), u"2004-9-1  8:5"_s);
    // Zero gives an empty text rather than a date in 1601.
    QCOMPARE(DateTimeText(0), QString());
    QCOMPARE(DateTimeText(ft & 0xFFFFFFFF00000000ull), QString()); // low half 0: no time
}

void tst_PaperMuster::versionCheck_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("throws");
    QTest::newRow("good") << paper(366, 200000, 1000) << false;
    // The reading side rejects a paper whose tag or version differs from the accepted pair.
    QTest::newRow("wrong version") << paper(366, 100000, 1000) << true;
    QTest::newRow("wrong tag") << paper(365, 200000, 257) << true;
    // 256 bytes pass with a wrong header, while 257 bytes are checked, so the check starts above
    // 256 bytes.
    QTest::newRow("256 bytes unchecked") << paper(1, 2, 256) << false;
    // An empty paper reads back as empty without an error.
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_PaperMuster::versionCheck()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, throws);
    TPaperMuster m;
    QVERIFY(m.CreateFile(path(u"v.TX"_s)));
    QVERIFY(m.CreateGrade(ToGbk(u"高一")));
    QVERIFY(m.SelectGrade(ToGbk(u"高一")));
    QVERIFY(m.CreatePaper(ToGbk(u"卷")));
    // Writing does not check the header. Bad data is stored, and only the read after reopening
    // throws.
    QVERIFY(m.WritePaper(data.constData(), data.size()));
    m.CloseFile();
    QVERIFY(m.OpenFile(path(u"v.TX"_s), false));
    QVERIFY(m.SelectGrade(ToGbk(u"高一")));
    QVERIFY(m.SelectPaper(ToGbk(u"卷")));
    QByteArray out;
    try {
        // ReadPaper either returns the exact bytes or throws TExamError, and the catch branch is
        // valid only for rows marked throws.
        QVERIFY(m.ReadPaper(out));
        QVERIFY(!throws);
        QCOMPARE(out, data);
    } catch (const TExamError &e) {
        QVERIFY(throws);
        QCOMPARE(e.Text, u"试卷版本与当前程序不匹配，学生无法正常考试！"_s);
    }
}

void tst_PaperMuster::gradesAndPapers()
{
    TMemoryTree tree;
    TMemoryList list;
    TPaperMuster m(&tree, &list);
    const QString file = path(u"set.TX"_s);
    QVERIFY(m.CreateFile(file));
    // Creating a file puts a single root node, labelled with the file path, into the tree.
    QCOMPARE(tree.nodes.size(), 1);
    QCOMPARE(tree.nodes[0].text, file);
    QCOMPARE(tree.nodes[0].image, int(piRoot));
    for (const char16_t *g : {u"高二", u"初一", u"其它"}) {
        auto grade = m.CreateGrade(ToGbk(g));
        QVERIFY(grade);
        QVERIFY(m.CreatePaperIn(grade.get(), "p1"));
    }
    // Papers add no tree nodes: the root plus three grades make 4.
    QCOMPARE(tree.nodes.size(), 4);
    // A grade whose name already exists is refused, and a null grade comes back.
    QVERIFY(!m.CreateGrade(ToGbk(u"高二")));
    m.CloseFile();
    QVERIFY(!m.IsOpen());

    QVERIFY(m.OpenFile(file, true));
    QCOMPARE(tree.nodes.size(), 4);
    // After opening, the root node is selected and expanded.
    QCOMPARE(tree.Selected(), 0);
    QVERIFY(tree.nodes[0].expanded);
    // The grades come back in an order that differs from their creation order, and GradeNames
    // gives the same order as the tree.
    QCOMPARE(tree.nodes[1].text, u"其它"_s);
    QCOMPARE(tree.nodes[2].text, u"初一"_s);
    QCOMPARE(tree.nodes[3].text, u"高二"_s);
    QList<QByteArray> grades;
    m.GradeNames(grades);
    QCOMPARE(grades, (QList<QByteArray>{ToGbk(u"其它"), ToGbk(u"初一"), ToGbk(u"高二")}));
    QList<QByteArray> papers;
    m.PaperNames(ToGbk(u"初一"), papers);
    QCOMPARE(papers, QList<QByteArray>{"p1"});
    // A failed open leaves the views as they were.
    QVERIFY(!m.OpenFile(path(u"missing.TX"_s), false));
    QCOMPARE(tree.nodes.size(), 4);
}

void tst_PaperMuster::listTexts()
{
    TMemoryTree tree;
    TMemoryList list;
    TPaperMuster m(&tree, &list);
    QVERIFY(m.CreateFile(path(u"list.TX"_s)));
    auto g = m.CreateGrade("g");
    QVERIFY(g);
    // A storage created directly in the grade is not a paper, but it still appears in the grade's
    // list.
    QVERIFY(g->CreateStorage(u"sub"_s));
    QVERIFY(m.SelectGrade("g"));
    QVERIFY(m.CreatePaper("thousand"));
    const QByteArray k(1000, 'x');
    QVERIFY(m.WritePaper(k.constData(), k.size()));
    QVERIFY(m.CreatePaper("none"));
    m.ClosePaper();
    // With the root selected, the list shows the grades: one row with no size and a date only.
    tree.Select(0);
    m.RefreshList();
    QCOMPARE(list.items.size(), 1);
    QCOMPARE(list.items[0].caption, u"g"_s);
    QCOMPARE(list.items[0].sizeText, QString());
    QCOMPARE(list.items[0].image, int(piGrade));
    QVERIFY(QRegularExpression(u"^\\d{4}-\\d{1,2}-\\d{1,2}$"_s).match(list.items[0].dateText).hasMatch());
    tree.Select(tree.Find(0, u"g"_s));
    // Passing the grade lists its content: the sub-storage, the empty paper with size 0 and the
    // 1000-byte paper as 1,000.
    m.RefreshList(g.get());
    QCOMPARE(list.items.size(), 3);
    QCOMPARE(list.items[0].caption, u"sub"_s); // a sub-storage lists as a grade does
    QCOMPARE(list.items[0].image, int(piGrade));
    QCOMPARE(list.items[0].sizeText, QString());
    QCOMPARE(list.items[1].caption, u"none"_s);
    QCOMPARE(list.items[1].sizeText, u"0"_s);
    QCOMPARE(list.items[1].image, int(piPaper));
    QCOMPARE(list.items[2].sizeText, u"1,000"_s);
    // A paper shows when it was written: today, as "%d-%d-%d  %d:%d".
    const QDate today = QDate::currentDate();
    const QString day = u"%1-%2-%3  "_s.arg(today.year()).arg(today.month()).arg(today.day());
    // Rows 1 and 2 are the two papers, and both were written during this test.
    for (int i : {1, 2})
        QVERIFY2(QRegularExpression(u"^"_s + day + u"\\d{1,2}:\\d{1,2}$"_s)
                     .match(list.items[i].dateText)
                     .hasMatch(),
                 qPrintable(list.items[i].dateText));
    // Without a given storage the node's grade is listed.
    m.RefreshList();
    QCOMPARE(list.items.size(), 3);
}

void tst_PaperMuster::writePaperReplaces()
{
    TPaperMuster m;
    QVERIFY(m.CreateFile(path(u"w.TX"_s)));
    QVERIFY(m.CreateGrade("g"));
    QVERIFY(m.SelectGrade("g"));
    // Writing needs a current paper, which CreatePaper or SelectPaper sets.
    QVERIFY(!m.WritePaper("x", 1)); // no paper current
    QVERIFY(m.CreatePaper("p"));
    const QByteArray big = paper(366, 200000, 9000);
    const QByteArray small = paper(366, 200000, 300);
    QVERIFY(m.WritePaper(big.constData(), big.size()));
    // The smaller write replaces the 9000 bytes rather than overwriting their start, so the size
    // read back is 300.
    QVERIFY(m.WritePaper(small.constData(), small.size()));
    QVERIFY(m.SelectPaper("p"));
    qint64 size = 0;
    // A null buffer asks for the size only.
    QVERIFY(m.ReadPaper(nullptr, size));
    QCOMPARE(size, qint64(300));
    QByteArray out;
    QVERIFY(m.ReadPaper(out));
    QCOMPARE(out, small);
    // Creating a paper over an existing one leaves it empty.
    m.ClosePaper();
    QVERIFY(m.CreatePaper("p"));
    QVERIFY(m.ReadPaper(nullptr, size));
    QCOMPARE(size, qint64(0));
    // After ClosePaper and CreatePaper the current paper name reads empty, although a paper is
    // open and its size can be read.
    QCOMPARE(m.PaperName(), QByteArray());
}

void tst_PaperMuster::sharedGrade()
{
    TPaperMuster m;
    QVERIFY(m.CreateFile(path(u"s.TX"_s)));
    QVERIFY(m.CreateGrade("g"));
    QVERIFY(m.SelectGrade("g"));
    auto a = m.OpenGrade("g");
    auto b = m.OpenGrade("g");
    QVERIFY(a);
    // Opening the same grade twice gives the same pointer, so both handles share one object.
    QCOMPARE(a, b);
    QVERIFY(m.SelectGrade("g"));
    // Selecting the grade again does not replace the object already handed out.
    QCOMPARE(m.OpenGrade("g"), a);
    QVERIFY(!m.OpenGrade("missing"));
    QVERIFY(!m.SelectGrade("missing"));
    // The failed selection leaves no grade current.
    QCOMPARE(m.GradeName(), QByteArray());
}

void tst_PaperMuster::pickRandomPaper()
{
    TPaperMuster m;
    QVERIFY(m.CreateFile(path(u"r.TX"_s)));
    auto g = m.CreateGrade("g");
    QVERIFY(m.CreateGrade("empty"));
    for (const char *p : {"a", "b", "c"})
        QVERIFY(m.CreatePaperIn(g.get(), p));
    // A storage among the papers must never be picked.
    QVERIFY(g->CreateStorage(u"notapaper"_s));
    QVERIFY(m.SelectGrade("g"));
    QSet<QByteArray> seen;
    // 300 picks among 3 papers miss one of them with a chance of about 3 × (2/3)^300, so seeing
    // all three is near certain.
    for (int i = 0; i < 300; ++i) {
        const QByteArray name = m.PickRandomPaper();
        QVERIFY(name == "a" || name == "b" || name == "c");
        QCOMPARE(m.PaperName(), name);
        seen.insert(name);
    }
    QCOMPARE(seen.size(), 3);
    QVERIFY(m.SelectGrade("empty"));
    // A grade without papers yields an empty name and leaves no paper current.
    QCOMPARE(m.PickRandomPaper(), QByteArray());
    QCOMPARE(m.PaperName(), QByteArray());
    qint64 size = 0;
    QVERIFY(!m.ReadPaper(nullptr, size)); // no paper current
}

void tst_PaperMuster::paperExistsNeedsGrade()
{
    TPaperMuster m;
    // Without an open file, and later without a grade, the check throws rather than answering
    // false.
    QVERIFY_THROWS_EXCEPTION(TExamError, m.PaperExists("p"));
    QVERIFY(m.CreateFile(path(u"e.TX"_s)));
    QVERIFY_THROWS_EXCEPTION(TExamError, m.PaperExists("p"));
    auto g = m.CreateGrade("g");
    QVERIFY(g->CreateStorage(u"st"_s));
    QVERIFY(m.CreatePaperIn(g.get(), "p"));
    QVERIFY(m.SelectGrade("g"));
    QVERIFY(m.PaperExists("p"));
    QVERIFY(m.PaperExists("P")); // names compare without case, as the format does
    // Only papers count, so the storage named "st" is not reported.
    QVERIFY(!m.PaperExists("st"));
    QVERIFY(!m.PaperExists("q"));
    try {
        m.CloseGrade();
        m.PaperExists("p");
        QFAIL("no error");
    } catch (const TExamError &e) {
        // Closing the grade brings back the no-grade error, and its text is checked exactly.
        QCOMPARE(e.Text, u"Stg Create Error"_s);
    }
}

void tst_PaperMuster::deleteAndRename()
{
    TPaperMuster m;
    QVERIFY(m.CreateFile(path(u"d.TX"_s)));
    QVERIFY(m.CreateGrade("g1"));
    QVERIFY(m.CreateGrade("g2"));
    QVERIFY(m.SelectGrade("g1"));
    QVERIFY(m.CreatePaper("p"));
    QVERIFY(m.WritePaper("abc", 3));
    QVERIFY(m.SelectPaper("p"));
    QVERIFY(m.RenamePaper("p", "q")); // closes the open paper first
    QCOMPARE(m.PaperName(), QByteArray());
    QVERIFY(m.SelectPaper("q"));
    QByteArray out;
    // The content survives the rename.
    QVERIFY(m.ReadPaper(out));
    QCOMPARE(out, QByteArray("abc"));
    // A 32-byte name is refused, and the reason is kept in LastError.
    QVERIFY(!m.RenamePaper("q", QByteArray(32, 'x')));
    QCOMPARE(m.LastError(), CfbError::InvalidName);
    QVERIFY(m.DeletePaper("q"));
    QVERIFY(!m.SelectPaper("q"));
    QVERIFY(m.RenameGrade("g1", "g3"));
    // Renaming the current grade clears the current grade name.
    QCOMPARE(m.GradeName(), QByteArray());
    QVERIFY(m.DeleteGrade("g2"));
    QList<QByteArray> grades;
    m.GradeNames(grades);
    // Deleting g2 after renaming g1 leaves g3 as the only grade.
    QCOMPARE(grades, QList<QByteArray>{"g3"});
}

QTEST_GUILESS_MAIN(tst_PaperMuster)
#include "tst_papermuster.moc"
