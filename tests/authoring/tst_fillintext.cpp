// The fill-in editor's text model: lines, blanks, caret, backspace, typing, copy and paste.
#include "Fillin.h"
#include "Fillintext.h"
#include "Gbk.h"

#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

class tst_FillInText : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void backspace_data();
    void backspace();
    void typing_data();
    void typing();
    void addSpace();
    void selectionDeleteKeepsAnswers();
    void copy();
    void paste_data();
    void paste();
    void caretNeverInsideItems();
};

// cells is the line width in single-byte cells; ends gives each line's end as a text position;
// spaces counts blanks parsed from markers. "abcdefgh" in 3 cells breaks after 3 and 6 and ends at
// 8; "ab#1.4#" in 5 cells cannot fit the 4-wide blank after 2 cells, so the marker starts a line
// ending at 7; "#3#" has no dot and stays text.
void tst_FillInText::lines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QList<int>>("ends"); // text position where each line ends
    QTest::addColumn<int>("spaces");
    QTest::newRow("plain wraps") << QByteArray("abcdefgh") << 3 << QList<int>{3, 6, 8} << 0;
    QTest::newRow("CR ends line") << QByteArray("ab\rcd") << 10 << QList<int>{3, 5} << 0;
    QTest::newRow("marker moves to next line") << QByteArray("ab#1.4#") << 5 << QList<int>{2, 7} << 1;
    QTest::newRow("wide marker one line wide") << QByteArray("#1.99#x") << 5 << QList<int>{6, 7} << 1;
    QTest::newRow("#3# stays text") << QByteArray("#3#") << 10 << QList<int>{3} << 0;
    QTest::newRow("double-byte char two cells") << ToGbk(u"汉字汉"_s) << 4 << QList<int>{4, 6} << 0;
}

void tst_FillInText::lines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, cells);
    QFETCH(QList<int>, ends);
    QFETCH(int, spaces);
    TFillInText t;
    t.SetCells(cells);
    t.SetText(text);
    QList<int> got;
    for (const auto &l : t.Lines())
        got << int(l.End);
    QCOMPARE(got, ends);
    QCOMPARE(t.Spaces().size(), spaces);
    // A blank wider than a line, such as 99 in 5 cells, is capped at the line width.
    for (const auto &s : t.Spaces())
        QVERIFY(s.Width <= cells);
}

void tst_FillInText::backspace_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("single byte") << QByteArray("abc") << QByteArray("ab");
    // Backspace behind a marker removes the whole blank in one step.
    QTest::newRow("behind a blank removes the blank only") << QByteArray("ab#1.10#") << QByteArray("ab");
    QTest::newRow("double-byte char") << ToGbk(u"a汉"_s) << QByteArray("a");
    // 0x81 0x40 is one character whose trail byte is below 0x80: both bytes go.
    QTest::newRow("trail byte below 0x80") << QByteArray("x\x81\x40") << QByteArray("x");
    // "#3#" is no marker, so only its last byte goes.
    QTest::newRow("a # that is no marker") << QByteArray("a#3#") << QByteArray("a#3");
}

void tst_FillInText::backspace()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, after);
    TFillInText t;
    t.SetText(text);
    QVERIFY(t.Backspace());
    QCOMPARE(t.Text(), after);
    // SetText leaves the caret at the end, so after one backspace it equals the new length.
    QCOMPARE(t.Caret(), after.size());
    t.SetText(QByteArray());
    // On empty text there is nothing to remove and Backspace reports false.
    QVERIFY(!t.Backspace());
}

void tst_FillInText::typing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("letters") << u"ab"_s << true << QByteArray("xab");
    // Typed text is stored as GBK; a character GBK cannot hold, or Enter, is refused and the text
    // stays unchanged.
    QTest::newRow("Chinese to GBK") << u"汉"_s << true << QByteArray("x") + ToGbk(u"汉"_s);
    QTest::newRow("not in GBK refused") << u"\U0001F600"_s << false << QByteArray("x");
    QTest::newRow("Enter ignored") << u"\r"_s << false << QByteArray("x");
}

void tst_FillInText::typing()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, text);
    TFillInText t;
    t.SetText("x");
    QCOMPARE(t.TypeText(typed), accepted);
    QCOMPARE(t.Text(), text);
}

void tst_FillInText::addSpace()
{
    TFillInText t;
    t.SetText("a#1.10#b#2.20#");
    t.SetResult(QByteArray("\0"
                           "1.x",
                           4));
    // The caret at 1, just after "a", is where AddSpace inserts "#3.30#": id 3, which no blank in
    // the text uses, width 30, answer "ans"; the returned id is 3 and the caret moves past the
    // 6-byte marker to 7.
    t.SetCaret(1);
    QCOMPARE(t.AddSpace(30, "ans"), 3);
    QCOMPARE(t.Text(), QByteArray("a#3.30##1.10#b#2.20#"));
    QCOMPARE(t.GetResultByID(3), QByteArray("ans"));
    QCOMPARE(t.Caret(), 7);
    QCOMPARE(t.SpaceAt(1, 0), 3);
}

void tst_FillInText::selectionDeleteKeepsAnswers()
{
    TFillInText t;
    t.SetCells(80);
    t.SetText("a#1.2#b#2.2#c");
    QByteArray result;
    SetAnswer(result, 1, "one");
    SetAnswer(result, 2, "two");
    t.SetResult(result);
    // Selection is given in columns: each blank is 2 wide, so columns 1 to 6 cover the first
    // blank, "b" and the second blank, stopping before "c"; deleting them leaves "ac" and no
    // blanks, while the answers in Result stay untouched.
    t.StartSelection(1, 0);
    t.ExtendSelection(6, 0); // up to "c"
    QVERIFY(t.IsSel());
    QVERIFY(t.Backspace());
    QCOMPARE(t.Text(), QByteArray("ac"));
    QCOMPARE(t.Spaces().size(), 0);
    QCOMPARE(t.Result(), result);
}

void tst_FillInText::copy()
{
    TFillInText t;
    t.SetCells(80);
    t.SetText("ab#1.3#c");
    // With no selection nothing is copied.
    QVERIFY(t.CopyBytes().isEmpty());
    t.StartSelection(1, 0);
    t.ExtendSelection(5, 0);
    // Columns 1 to 5 cover "b" and the 3-wide blank; the copied bytes end with a zero byte.
    QCOMPARE(t.CopyBytes(), QByteArray("b#1.3#\0", 7));
}

// Pasted markers are renumbered from the shared TPasteIds counter, so the pasted blank becomes 101
// next to the 1 and 100 already in the text; pasted bytes stop at a zero byte, and plain text
// drops zeros and characters GBK cannot hold.
void tst_FillInText::paste_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("plain"); // used when bytes is empty
    QTest::addColumn<QByteArray>("inserted");
    QTest::newRow("marker gets a fresh id") << QByteArray("#1.20#") << QString() << QByteArray("#101.20#");
    QTest::newRow("cut at zero byte") << QByteArray("ab\0cd", 5) << QString() << QByteArray("ab");
    QTest::newRow("plain text, non-GBK and zero dropped")
        << QByteArray() << u"a\u0000b\U0001F600c"_s << QByteArray("abc");
    QTest::newRow("plain text marker renumbered") << QByteArray() << u"x#5.4#"_s << QByteArray("x#101.4#");
}

void tst_FillInText::paste()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, plain);
    QFETCH(QByteArray, inserted);
    // Resetting the shared counter makes every row start from the same id whatever ran before.
    TPasteIds::Instance().Reset(0);
    TFillInText t;
    t.SetText("#1.2##100.2#");
    // A deleted blank 101 left its answer behind: the pasted blank must not carry it.
    QByteArray result;
    SetAnswer(result, 101, "old");
    t.SetResult(result);
    QVERIFY(bytes.isEmpty() ? t.PasteText(plain) : t.PasteBytes(bytes));
    QCOMPARE(t.Text(), QByteArray("#1.2##100.2#") + inserted);
    if (inserted.contains("#101."))
        QCOMPARE(AnswerOf(t.Result(), 101), QByteArray());
    // The counter runs on for the whole run.
    QCOMPARE(TPasteIds::Instance().Next(0), inserted.contains('#') ? 102 : 1);
}

// The text is a 2-byte character at 0 to 1, the marker "#1.4#" at 2 to 6 and "z" at 7. A caret set
// inside either item snaps back to its start; MoveRight from 2 jumps the whole marker to 7, column
// 6 being 2 cells of the character plus the 4-wide blank; two MoveLeft calls go 7, 2, 0.
void tst_FillInText::caretNeverInsideItems()
{
    TFillInText t;
    t.SetCells(80);
    t.SetText(ToGbk(u"汉"_s) + "#1.4#z");
    t.SetCaret(1); // inside the character
    QCOMPARE(t.Caret(), 0);
    t.SetCaret(4); // inside the marker
    QCOMPARE(t.Caret(), 2);
    t.MoveRight();
    QCOMPARE(t.Caret(), 7);
    QCOMPARE(t.CaretCol(), 6);
    t.MoveLeft();
    t.MoveLeft();
    QCOMPARE(t.Caret(), 0);
    // PosAt maps a column inside an item to the item's start: column 1 gives 0, column 3 gives 2.
    QCOMPARE(t.PosAt(1, 0), 0);
    QCOMPARE(t.PosAt(3, 0), 2);
}

// A core application is enough; the text model draws nothing.
QTEST_GUILESS_MAIN(tst_FillInText)
#include "tst_fillintext.moc"
