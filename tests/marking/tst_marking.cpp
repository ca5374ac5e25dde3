// Machine marking of single questions, answer normalization, navigation and sheets.
#include "Djfile.h"
#include "Enumfile.h"
#include "Fileattrib.h"
#include "Fillin.h"
#include "Gbk.h"
#include "Markstudent.h"
#include "Marksubjects.h"
#include "Testsheets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Turns a QString into the GBK bytes the sheets hold. The fill-in rows use it to build references
// and replies that mix Latin letters with Chinese characters.
QByteArray gbk(const QString &s)
{
    return ToGbk(s);
}

// A fill-in question text with `blanks` blanks (ids 1..n) and the answers texts.
void fillIn(TMarkSubjects &sheet, qint32 &guid, int blanks, const QList<QByteArray> &refs,
            const QList<QByteArray> &replies, int points)
{
    // The GUID is taken from the fill-in group so that the later static_cast to TFillIn matches
    // the kind of the question that FindQuestion returns.
    guid = sheet.NewGUID(qkFillIn);
    QByteArray subject = "Q";
    QByteArray result, reply;
    for (int i = 1; i <= blanks; ++i) {
        // With blanks = 0 the subject stays "Q" and has no marker at all. That is how the "no
        // blanks scores 0" row gets a question with nothing to compare.
        subject += BlankMarker(i, 6) + " and ";
        // Only a null entry (QByteArray()) leaves a blank without a reference. An empty but
        // non-null "" is still set as that blank's answer. The "second blank without reference"
        // row depends on this to keep the whole question unmarked.
        if (i - 1 < refs.size() && !refs[i - 1].isNull())
            SetAnswer(result, i, refs[i - 1]);
        // Replies shorter than the blank count leave the later blanks with no reply text, just as
        // a student who skipped them would.
        if (i - 1 < replies.size())
            SetAnswer(reply, i, replies[i - 1]);
    }
    // The question must be added before SetFillIn and FindQuestion can reach it by its GUID.
    sheet.AddQuestion(qkFillIn, guid);
    sheet.SetFillIn(guid, points, subject, result);
    // SetFillIn takes no reply, so the student's reply is written straight into the question
    // object afterwards.
    static_cast<TFillIn *>(sheet.FindQuestion(guid))->Reply = reply;
}

// Makes the parent folders first, so names with subfolders such as "Test/Demo.TXT" can be written
// into a folder that does not exist yet.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestMarking : public QObject
{
    Q_OBJECT
private slots:
    void normalize_data();
    void normalize();
    void fillIn_data();
    void fillIn();
    void choice_data();
    void choice();
    void operate_data();
    void operate();
    void typingAndUnknown();
    void navigation();
    void kindScores();
    void studentFolder_data();
    void studentFolder();
    void sheetRoundTrip();
};

// The rows pin the byte rules of NormalizeAnswer. Spaces, tabs, CR and LF are dropped, and so is
// the two-byte full-width space. A lead byte and the byte after it are kept as one pair even when
// that second byte is an ASCII letter or a space. A lead byte left alone at the end is dropped.
void TestMarking::normalize_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("normalized");
    QTest::addColumn<QByteArray>("lowered");
    QTest::newRow("spaces and controls dropped")
        << QByteArray(" Word \tEx\r\ncel ") << QByteArray("WordExcel") << QByteArray("wordexcel");
    QTest::newRow("full-width space dropped")
        << (QByteArray("Word") + "\xA1\xA1" + "Excel") << QByteArray("WordExcel") << QByteArray("wordexcel");
    // Lowering changes only the lone "Z". The bytes 0x41 and 0x5A sit inside pairs, so they are
    // not letters and stay upper case.
    QTest::newRow("second byte in A-Z kept")
        << QByteArray("\x81\x41Z\x95\x5A") << QByteArray("\x81\x41Z\x95\x5A")
        << QByteArray("\x81\x41z\x95\x5A");
    QTest::newRow("trailing lead byte dropped")
        << QByteArray("AB\xB0") << QByteArray("AB") << QByteArray("ab");
    // The 0x20 here is the second half of a pair, so it survives normalization even though a lone
    // space would be removed.
    QTest::newRow("pair with a space as second byte kept")
        << QByteArray("\xB0\x20x") << QByteArray("\xB0\x20x") << QByteArray("\xB0\x20x");
}

// The lowered column checks GbkLower applied to the normalized text, the same order in which the
// two are used together here.
void TestMarking::normalize()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, normalized);
    QFETCH(QByteArray, lowered);
    QCOMPARE(NormalizeAnswer(input), normalized);
    QCOMPARE(GbkLower(NormalizeAnswer(input)), lowered);
}

// Each row builds one fill-in question. marked says whether MarkSubject can decide it, and score
// is what it must award.
void TestMarking::fillIn_data()
{
    QTest::addColumn<int>("blanks");
    QTest::addColumn<QList<QByteArray>>("refs");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("score");

    const QList<QByteArray> seven{"a", "b", "c", "d", "e", "f", "g"};
    // Exact proportion would give 15 (5/7 of 21), yet the row pins 14. Together with 3 for 2 of 3
    // at 5, this fixes how partial credit is rounded, and any change to that arithmetic fails
    // here.
    QTest::newRow("5 of 7 at 21 gives 14")
        << 7 << seven << QList<QByteArray>{"a", "b", "c", "d", "e", "x", "y"} << 21 << true << 14;
    // "B" is accepted for "b", so fill-in comparison ignores letter case. The choice row "case
    // counts" shows the opposite for choice questions.
    QTest::newRow("2 of 3 at 5 gives 3")
        << 3 << QList<QByteArray>{"a", "b", "c"} << QList<QByteArray>{"a", "B", "x"} << 5 << true << 3;
    // Semicolons in a reference separate accepted alternatives. The following rows show that
    // either alternative is accepted, after spaces are removed and letter case is ignored.
    const QByteArray win = gbk(u"Windows;视窗"_s);
    QTest::newRow("windows") << 1 << QList<QByteArray>{win} << QList<QByteArray>{"windows"} << 4 << true << 4;
    QTest::newRow("spaced upper WINDOWS")
        << 1 << QList<QByteArray>{win} << QList<QByteArray>{" WINDOWS "} << 4 << true << 4;
    QTest::newRow("视窗") << 1 << QList<QByteArray>{win} << QList<QByteArray>{gbk(u"视窗"_s)} << 4 << true
                          << 4;
    // Normalization removes the inner space, but the trailing "2" still makes the reply differ
    // from every alternative, so it scores 0 while staying marked.
    QTest::newRow("Win dows2 refused")
        << 1 << QList<QByteArray>{win} << QList<QByteArray>{"Win dows2"} << 4 << true << 0;
    // An empty item between two semicolons counts as an alternative. A reply of only spaces
    // normalizes to empty and so earns all 3 points.
    QTest::newRow("x;;y accepts an empty answer")
        << 1 << QList<QByteArray>{"x;;y"} << QList<QByteArray>{"  "} << 3 << true << 3;
    QTest::newRow("x;;y accepts y") << 1 << QList<QByteArray>{"x;;y"} << QList<QByteArray>{"Y"} << 3 << true
                                    << 3;
    // A single trailing semicolon does not create an empty alternative, so an empty reply still
    // scores 0.
    QTest::newRow("x; has no empty alternative")
        << 1 << QList<QByteArray>{"x;"} << QList<QByteArray>{""} << 3 << true << 0;
    QTest::newRow("x alone refuses empty")
        << 1 << QList<QByteArray>{"x"} << QList<QByteArray>{""} << 3 << true << 0;
    // One blank without a reference leaves the whole question for the teacher: MarkSubject returns
    // false and no score is given.
    QTest::newRow("second blank without reference")
        << 2 << QList<QByteArray>{"a", QByteArray()} << QList<QByteArray>{"a", "b"} << 6 << false << 0;
    QTest::newRow("no blanks scores 0") << 0 << QList<QByteArray>{} << QList<QByteArray>{} << 6 << true << 0;
}

void TestMarking::fillIn()
{
    QFETCH(int, blanks);
    QFETCH(QList<QByteArray>, refs);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, points);
    QFETCH(bool, marked);
    QFETCH(int, score);
    TMarkSubjects sheet;
    qint32 guid = 0;
    ::fillIn(sheet, guid, blanks, refs, replies, points);
    TSubject *q = sheet.FindQuestion(guid);
    // -7 cannot come from marking, so seeing it afterwards proves the question's score was left
    // untouched.
    q->Score = -7; // an unmarked question keeps whatever it carried
    // Starting the total at 100 shows that marking adds the question's score to the sheet total
    // rather than replacing it.
    sheet.TotalScore = 100;
    QCOMPARE(sheet.MarkSubject(guid, QString()), marked);
    QCOMPARE(q->State, marked ? quint32(msByMachine) : quint32(msUnmarked));
    QCOMPARE(q->Score, marked ? score : -7);
    QCOMPARE(sheet.TotalScore, 100 + (marked ? score : 0));
    // A marked question is never marked again.
    const qint32 total = sheet.TotalScore;
    QCOMPARE(sheet.MarkSubject(guid, QString()), marked);
    QCOMPARE(sheet.TotalScore, total);
}

// Each row sets the stored answer, the reply and the question's state before marking, then gives
// the expected result, score and state.
void TestMarking::choice_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<quint32>("state");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("score");
    QTest::addColumn<quint32>("stateAfter");
    QTest::newRow("right") << QByteArray("A") << QByteArray("A") << quint32(msUnmarked) << true << 3
                           << quint32(msByMachine);
    // A lower-case reply to an upper-case answer scores 0, so choice comparison is exact.
    QTest::newRow("case counts") << QByteArray("a") << QByteArray("A") << quint32(msUnmarked) << true << 0
                                 << quint32(msByMachine);
    QTest::newRow("empty reply") << QByteArray() << QByteArray("B") << quint32(msUnmarked) << true << 0
                                 << quint32(msByMachine);
    // Without a stored answer the choice cannot be decided, and Score keeps the -1 set before
    // marking.
    QTest::newRow("no reference") << QByteArray("A") << QByteArray() << quint32(msUnmarked) << false << -1
                                  << quint32(msUnmarked);
    QTest::newRow("no reference, teacher marked")
        << QByteArray("A") << QByteArray() << quint32(msByTeacher) << false << -1 << quint32(msByTeacher);
    // A teacher-marked question reports success but keeps its state and its -1 score. Machine
    // marking never overrides the teacher.
    QTest::newRow("teacher marked stays")
        << QByteArray("A") << QByteArray("A") << quint32(msByTeacher) << true << -1 << quint32(msByTeacher);
}

void TestMarking::choice()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, result);
    QFETCH(quint32, state);
    QFETCH(bool, marked);
    QFETCH(int, score);
    QFETCH(quint32, stateAfter);
    TMarkSubjects sheet;
    const qint32 guid = sheet.NewGUID(qkChoice);
    sheet.AddQuestion(qkChoice, guid);
    sheet.SetChoice(guid, 3, "?", "1", "2", "3", "4", result);
    auto *q = static_cast<TChoice *>(sheet.FindQuestion(guid));
    q->Reply = reply;
    q->State = state;
    q->Score = -1;
    QCOMPARE(sheet.MarkSubject(guid, QString()), marked);
    QCOMPARE(q->State, stateAfter);
    QCOMPARE(q->Score, score);
    // Only a positive score reaches the total. The -1 rows add nothing, and a machine 0 adds 0.
    QCOMPARE(sheet.TotalScore, score > 0 ? score : 0);
    // GroupGUID plus 999 gives a GUID that no question holds. The three lines pin the result for
    // each group: false for the choice group, true for the fill-in and operation groups.
    QVERIFY(!sheet.MarkSubject(GroupGUID(qkChoice) + 999, QString())); // not found
    QVERIFY(sheet.MarkSubject(GroupGUID(qkFillIn) + 999, QString()));
    QVERIFY(sheet.MarkSubject(GroupGUID(qkOperate) + 999, QString()));
}

// opType selects the check. The rows use 0 for manual and 12 for an unknown type, both left
// unmarked, and 1 to 9 for new file, new folder, deleted file, deleted folder, file attributes,
// folder attributes, copy, renamed file and renamed folder.
void TestMarking::operate_data()
{
    QTest::addColumn<int>("opType");
    QTest::addColumn<QByteArray>("src");
    QTest::addColumn<QByteArray>("dst");
    QTest::addColumn<int>("attrib");
    QTest::addColumn<QString>("setup"); // ";"-separated: f:NAME=TEXT, d:NAME, a:NAME=BITS
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("score");

    QTest::newRow("manual") << 0 << QByteArray() << QByteArray("a.txt") << 0 << u"f:a.txt=x"_s << false << 0;
    QTest::newRow("unknown type") << 12 << QByteArray() << QByteArray("a.txt") << 0 << u"f:a.txt=x"_s << false
                                  << 0;
    // Names may start with a backslash or not, and backslashes act as folder separators inside the
    // student folder.
    QTest::newRow("new file, led by backslash")
        << 1 << QByteArray() << QByteArray("\\Test\\Demo.TXT") << 0 << u"f:Test/Demo.TXT=x"_s << true << 5;
    QTest::newRow("new file, plain name")
        << 1 << QByteArray() << QByteArray("Test\\Demo.TXT") << 0 << u"f:Test/Demo.TXT=x"_s << true << 5;
    // A folder standing where a new file is expected is marked but earns 0.
    QTest::newRow("new file is a folder")
        << 1 << QByteArray() << QByteArray("Demo") << 0 << u"d:Demo"_s << true << 0;
    QTest::newRow("new folder") << 2 << QByteArray() << QByteArray("\\Sub") << 0 << u"d:Sub"_s << true << 5;
    QTest::newRow("deleted file") << 3 << QByteArray("\\gone.txt") << QByteArray() << 0 << u"f:other=x"_s
                                  << true << 5;
    QTest::newRow("file not deleted")
        << 3 << QByteArray("gone.txt") << QByteArray() << 0 << u"f:gone.txt=x"_s << true << 0;
    QTest::newRow("deleted folder") << 4 << QByteArray("Old") << QByteArray() << 0 << QString() << true << 5;
    QTest::newRow("folder kept") << 4 << QByteArray("\\Old") << QByteArray() << 0 << u"d:Old"_s << true << 0;
    QTest::newRow("attributes equal")
        << 5 << QByteArray() << QByteArray("\\a.txt") << 0x03 << u"f:a.txt=x;a:a.txt=3"_s << true << 5;
    // The setup's bits are parsed as a decimal number. 35 is 0x23, which is the expected 0x03 plus
    // the extra bit 0x20, so the comparison fails and scores 0.
    QTest::newRow("archive bit counts")
        << 5 << QByteArray() << QByteArray("a.txt") << 0x03 << u"f:a.txt=x;a:a.txt=35"_s << true << 0;
    QTest::newRow("attributes of a missing file")
        << 5 << QByteArray() << QByteArray("none.txt") << 0 << QString() << true << 0;
    QTest::newRow("folder attributes")
        << 6 << QByteArray() << QByteArray("Sub") << 0x02 << u"d:Sub;a:Sub=2"_s << true << 5;
    QTest::newRow("copy equal") << 7 << QByteArray("\\a.txt") << QByteArray("\\b.txt") << 0
                                << u"f:a.txt=hello;f:b.txt=hello"_s << true << 5;
    QTest::newRow("copy differs") << 7 << QByteArray("a.txt") << QByteArray("b.txt") << 0
                                  << u"f:a.txt=hello;f:b.txt=hellO"_s << true << 0;
    QTest::newRow("copy missing") << 7 << QByteArray("a.txt") << QByteArray("b.txt") << 0
                                  << u"f:a.txt=hello"_s << true << 0;
    QTest::newRow("renamed file") << 8 << QByteArray("old.txt") << QByteArray("new.txt") << 0
                                  << u"f:new.txt=x"_s << true << 5;
    // A rename earns points only when the new name exists and the old name is gone. Leaving both
    // behind is treated as a copy and scores 0.
    QTest::newRow("file copied, not renamed") << 8 << QByteArray("old.txt") << QByteArray("new.txt") << 0
                                              << u"f:new.txt=x;f:old.txt=x"_s << true << 0;
    QTest::newRow("renamed folder") << 9 << QByteArray("\\A") << QByteArray("\\B") << 0 << u"d:B"_s << true
                                    << 5;
    // A name that climbs out of the student folder is refused outright (left unmarked). This holds
    // even though outside.txt really exists beside that folder.
    QTest::newRow("name leaving the folder")
        << 1 << QByteArray() << QByteArray("..\\outside.txt") << 0 << QString() << false << 0;
}

void TestMarking::operate()
{
    QFETCH(int, opType);
    QFETCH(QByteArray, src);
    QFETCH(QByteArray, dst);
    QFETCH(int, attrib);
    QFETCH(QString, setup);
    QFETCH(bool, marked);
    QFETCH(int, score);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"stu"_s);
    QVERIFY(QDir().mkpath(folder));
    writeFile(dir.filePath(u"outside.txt"_s), "x"); // beside the student folder, never looked at
    for (const QString &step : setup.split(u';', Qt::SkipEmptyParts)) {
        const QString what = step.mid(2);
        if (step.startsWith(u"f:"_s)) {
            const QString name = what.section(u'=', 0, 0);
            writeFile(folder + u'/' + name, what.section(u'=', 1).toUtf8());
        } else if (step.startsWith(u"d:"_s)) {
            QVERIFY(QDir().mkpath(folder + u'/' + what));
        } else if (step.startsWith(u"a:"_s)) {
            const QString path = folder + u'/' + what.section(u'=', 0, 0);
            // The whole row is skipped when the file system cannot store the bits. Writing them
            // would not make a meaningful comparison.
            if (!AttributesFullySupported(path))
                QSKIP("hidden and archive bits are not kept on this file system");
            QCOMPARE(WriteAttributes(path, what.section(u'=', 1).toUInt()), AttribError::None);
        }
    }
    TMarkSubjects sheet;
    const qint32 guid = sheet.NewGUID(qkOperate);
    sheet.AddQuestion(qkOperate, guid);
    // The question is worth 5 points, which is the score every passing row expects.
    sheet.SetOperate(guid, 5, "do it", opType, src, dst, attrib, QByteArray(), nullptr);
    TSubject *q = sheet.FindQuestion(guid);
    QCOMPARE(sheet.MarkSubject(guid, folder), marked);
    QCOMPARE(q->State, marked ? quint32(msByMachine) : quint32(msUnmarked));
    QCOMPARE(q->Score, score);
    // The sheet holds only this question, so its total must equal the question's score.
    QCOMPARE(sheet.TotalScore, score);
}

// Typing questions are never machine marked. A GUID from an unused group and GUID 0 are both
// refused as well.
void TestMarking::typingAndUnknown()
{
    TMarkSubjects sheet;
    const qint32 guid = sheet.NewGUID(qkTyping);
    sheet.AddQuestion(qkTyping, guid);
    sheet.FindQuestion(guid)->State = msUnmarked;
    QVERIFY(!sheet.MarkSubject(guid, QString()));
    QCOMPARE(sheet.FindQuestion(guid)->State, quint32(msUnmarked));
    QVERIFY(!sheet.MarkSubject(qint32(7u << 24) + 1, QString()));
    QVERIFY(!sheet.MarkSubject(0, QString()));
}

// Navigation follows the order choice, fill-in, typing, operation, whatever the order the
// questions were added in. Passing true skips questions already marked, and 0 means there is no
// further question.
void TestMarking::navigation()
{
    TMarkSubjects sheet;
    // Added out of menu order: operation, typing, fill-in, choice.
    const qint32 op = sheet.NewGUID(qkOperate);
    sheet.AddQuestion(qkOperate, op);
    const qint32 ty = sheet.NewGUID(qkTyping);
    sheet.AddQuestion(qkTyping, ty);
    const qint32 f1 = sheet.NewGUID(qkFillIn);
    sheet.AddQuestion(qkFillIn, f1);
    const qint32 c1 = sheet.NewGUID(qkChoice);
    sheet.AddQuestion(qkChoice, c1);
    const qint32 c2 = sheet.NewGUID(qkChoice);
    sheet.AddQuestion(qkChoice, c2);
    // Every state is set explicitly before the test changes two of them, so the result does not
    // depend on the state a new question starts with.
    for (qint32 g : {op, ty, f1, c1, c2})
        sheet.FindQuestion(g)->State = msUnmarked;
    sheet.FindQuestion(c2)->State = msByTeacher;
    sheet.FindQuestion(ty)->State = msByMachine;

    QCOMPARE(sheet.FirstGUID(), c1);
    QCOMPARE(sheet.NextSubject(c1, false), c2);
    // c2 is teacher-marked, so the skipping step goes past it to f1. From f1 it likewise goes past
    // the machine-marked ty to op.
    QCOMPARE(sheet.NextSubject(c1, true), f1);
    QCOMPARE(sheet.NextSubject(f1, false), ty);
    QCOMPARE(sheet.NextSubject(f1, true), op);
    QCOMPARE(sheet.NextSubject(op, false), 0);
    // A GUID unknown to the sheet yields 0 rather than some other question.
    QCOMPARE(sheet.NextSubject(12345, false), 0);
    QCOMPARE(sheet.PriorSubject(op, false), ty);
    QCOMPARE(sheet.PriorSubject(op, true), f1);
    QCOMPARE(sheet.PriorSubject(f1, true), c1);
    QCOMPARE(sheet.PriorSubject(c1, false), 0);
    QCOMPARE(sheet.FirstUnmarked(), c1);
    QCOMPARE(sheet.LastUnmarked(), op);
    for (qint32 g : {op, f1, c1})
        sheet.FindQuestion(g)->State = msByMachine;
    QCOMPARE(sheet.FirstUnmarked(), 0);
    QCOMPARE(sheet.LastUnmarked(), 0);
    QCOMPARE(sheet.NextSubject(c1, true), 0);
}

// KindScores adds up Score within each kind. The two choices worth 1 and 2 give 3, which shows it
// sums rather than keeping the last value.
void TestMarking::kindScores()
{
    TMarkSubjects sheet;
    const int kinds[] = {qkTyping, qkOperate, qkChoice, qkFillIn, qkChoice};
    const int scores[] = {40, 30, 1, 20, 2};
    for (int i = 0; i < 5; ++i) {
        const qint32 g = sheet.NewGUID(kinds[i]);
        sheet.AddQuestion(kinds[i], g);
        sheet.FindQuestion(g)->Score = scores[i];
    }
    const std::array<qint32, 4> expected{3, 20, 30, 40}; // choice, fill-in, operation, typing
    QCOMPARE(sheet.KindScores(), expected);
}

// The folder name is root, then grade, then the class's part in parentheses before its last
// character, then seat and student name, joined by dots. For example, "12班" and seat 5 give
// "初一(12)班.5.A".
void TestMarking::studentFolder_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("usual") << u"1班"_s << u"学生"_s << u"/r/初一(1)班.5.学生"_s;
    QTest::newRow("one character class") << u"班"_s << u"学生"_s << u"/r/初一()班.5.学生"_s;
    QTest::newRow("two-digit class") << u"12班"_s << u"A"_s << u"/r/初一(12)班.5.A"_s;
    // Slashes and backslashes in the name become "_" while dots stay, so the name "../x/y\z" stays
    // inside the root as ".._x_y_z".
    QTest::newRow("separators stay inside") << u"1班"_s << u"../x/y\\z"_s << u"/r/初一(1)班.5..._x_y_z"_s;
}

void TestMarking::studentFolder()
{
    QFETCH(QString, className);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(StudentFolder(u"/r"_s, TSeatKey{QString(), u"初一"_s, className, 5}, name), expected);
    // A trailing slash on the root must not double the separator.
    QCOMPARE(StudentFolder(u"/r/"_s, TSeatKey{QString(), u"初一"_s, className, 5}, name), expected);
}

void TestMarking::sheetRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A handed-in sheet carrying one attached file.
    const QString work = dir.filePath(u"work"_s);
    QVERIFY(PrepareFolder(work));
    writeFile(work + u"/Demo.TXT"_s, "student work");
    QByteArray image;
    {
        // The sheet is built over the work folder, so the saved image carries Demo.TXT as an
        // attached file.
        TMarkSubjects paper(nullptr, work);
        test::AddChoice(paper, 2, "A", "A");
        test::AddOperate(paper, 10, "make", otNewFile, "\\Demo.TXT");
        test::SetSheetHeader(paper, 5, u"初一"_s, u"1班"_s);
        paper.Save(image);
    }
    TDJFile store;
    QVERIFY(store.SetRoot(dir.filePath(u"store"_s)));
    QVERIFY(store.Save({u"一中"_s, u"初一"_s, u"1班"_s, 5}, image));

    TMarkSubjects sheet;
    // Seat 6 was never stored, so loading it reports Missing instead of creating an empty sheet.
    QCOMPARE(sheet.LoadSheet(store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, 6}, dir.filePath(u"s6"_s)),
             TSheetLoad::Missing);
    const QString folder =
        StudentFolder(dir.filePath(u"tmp"_s), TSeatKey{QString(), u"初一"_s, u"1班"_s, 5}, u"学生"_s);
    // Loading unpacks the attached files into the given student folder, which the next line
    // checks.
    QCOMPARE(sheet.LoadSheet(store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, 5}, folder), TSheetLoad::Loaded);
    QVERIFY(QFile::exists(folder + u"/Demo.TXT"_s));
    QFile::remove(folder + u"/Demo.TXT"_s); // marking must not pack the folder again
    // Every question is marked in display order. The choice A against A earns 2, and the new-file
    // operation earns 0 because Demo.TXT was just removed, which gives the total of 2.
    for (int kind : kDisplayOrder)
        for (TSubject *q = sheet.First(kind); q; q = q->Next)
            QVERIFY(sheet.MarkSubject(q->GUID, folder));
    QCOMPARE(sheet.TotalScore, 2);
    // Storing the sheet back is what lets a fresh load below see the marks and the attached file.
    QVERIFY(sheet.SaveSheet(store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, 5}));

    TMarkSubjects again;
    // A different folder is used so that the existence check below can only pass if the stored
    // image still holds the attached file.
    QCOMPARE(again.LoadSheet(store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, 5}, dir.filePath(u"again"_s)),
             TSheetLoad::Loaded);
    QCOMPARE(again.TotalScore, 2);
    QCOMPARE(again.FirstUnmarked(), 0);
    QCOMPARE(again.KindScores(), (std::array<qint32, 4>{2, 0, 0, 0}));
    QVERIFY(QFile::exists(dir.filePath(u"again/Demo.TXT"_s))); // the attached files travel on
    // With no unmarked question left, the sheet's state for the student row is ssMarked.
    QCOMPARE(MarkedState(again), int(ssMarked));

    // A sheet cut short is never marked (storing it back would lose what follows the cut).
    QVERIFY(store.Save({u"一中"_s, u"初一"_s, u"1班"_s, 8}, image.left(image.size() - 5)));
    // Cutting the last 5 bytes makes the image Damaged rather than loadable.
    QCOMPARE(again.LoadSheet(store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, 8}, dir.filePath(u"cut"_s)),
             TSheetLoad::Damaged);
    // A student folder that cannot be made: the operations cannot be checked.
    writeFile(dir.filePath(u"plain"_s), "a file where a folder should be");
    // A plain file sits where a folder of the path must go, so the student folder cannot be made
    // and loading reports FolderError.
    QCOMPARE(
        again.LoadSheet(store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, 5}, dir.filePath(u"plain/sub"_s)),
        TSheetLoad::FolderError);

    // 300 bytes of 'x' are not a sheet image of the known format. The check below pins both the
    // WrongFormat result and the exact error text the caller receives.
    store.Save({u"一中"_s, u"初一"_s, u"1班"_s, 7}, QByteArray(300, 'x'));
    QString error;
    QCOMPARE(again.LoadSheet(store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, 7}, QString(), &error),
             TSheetLoad::WrongFormat);
    QCOMPARE(error, u"试卷版本与当前程序版本不匹配!"_s);
}

// Builds main around a QCoreApplication, since none of these tests opens a window.
QTEST_GUILESS_MAIN(TestMarking)
#include "tst_marking.moc"
