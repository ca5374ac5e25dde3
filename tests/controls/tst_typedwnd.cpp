// The typing test: counting, rows, both clock modes with a clock the test drives, resume and finish.
#include "Gbk.h"
#include "Typedwnd.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

struct TFixture {
    qint64 now = 100000;
    TTypedWnd w;
    TFixture()
    {
        w.resize(640, 420);
        w.SetClock([this] { return now; });
    }
    // Loads a fresh test: by time (seconds) or by characters (target).
    void Load(const QString &mother, bool byTime, int secsOrTarget)
    {
        w.AddSubject(5, 3, 0, 0, byTime ? secsOrTarget : 0, byTime, byTime ? secsOrTarget * 1000 : 0, 0,
                     byTime ? 0 : secsOrTarget, 0, 0, 0, ToGbk(mother), nullptr, false, 0);
    }
    // Letters type themselves, "<" is Backspace, "~" is Enter.
    void Type(const QString &keys)
    {
        for (QChar c : keys) {
            if (c == u'<')
                w.WMChar(8);
            else if (c == u'~')
                w.WMChar(13);
            else
                QVERIFY(w.TypeText(QString(c)));
        }
    }
};

} // namespace

class tst_TypedWnd : public QObject
{
    Q_OBJECT
private slots:
    void counting_data();
    void counting();
    void rows();
    void clockByTime();
    void clockByCharacters();
    void leavingStopsTheClock();
    void finishedTakesNoKeys();
    void rowsScrollWhileTyping();
    void keyEvents_data();
    void keyEvents();
    void damagedSavedState_data();
    void damagedSavedState();
};

void tst_TypedWnd::counting_data()
{
    QTest::addColumn<QString>("mother");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("finished");

    QTest::newRow("right letters") << u"abcd"_s << u"ab"_s << 2 << 2 << 0 << 2 << false;
    QTest::newRow("a wrong letter adds to total only") << u"abcd"_s << u"ax"_s << 1 << 2 << 0 << 2 << false;
    QTest::newRow("a Chinese character right adds 2 to both")
        << u"信息ab"_s << u"信"_s << 2 << 2 << 0 << 2 << false;
    QTest::newRow("a Chinese character wrong") << u"信息ab"_s << u"息"_s << 0 << 2 << 0 << 2 << false;
    QTest::newRow("one backspace removes a Chinese character")
        << u"信息ab"_s << u"信<"_s << 0 << 0 << 0 << 0 << false;
    QTest::newRow("backspace after a wrong letter") << u"abcd"_s << u"ax<"_s << 1 << 1 << 0 << 1 << false;
    QTest::newRow("backspace after a right letter") << u"abcd"_s << u"ab<"_s << 1 << 1 << 0 << 1 << false;
    QTest::newRow("the row ends, typing goes on below")
        << u"ab\r\ncd"_s << u"abc"_s << 3 << 3 << 1 << 1 << false;
    QTest::newRow("the empty row is skipped") << u"ab\r\n\r\ncd"_s << u"abc"_s << 3 << 3 << 2 << 1 << false;
    QTest::newRow("backspace at a row start goes back")
        << u"ab\r\ncd"_s << u"ab<"_s << 2 << 2 << 0 << 2 << false;
    QTest::newRow("backspace at the first row start does nothing")
        << u"ab"_s << u"<"_s << 0 << 0 << 0 << 0 << false;
    QTest::newRow("enter types nothing") << u"ab"_s << u"~"_s << 0 << 0 << 0 << 0 << false;
    QTest::newRow("the whole text typed ends the test")
        << u"ab\r\ncd"_s << u"abcx"_s << 3 << 4 << 1 << 2 << true;
    QTest::newRow("mixed text typed whole") << u"a信b"_s << u"a信b"_s << 4 << 4 << 0 << 4 << true;
}

void tst_TypedWnd::counting()
{
    QFETCH(QString, mother);
    QFETCH(QString, keys);
    TFixture f;
    f.Load(mother, false, 1000);
    f.Type(keys);
    QTEST(f.w.RightChars(), "right");
    QTEST(f.w.TotalChars(), "total");
    QTEST(f.w.CaretRow(), "row");
    QTEST(f.w.CaretCol(), "col");
    QTEST(f.w.Finished(), "finished");
    QVERIFY(f.w.Started());
    QCOMPARE(f.w.TypedLines().size(), f.w.CaretRow() + 1);
}

void tst_TypedWnd::rows()
{
    TFixture f;
    f.Load(u"ab\r\n\r\ncd"_s, false, 100);
    QCOMPARE(f.w.MotherRows(), (QList<QByteArray>{"ab", "", "cd"}));
    // A long text is cut at the row width; a double-byte character is never split.
    const int n = f.w.BytesPerRow();
    QVERIFY(n > 4);
    const QByteArray text = QByteArray(n - 1, 'x') + ToGbk(u"信") + "yy";
    f.w.AddSubject(5, 3, 0, 0, 0, false, 0, 0, 100, 0, 0, 0, text, nullptr, false, 0);
    const QList<QByteArray> rows = f.w.MotherRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].size(), n + 1);
    QCOMPARE(rows[1], QByteArray("yy"));
}

void tst_TypedWnd::clockByTime()
{
    TFixture f;
    f.Load(u"abcdefgh"_s, true, 120);
    f.w.ClockTick();
    QCOMPARE(f.w.TitleTip(), u"按任意键开始计时"_s); // the clock starts with the first key
    f.Type(u"a"_s);
    f.now += 1000;
    f.w.ClockTick();
    QCOMPARE(f.w.TitleTip(), u"剩余时间: 1分59秒  正确字数:   1个"_s);
    f.now += 118500;
    f.w.ClockTick();
    QCOMPARE(f.w.TitleTip(), u"剩余时间: 0分 0秒  正确字数:   1个"_s);
    QVERIFY(!f.w.Finished());
    f.now += 500;
    f.w.ClockTick();
    QVERIFY(f.w.Finished());
    QCOMPARE(f.w.TitleTip(), u"已经完成(或时间已到)"_s);
    QCOMPARE(f.w.GetResult(nullptr).UsedSecs, 120);
}

void tst_TypedWnd::clockByCharacters()
{
    TFixture f;
    f.Load(u"abcdefgh"_s, false, 3);
    f.Type(u"ab"_s);
    f.now += 2000;
    f.w.ClockTick();
    QCOMPARE(f.w.TitleTip(), u"时间已用 0分 2秒；还差   1个字符"_s);
    f.Type(u"c"_s);
    QVERIFY(!f.w.Finished()); // the target ends the test at the next tick
    f.now += 1000;
    f.w.ClockTick();
    QVERIFY(f.w.Finished());
    QCOMPARE(f.w.GetResult(nullptr).UsedSecs, 3);
}

void tst_TypedWnd::leavingStopsTheClock()
{
    TFixture f;
    f.Load(u"abcdefgh"_s, true, 60);
    f.Type(u"ab"_s);
    f.now += 10000;
    f.w.ClockTick();
    QList<QByteArray> lines;
    const TTypedWnd::TResult saved = f.w.GetResult(&lines);
    QCOMPARE(saved.TypingClock, 50000);
    QCOMPARE(saved.UsedSecs, 10);
    QCOMPARE(lines, QList<QByteArray>{"ab"});
    f.now += 30000; // away on another question
    f.w.ClockTick();
    QCOMPARE(f.w.GetResult(nullptr).TypingClock, 50000);
    f.w.AddSubject(5, 3, saved.RightChars, saved.TotalChars, 60, true, saved.TypingClock, saved.UsedSecs, 0,
                   saved.CaretCol, saved.CaretRow, saved.TopRow, ToGbk(u"abcdefgh"), &lines, false, 0);
    f.now += 5000;
    f.w.ClockTick(); // not started again yet
    QCOMPARE(f.w.GetResult(nullptr).TypingClock, 50000);
    f.Type(u"c"_s);
    QCOMPARE(f.w.RightChars(), 3);
    QCOMPARE(f.w.CaretCol(), 3);
    f.now += 2000;
    f.w.ClockTick();
    QCOMPARE(f.w.TitleTip(), u"剩余时间: 0分48秒  正确字数:   3个"_s);
}

void tst_TypedWnd::finishedTakesNoKeys()
{
    TFixture f;
    QList<QByteArray> lines{"ab"};
    f.w.AddSubject(5, 3, 2, 2, 0, false, 0, 7, 100, 2, 0, 0, ToGbk(u"abcd"), &lines, true, 0);
    f.Type(u"cd<"_s);
    QCOMPARE(f.w.TotalChars(), 2);
    QCOMPARE(f.w.TypedLines(), lines);
    QVERIFY(!f.w.Started());
    const QImage shot = f.w.grab().toImage(); // painted once
    // The "finished" box covers the middle of the rows in the title colour.
    const QRect c = f.w.ContentRect();
    QCOMPARE(shot.pixelColor(c.center().x(), c.center().y() - 30), f.w.TitleBackColor());
    QCOMPARE(f.w.CaretRect().topLeft(), QPoint(-2, -2));
    QCOMPARE(f.w.TitleTip(), u"已经完成(或时间已到)"_s);
}

void tst_TypedWnd::rowsScrollWhileTyping()
{
    TFixture f;
    QString mother;
    for (int i = 0; i < 12; ++i)
        mother += u"ab\r\n"_s;
    f.Load(mother, false, 1000);
    QVERIFY(f.w.PairsShown() >= 4);
    f.Type(u"abababab"_s); // the fifth row is current
    QCOMPARE(f.w.CaretRow(), 4);
    QCOMPARE(f.w.TopRow(), 2); // the row being typed stays at the third pair shown
    f.Type(u"<"_s);            // back to the end of the fourth row
    QCOMPARE(f.w.CaretRow(), 3);
    QCOMPARE(f.w.CaretCol(), 2);
}

void tst_TypedWnd::keyEvents_data()
{
    QTest::addColumn<QString>("ime"); // committed by the input method after the keys
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("total");
    QTest::newRow("keys and a committed Chinese word") << u"信息"_s << 6 << 6;
    QTest::newRow("a character GBK cannot hold is refused") << u"😀"_s << 2 << 2;
}

void tst_TypedWnd::keyEvents()
{
    QFETCH(QString, ime);
    TFixture f;
    f.Load(u"ab信息"_s, false, 100);
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    QTest::keyClicks(&f.w, u"ab"_s);
    QTest::keyClick(&f.w, Qt::Key_V, Qt::ControlModifier); // no paste
    QTest::keyClick(&f.w, Qt::Key_Tab);                    // not printable: ignored
    QInputMethodEvent e;
    e.setCommitString(ime);
    QApplication::sendEvent(&f.w, &e);
    QTEST(f.w.RightChars(), "right");
    QTEST(f.w.TotalChars(), "total");
    QVERIFY(f.w.hasFocus() || !f.w.isActiveWindow()); // Tab did not move the focus away
}

void tst_TypedWnd::damagedSavedState_data()
{
    QTest::addColumn<int>("caretCol");
    QTest::addColumn<int>("caretRow");
    QTest::addColumn<int>("topRow");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("rows past the end") << 5 << 99 << 40 << QList<QByteArray>{"ab"};
    QTest::newRow("negative everything") << -7 << -3 << -9 << QList<QByteArray>{};
    QTest::newRow("more typed lines than rows") << 1 << 1 << 0 << QList<QByteArray>{"ab", "cd", "ef", "gh"};
    QTest::newRow("column past the line") << 300 << 0 << 0 << QList<QByteArray>{"a"};
}

void tst_TypedWnd::damagedSavedState()
{
    // The saved state comes from an answer sheet: whatever it holds, the control paints and types safely.
    QFETCH(int, caretCol);
    QFETCH(int, caretRow);
    QFETCH(int, topRow);
    QFETCH(QList<QByteArray>, lines);
    TFixture f;
    f.w.AddSubject(5, 3, 1, 1, 0, false, 0, 9, 100, caretCol, caretRow, topRow, "ab\r\ncd", &lines, false, 0);
    f.w.grab();
    f.Type(u"xyz<<abc"_s);
    f.w.grab();
    QVERIFY(f.w.CaretRow() >= 0 && f.w.CaretRow() < f.w.TypedLines().size());
    QVERIFY(f.w.TopRow() >= 0 && f.w.TopRow() <= f.w.CaretRow());
}

QTEST_MAIN(tst_TypedWnd)
#include "tst_typedwnd.moc"
