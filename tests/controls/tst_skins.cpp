// Skins, the skinned message box and the tip windows.
#include "Drawface.h"
#include "Modal.h"
#include "Msgbox.h"
#include "Tip.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace exam;
using testsupport::OnNextModal;
using namespace Qt::StringLiterals;

namespace
{

// Applies the skin to the shared Skin() and paints its frame onto an opaque black image, so any
// pixel the frame leaves unpainted stays black; the skin stays applied afterwards until cleanup
// resets it.
QImage Frame(int skin, QSize size)
{
    Skin().ApplySkin(skin);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    Skin().DrawSkinFrame(p, size.width(), size.height());
    return image;
}

} // namespace

class tst_Skins : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and every row, putting skin 1 back, because Skin() is one
    // shared object that each ApplySkin changes for the tests that follow.
    void cleanup() { Skin().ApplySkin(1); }
    void unknownSkinPaintsLikeOne_data();
    void unknownSkinPaintsLikeOne();
    void framesDiffer();
    void applySkinZeroKeeps();
    void colours_data();
    void colours();
    void splitLines_data();
    void splitLines();
    void layoutOfLines();
    void boxResult_data();
    void boxResult();
    void yesNoHasNoCloseBox();
    void tipTimers_data();
    void tipTimers();
    void dragBand();
    void openWindowsFollow();
    void handInQuestion_data();
    void handInQuestion();
};

void tst_Skins::unknownSkinPaintsLikeOne_data()
{
    QTest::addColumn<int>("skin");
    QTest::newRow("7") << 7;
    QTest::newRow("0 on start") << -3;
    QTest::newRow("100") << 100;
}

void tst_Skins::unknownSkinPaintsLikeOne()
{
    QFETCH(int, skin);
    const QImage one = Frame(1, QSize(200, 120));
    const QImage other = Frame(skin, QSize(200, 120));
    // The index is stored as given, even -3 or 100, and only painting falls back to skin 1.
    QCOMPARE(Skin().SkinIndex(), skin);
    QCOMPARE(other, one);
    QVERIFY(TSkin::Caption(skin).isEmpty()); // no skin action carries the check mark
}

void tst_Skins::framesDiffer()
{
    // Every piece is painted: the corners and the bands differ from the plain form colour.
    const QImage one = Frame(1, QSize(200, 120));
    const QColor form = Skin().SkinFormColor();
    // The centre (100, 60) lies inside all the bands and shows the plain form colour, while the
    // other probes sit on each band and on the bottom-right corner.
    QCOMPARE(one.pixelColor(100, 60), form);
    QVERIFY(one.pixelColor(100, 10) != form);  // TOP tiled
    QVERIFY(one.pixelColor(0, 60) != form);    // LEFT tiled
    QVERIFY(one.pixelColor(199, 60) != form);  // RIGHT tiled
    QVERIFY(one.pixelColor(100, 119) != form); // BOTTOM tiled
    QVERIFY(one.pixelColor(199, 119) != form); // RIGHTBOTTOM
    // A different skin must give a different image, otherwise the pixel checks above could pass
    // with one frame for all skins.
    QVERIFY(Frame(5, QSize(200, 120)) != one);
    QCOMPARE(Skin().LoadCloseImage().size(), QSize(15, 15));
}

void tst_Skins::applySkinZeroKeeps()
{
    Skin().ApplySkin(5);
    // The spy starts after ApplySkin(5), so only the signal from ApplySkin(0) is counted.
    QSignalSpy spy(&Skin(), &TSkin::changed);
    Skin().ApplySkin(0);
    QCOMPARE(Skin().SkinIndex(), 5);
    QCOMPARE(spy.count(), 1); // open windows are still told to repaint
    QCOMPARE(TSkin::Caption(5), u"粉色回忆"_s);
}

void tst_Skins::colours_data()
{
    QTest::addColumn<int>("skin");
    QTest::addColumn<QColor>("form");
    QTest::addColumn<QColor>("title");
    QTest::newRow("1") << 1 << QColor(240, 243, 246) << QColor(163, 186, 219);
    QTest::newRow("3") << 3 << QColor(248, 238, 240) << QColor(233, 203, 209);
    QTest::newRow("6") << 6 << QColor(238, 233, 244) << QColor(225, 213, 232);
    // Skin 7 yields skin 1's colours, the same fallback the frame test shows.
    QTest::newRow("7 as 1") << 7 << QColor(240, 243, 246) << QColor(163, 186, 219);
}

void tst_Skins::colours()
{
    QFETCH(int, skin);
    Skin().ApplySkin(skin);
    QTEST(Skin().SkinFormColor(), "form");
    QTEST(Skin().SkinTitleBackColor(), "title");
}

void tst_Skins::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("one line") << u"交卷成功"_s << u"交卷成功"_s << QString();
    QTest::newRow("two lines") << u"无法连接\r\n请检查网络"_s << u"无法连接"_s << u"请检查网络"_s;
    // Only the first break splits the text: everything after it, with later breaks dropped, forms
    // the second line, so 甲 and 乙丙.
    QTest::newRow("three lines join without separator") << u"甲\r\n乙\r\n丙"_s << u"甲"_s << u"乙丙"_s;
    QTest::newRow("LF alone") << u"a\nb"_s << u"a"_s << u"b"_s;
    // A trailing CR ends the first line and leaves the second one empty.
    QTest::newRow("CR at the end") << u"a\r"_s << u"a"_s << QString();
    // A break at the very start leaves the first line empty, with b as the second.
    QTest::newRow("starts with a line break") << u"\r\nb"_s << QString() << u"b"_s;
}

void tst_Skins::splitLines()
{
    QFETCH(QString, text);
    // SplitLines returns a pair, which is unpacked here with structured bindings.
    const auto [first, second] = TMsgBoxDlg::SplitLines(text);
    QTEST(first, "first");
    QTEST(second, "second");
}

void tst_Skins::layoutOfLines()
{
    TMsgBoxDlg box(nullptr);
    box.Setup(u"一行"_s, u"提示"_s, QMessageBox::Ok);
    // A single line is centred at y 32, while two lines are left-aligned, start higher at y 24,
    // and put the second line in Label2.
    QVERIFY(box.Label1->alignment() & Qt::AlignHCenter);
    QCOMPARE(box.Label1->y(), 32);
    QCOMPARE(box.windowTitle(), u"提示"_s);
    // Setup may be called again on the same box, and it lays the box out anew for the new text.
    box.Setup(u"第一行\r\n第二行"_s, u"错误"_s, QMessageBox::Ok);
    QVERIFY(box.Label1->alignment() & Qt::AlignLeft);
    QCOMPARE(box.Label1->y(), 24);
    QCOMPARE(box.Label2->text(), u"第二行"_s);
}

void tst_Skins::boxResult_data()
{
    QTest::addColumn<int>("buttons"); // QMessageBox::StandardButtons
    QTest::addColumn<QString>("press"); // "ok", "yes", "no", "close"
    QTest::addColumn<int>("result");    // QMessageBox::StandardButton
    const int ok = QMessageBox::Ok, yesNo = QMessageBox::Yes | QMessageBox::No;
    // With only OK the result is No, whether OK or the close box is pressed; Yes comes back only
    // from the Yes button.
    QTest::newRow("OK gives No") << ok << u"ok"_s << int(QMessageBox::No);
    QTest::newRow("close box gives No") << ok << u"close"_s << int(QMessageBox::No);
    QTest::newRow("yes gives Yes") << yesNo << u"yes"_s << int(QMessageBox::Yes);
    QTest::newRow("no gives No") << yesNo << u"no"_s << int(QMessageBox::No);
    // A Cancel-only request is answered by pressing OK, and it also gives No.
    QTest::newRow("other buttons give OK") << int(QMessageBox::Cancel) << u"ok"_s << int(QMessageBox::No);
}

void tst_Skins::boxResult()
{
    QFETCH(int, buttons);
    QFETCH(QString, press);
    // The handler is armed before SkinMsgBox runs its modal loop; it presses the chosen button, or
    // clicks the centre of the close area.
    const auto shown = OnNextModal<TMsgBoxDlg>([press](TMsgBoxDlg *box) {
        if (press == u"close")
            QTest::mouseClick(box, Qt::LeftButton, {}, box->CloseRect().center());
        else
            (press == u"ok" ? box->OKBtn : press == u"yes" ? box->YesBtn : box->NoBtn)->click();
        if (box->isVisible()) // the press did not close it: end the loop so the test fails, not hangs
            box->done(-1);
    });
    QTEST(int(SkinMsgBox(nullptr, u"确认？"_s, u"请问"_s, QMessageBox::StandardButtons(buttons))), "result");
    // Seen confirms that the handler ran on a real box, so the result checked above came from that
    // press.
    QVERIFY(shown.Seen());
}

void tst_Skins::yesNoHasNoCloseBox()
{
    const auto shown = OnNextModal<TMsgBoxDlg>([](TMsgBoxDlg *box) {
        // A Yes/No box hides both the close area and the OK button.
        QVERIFY(!box->CloseVisible());
        QVERIFY(!box->OKBtn->isVisible());
        QVERIFY(box->YesBtn->isVisible() && box->NoBtn->isVisible());
        QTest::mouseClick(box, Qt::LeftButton, {}, box->CloseRect().center()); // nothing there
        QVERIFY(box->isVisible());
        box->YesBtn->click();
    });
    QCOMPARE(SkinMsgBox(nullptr, u"你确实要交卷吗？"_s, u"请问"_s, QMessageBox::Yes | QMessageBox::No),
             QMessageBox::Yes);
    QVERIFY(shown.Seen());
}

void tst_Skins::tipTimers_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("closesByItself");
    // Only the hand-in question, index 0, waits for an answer; every other tip starts its timer
    // when shown.
    QTest::newRow("hand-in question") << 0 << false;
    QTest::newRow("time is up") << 1 << true;
    QTest::newRow("save your files") << 2 << true;
    QTest::newRow("handed in") << 3 << true;
    QTest::newRow("download finished") << 4 << true;
    QTest::newRow("forced hand-in") << 5 << true;
}

void tst_Skins::tipTimers()
{
    QFETCH(int, index);
    QFETCH(bool, closesByItself);
    TTipDlg tip(nullptr, index);
    tip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tip));
    QCOMPARE(tip.size(), QSize(160, 135));
    // Each tip index shows exactly one of the six panels.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(tip.Panel(i)->isVisible(), i == index);
    QCOMPARE(tip.Timer1.isActive(), closesByItself);
    // The interval is 10000 ms even for index 0, whose timer is not running.
    QCOMPARE(tip.Timer1.interval(), 10000);
    if (closesByItself) {
        tip.Timer1.start(1); // the ten seconds, shortened
        // QTRY_VERIFY keeps the event loop running until the shortened timer has fired and hidden
        // the tip, or until it times out.
        QTRY_VERIFY(!tip.isVisible());
    }
}

void tst_Skins::dragBand()
{
    TMsgBoxDlg box(nullptr);
    // The drag band is the top 29 pixels, y 0 to 28, minus the close area; hiding the close box
    // gives that area back to dragging.
    QVERIFY(box.IsCaption(QPoint(100, 5)));
    QVERIFY(box.IsCaption(QPoint(100, 28)));
    QVERIFY(!box.IsCaption(QPoint(100, 29)));
    QVERIFY(!box.IsCaption(box.CloseRect().center()));
    box.SetCloseVisible(false);
    QVERIFY(box.IsCaption(box.CloseRect().center()));
}

void tst_Skins::openWindowsFollow()
{
    TMsgBoxDlg box(nullptr);
    TTipDlg tip(nullptr, 3);
    box.show();
    tip.show();
    // Applying skin 5 while both windows are shown must recolour their panels at once, without
    // reopening them.
    Skin().ApplySkin(5);
    const QColor pink(252, 241, 243);
    QCOMPARE(box.Panel1->palette().color(QPalette::Window), pink);
    QCOMPARE(tip.Panel(3)->palette().color(QPalette::Window), pink);
    const QImage shot = box.grab().toImage();
    // x 3 at y 60 lies on the left band, and the grab must match a frame painted for skin 5 at the
    // box's size.
    QCOMPARE(shot.pixelColor(3, 60), Frame(5, box.size()).pixelColor(3, 60)); // the frame of skin 5
}

void tst_Skins::handInQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("result");
    QTest::newRow("yes") << true << int(TTipDlg::ResultYes);
    QTest::newRow("no") << false << int(QDialog::Rejected);
}

void tst_Skins::handInQuestion()
{
    QFETCH(bool, yes);
    TTipDlg tip(nullptr, TTipDlg::IsTakeup);
    // The click is queued with a zero-delay singleShot so it runs inside exec's own loop; Yes ends
    // the dialog with ResultYes and No with Rejected.
    QTimer::singleShot(0, &tip, [&] { (yes ? tip.YesBtn : tip.NoBtn)->click(); });
    QTEST(tip.exec(), "result");
}

QTEST_MAIN(tst_Skins)
#include "tst_skins.moc"
