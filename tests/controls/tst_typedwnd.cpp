// The typing test's window: the title tip of the clock, the finished box, rows scrolling with the
// rows shown, key and input-method events, and a damaged saved state painted safely. The counting
// rules themselves are tested on TTypingTest.
#include "Gbk.h"
#include "Typedkeys.h"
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
    void Type(const QString &keys)
    {
        test::TypeKeys(
            keys, [this](unsigned char c) { w.WMChar(c); },
            [this](const QString &s) { return w.TypeText(s); });
    }
};

} // namespace

class tst_TypedWnd : public QObject
{
    Q_OBJECT
private slots:
    void clockByTime();
    void finishedTakesNoKeys();
    void rowsScrollWhileTyping();
    void keyEvents_data();
    void keyEvents();
    void damagedSavedState_data();
    void damagedSavedState();
};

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
