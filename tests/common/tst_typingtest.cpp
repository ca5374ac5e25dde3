// The typing test's rules without a window: counting, rows, the clock by characters, leaving
// and resuming, and instances that share nothing.
#include "Gbk.h"
#include "Typedkeys.h"
#include "Typingtest.h"

#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Each test builds its own fixture and moves time by adding milliseconds to `now` before a Tick,
// so the clock the test reads is fully controlled; `now` starts at 100000 ms.
struct TFixture {
    qint64 now = 100000;
    TTypingTest t;
    QString tip;
    TFixture()
    {
        // The lambda captures `this`, so a fixture must stay where it was built; a copied or moved
        // fixture would still read the old one's `now`.
        t.Now = [this] { return now; };
        t.SetLayout(60, 6);
    }
    static TTypingTest::TState State(bool byTime, int secsOrTarget)
    {
        TTypingTest::TState s;
        s.LimitByTime = byTime;
        s.TimeSecs = byTime ? secsOrTarget : 0;
        // TypingClock is in milliseconds: by time with 60 s it starts at 60000, which
        // leavingStopsTheClock sees fall to 50000 after 10 s of typing.
        s.TypingClock = byTime ? secsOrTarget * 1000 : 0;
        s.TargetChars = byTime ? 0 : secsOrTarget;
        return s;
    }
    // Loads a fresh test: by time (seconds) or by characters (target).
    void Load(const QString &mother, bool byTime, int secsOrTarget)
    {
        t.Load(State(byTime, secsOrTarget), ToGbk(mother), nullptr);
    }
    void Type(const QString &keys)
    {
        // Keys go through TypeKeys; in the rows below "<" stands for backspace and "~" for enter.
        test::TypeKeys(
            keys, [this](unsigned char c) { t.Char(c); }, [this](const QString &s) { return t.Text(s); });
    }
    // The tip text from each Tick lands in `tip`, so the tests can compare the status line after
    // the call.
    TTypingTest::TStep Tick() { return t.Tick(&tip); }
};

} // namespace

class tst_TypingTest : public QObject
{
    Q_OBJECT
private slots:
    void counting_data();
    void counting();
    void rows();
    void clockByCharacters();
    void leavingStopsTheClock();
    void instancesShareNothing();
};

void tst_TypingTest::counting_data()
{
    QTest::addColumn<QString>("mother");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("finished");

    // RightChars counts matching bytes and TotalChars every typed byte, so a Chinese character
    // counts 2 in GBK.
    QTest::newRow("right letters") << u"abcd"_s << u"ab"_s << 2 << 2 << 0 << 2 << false;
    QTest::newRow("a wrong letter adds to total only") << u"abcd"_s << u"ax"_s << 1 << 2 << 0 << 2 << false;
    QTest::newRow("a Chinese character right adds 2 to both")
        << u"信息ab"_s << u"信"_s << 2 << 2 << 0 << 2 << false;
    QTest::newRow("a Chinese character wrong") << u"信息ab"_s << u"息"_s << 0 << 2 << 0 << 2 << false;
    // One backspace takes back both bytes of a character: right, total and column all return to 0.
    QTest::newRow("one backspace removes a Chinese character")
        << u"信息ab"_s << u"信<"_s << 0 << 0 << 0 << 0 << false;
    QTest::newRow("backspace after a wrong letter") << u"abcd"_s << u"ax<"_s << 1 << 1 << 0 << 1 << false;
    QTest::newRow("backspace after a right letter") << u"abcd"_s << u"ab<"_s << 1 << 1 << 0 << 1 << false;
    // With "ab\r\ncd", typing "abc" fills row 0, then "c" goes to row 1, column 1, with 3 right of
    // 3.
    QTest::newRow("the row ends, typing goes on below")
        << u"ab\r\ncd"_s << u"abc"_s << 3 << 3 << 1 << 1 << false;
    QTest::newRow("the empty row is skipped") << u"ab\r\n\r\ncd"_s << u"abc"_s << 3 << 3 << 2 << 1 << false;
    QTest::newRow("backspace at a row start goes back")
        << u"ab\r\ncd"_s << u"ab<"_s << 2 << 2 << 0 << 2 << false;
    QTest::newRow("backspace at the first row start does nothing")
        << u"ab"_s << u"<"_s << 0 << 0 << 0 << 0 << false;
    QTest::newRow("enter types nothing") << u"ab"_s << u"~"_s << 0 << 0 << 0 << 0 << false;
    // The wrong "x" still counts in total (4) but not right (3); typing the last byte finishes the
    // test.
    QTest::newRow("the whole text typed ends the test")
        << u"ab\r\ncd"_s << u"abcx"_s << 3 << 4 << 1 << 2 << true;
    QTest::newRow("mixed text typed whole") << u"a信b"_s << u"a信b"_s << 4 << 4 << 0 << 4 << true;
}

void tst_TypingTest::counting()
{
    QFETCH(QString, mother);
    QFETCH(QString, keys);
    TFixture f;
    // A target of 1000 characters is never reached here, so only typing the whole text can finish
    // a row.
    f.Load(mother, false, 1000);
    f.Type(keys);
    QTEST(f.t.RightChars(), "right");
    QTEST(f.t.TotalChars(), "total");
    QTEST(f.t.CaretRow(), "row");
    QTEST(f.t.CaretCol(), "col");
    QTEST(f.t.Finished(), "finished");
    QVERIFY(f.t.Started());
    // Typed holds one entry per row reached, hence one more than the caret row.
    QCOMPARE(f.t.Typed().size(), f.t.CaretRow() + 1);
}

void tst_TypingTest::rows()
{
    TFixture f;
    f.Load(u"ab\r\n\r\ncd"_s, false, 100);
    QCOMPARE(f.t.MotherRows(), (QList<QByteArray>{"ab", "", "cd"}));
    // A long text is cut at the row width; a double-byte character is never split.
    const int n = 30;
    f.t.SetLayout(n, 6);
    // With n = 30, the 29 'x' bytes are followed by a character whose bytes would fall in columns
    // 29 and 30. Row 0 keeps it whole, giving 31 bytes, and row 1 gets only "yy".
    const QByteArray text = QByteArray(n - 1, 'x') + ToGbk(u"信") + "yy";
    f.t.Load(TFixture::State(false, 100), text, nullptr);
    const QList<QByteArray> rows = f.t.MotherRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].size(), n + 1);
    QCOMPARE(rows[1], QByteArray("yy"));
}

void tst_TypingTest::clockByCharacters()
{
    TFixture f;
    // The target is 3 characters. After "ab" and 2000 ms, the tip shows 2 s used and 1 character
    // left.
    f.Load(u"abcdefgh"_s, false, 3);
    f.Type(u"ab"_s);
    f.now += 2000;
    QCOMPARE(f.Tick(), TTypingTest::TStep::Changed);
    QCOMPARE(f.tip, u"时间已用 0分 2秒；还差   1个字符"_s);
    f.Type(u"c"_s);
    QVERIFY(!f.t.Finished()); // the target ends the test at the next tick
    f.now += 1000;
    // The third character meets the target, and this tick at 3000 ms ends the test with UsedSecs
    // 3.
    QCOMPARE(f.Tick(), TTypingTest::TStep::Finished);
    QVERIFY(f.t.Finished());
    QCOMPARE(f.t.Result().UsedSecs, 3);
}

void tst_TypingTest::leavingStopsTheClock()
{
    TFixture f;
    f.Load(u"abcdefgh"_s, true, 60);
    f.Type(u"ab"_s);
    f.now += 10000;
    f.Tick();
    const TTypingTest::TResult saved = f.t.Result();
    const QList<QByteArray> lines = f.t.TypedLines();
    // 60000 ms minus the 10000 ms spent leaves 50000.
    QCOMPARE(saved.TypingClock, 50000);
    QCOMPARE(saved.UsedSecs, 10);
    QCOMPARE(lines, QList<QByteArray>{"ab"});
    f.now += 30000; // away on another question
    // A tick after the 30 s away is Ignored and charges nothing, so the clock keeps 50000.
    QCOMPARE(f.Tick(), TTypingTest::TStep::Ignored);
    QCOMPARE(f.t.Result().TypingClock, 50000);
    TTypingTest::TState s = TFixture::State(true, 60);
    s.RightChars = saved.RightChars;
    s.TotalChars = saved.TotalChars;
    s.TypingClock = saved.TypingClock;
    s.UsedSecs = saved.UsedSecs;
    s.CaretCol = saved.CaretCol;
    s.CaretRow = saved.CaretRow;
    s.TopRow = saved.TopRow;
    // Reloading with the saved counts, caret and typed lines resumes the test where it stood.
    f.t.Load(s, ToGbk(u"abcdefgh"), &lines);
    f.now += 5000;
    f.Tick(); // not started again yet
    QCOMPARE(f.t.Result().TypingClock, 50000);
    f.Type(u"c"_s);
    QCOMPARE(f.t.RightChars(), 3);
    QCOMPARE(f.t.CaretCol(), 3);
    f.now += 2000;
    f.Tick();
    // The clock ran only after the resumed key: 50000 − 2000 = 48000 ms shows as 0分48秒, with 3
    // right.
    QCOMPARE(f.tip, u"剩余时间: 0分48秒  正确字数:   3个"_s);
}

void tst_TypingTest::instancesShareNothing()
{
    // Half a Chinese character typed into one question must not change how another question
    // reads its next bytes.
    TFixture a, b;
    a.Load(u"信息"_s, false, 100);
    b.Load(u"信息"_s, false, 100);
    const QByteArray xin = ToGbk(u"信");
    // A lone first byte of a GBK character leaves it Pending; b types a whole character in
    // between, and a's second byte still completes a's own character.
    QCOMPARE(a.t.Char(uchar(xin[0])), TTypingTest::TStep::Pending);
    b.Type(u"信"_s);
    QCOMPARE(b.t.RightChars(), 2);
    QCOMPARE(b.t.TotalChars(), 2);
    QCOMPARE(a.t.Char(uchar(xin[1])), TTypingTest::TStep::Changed);
    QCOMPARE(a.t.RightChars(), 2);
}

// The tests run without a GUI application.
QTEST_GUILESS_MAIN(tst_TypingTest)
#include "tst_typingtest.moc"
