/*
 * Factories for the control gallery's sample views: the four question windows (plus a typing
 * report), the question menu, six skin samples, two message boxes and six tip windows. Frame gives
 * each question window the same size, title and current skin colours before its subject is added.
 * Question text goes through ToGbk before it is handed to the windows. GalleryViews collects
 * everything as id, caption and a factory that builds a fresh, unparented widget on each call.
 */
#include "Views.h"

#include "Cellfont.h"
#include "Choicewnd.h"
#include "Drawface.h"
#include "Fillinwnd.h"
#include "Gbk.h"
#include "Msgbox.h"
#include "Operatewnd.h"
#include "Skindlg.h"
#include "Tip.h"
#include "Typedwnd.h"
#include "Vxmenu.h"

#include <QPainter>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// A borderless client window in one skin, showing its frame.
class TSkinSample : public TSkinDlg
{
public:
    // The sample is a 320×180 borderless skin dialog with no parent; the title shows the skin
    // number and its caption.
    explicit TSkinSample(int skin) : TSkinDlg(nullptr, QSize(320, 180)), mSkin(skin)
    {
        setWindowTitle(u"界面 %1: %2"_s.arg(skin).arg(TSkin::Caption(skin)));
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        // The skin is process-wide; each sample paints in its own number and puts the old one back.
        const int old = Skin().SkinIndex();
        // Signals are blocked so the temporary skin switch, and the switch back, do not notify
        // other widgets tied to the shared skin.
        Skin().blockSignals(true);
        Skin().ApplySkin(mSkin);
        TSkinDlg::paintEvent(e);
        QPainter p(this);
        p.setFont(CellFont(14));
        // The text sits in a box 20 px in from the sides and bottom and 40 px down from the top.
        p.drawText(rect().adjusted(20, 40, -20, -20), Qt::AlignCenter,
                   u"窗口背景与边框\n颜色方案 %1"_s.arg(mSkin));
        Skin().ApplySkin(old);
        Skin().blockSignals(false);
    }

private:
    int mSkin;
};

// Builds a 32×32 menu icon: a rounded square in the colour with a darker border and one white
// character centred on it.
QPixmap Glyph(const QColor &color, const QString &text)
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(color.darker(150));
    // The half-pixel offset puts the 1-px antialiased border on pixel centres, and the 27-px
    // square leaves a margin inside the 32-px pixmap.
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 6, 6);
    p.setPen(Qt::white);
    p.setFont(CellFont(16, true));
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, text);
    return pix;
}

QImage SamplePicture()
{
    // A sketch of a desktop window with a folder icon: the kind of picture an operation question shows.
    QImage image(220, 130, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    p.fillRect(0, 0, 220, 22, QColor(58, 110, 165));
    p.setPen(Qt::white);
    p.setFont(CellFont(12));
    p.drawText(QRect(6, 0, 200, 22), Qt::AlignVCenter, u"我的文档"_s);
    p.setBrush(QColor(240, 200, 80));
    p.setPen(QColor(160, 120, 30));
    // The folders are 65 px apart (x = 20, 85, 150). Each label is centred in a 70-px box starting
    // 15 px left of its folder. The pen goes back to the folder colour after each black label.
    for (int i = 0; i < 3; ++i) {
        p.drawRect(20 + i * 65, 45, 40, 30);
        p.setPen(Qt::black);
        p.drawText(QRect(5 + i * 65, 80, 70, 20), Qt::AlignCenter, u"文件夹%1"_s.arg(i + 1));
        p.setPen(QColor(160, 120, 30));
    }
    p.setPen(Qt::gray);
    p.setBrush(Qt::NoBrush);
    // The outline is 219×129 because a pen-drawn rectangle covers one pixel more than its size, so
    // this fits the 220×130 image exactly.
    p.drawRect(0, 0, 219, 129);
    return image;
}

// Any window type passed in must have SetTitle, SetTitleBackColor and SetCtrlPanelColor; its
// colours come from the skin active when the view is built.
template <typename T> T *Frame(T *w, const QString &title)
{
    w->resize(560, 360);
    w->SetTitle(title);
    w->SetTitleBackColor(Skin().SkinTitleBackColor());
    w->SetCtrlPanelColor(Skin().SkinCtrlPanelColor());
    return w;
}

QWidget *ChoiceView()
{
    auto *w = Frame(new TChoiceWnd, u"一、选择题"_s);
    w->AddSuject(1, 1, ToGbk(u"下列设备中，属于计算机输入设备的是（　）。"), ToGbk(u"显示器"), ToGbk(u"键盘"),
                 ToGbk(u"打印机"), ToGbk(u"音箱"), "B");
    return w;
}

QWidget *FillinView()
{
    auto *w = Frame(new TFillinWnd, u"二、填空题"_s);
    QByteArray answers;
    SetAnswer(answers, 1, ToGbk(u"输入"));
    SetAnswer(answers, 2, ToGbk(u"存储器"));
    SetAnswer(answers, 3, "CPU");
    // The markers #1, #2 and #3 in the text line up with the three SetAnswer indices above.
    w->AddSubject(2, 1,
                  ToGbk(u"计算机由#1.8#设备、#2.10#、运算器、控制器和输出设备五部分组成，"
                        u"其中运算器和控制器合称#3.8#。"),
                  answers);
    w->SetUnderLine(true);
    return w;
}

QWidget *TypingView()
{
    auto *w = Frame(new TTypedWnd, u"三、打字测试"_s);
    w->MotherBackColor = Skin().MotherBackColor();
    w->MotherLineColor = Skin().MotherLineColor();
    w->TyppingBackColor = Skin().TyppingBackColor();
    w->TyppingLineColor = Skin().TyppingLineColor();
    w->SetClock([] { return qint64(0); }); // a still clock: the picture does not change
    w->AddSubject(3, 1, 0, 0, 600, true, 600000, 0, 0, 0, 0, 0,
                  ToGbk(u"信息技术是获取、处理、传递和利用信息的技术。\r\n"
                        u"Computers help us learn.\r\n"
                        u"键盘上的F和J键有小凸起。"),
                  nullptr, false, 0);
    w->TypeText(u"信息技术是获取、处理、传递和利用信息的技术。Computors h"_s); // one wrong letter
    w->ClockTick();
    return w;
}

QWidget *ReportView()
{
    auto *w = Frame(new TTypedWnd, u"三、打字测试"_s);
    w->Report = true;
    w->AddSubject(3, 1, 236, 240, 283, true, 0, 283, 600, 0, 0, 0, QByteArray(), nullptr, true, 18);
    return w;
}

QWidget *OperateView()
{
    auto *w = Frame(new TOperateWnd, u"四、操作题"_s);
    // The operation view is resized again after Frame's 560×360, taking 400 px of height for the
    // picture.
    w->resize(560, 400);
    w->AddSubject(4, 1,
                  ToGbk(u"在考生文件夹中新建一个名为\"作业\"的文件夹，把\"文件夹1\"中的所有文件复制到其中，"
                        u"然后把\"文件夹3\"重命名为\"备份\"。"),
                  SamplePicture());
    return w;
}

QWidget *MenuView()
{
    auto *m = new TVXMenu;
    m->resize(130, 520);
    m->SetBackColor(Skin().SkinMenuBackColor());
    m->SetBtnColor(Skin().SkinMenuBtnColor());
    m->SetUpDownBtnColor(Skin().SkinMenuBtnColor());
    m->SetImage({Glyph(QColor(70, 120, 200), u"选"_s), Glyph(QColor(60, 160, 90), u"填"_s),
                 Glyph(QColor(200, 120, 60), u"打"_s), Glyph(QColor(150, 90, 180), u"操"_s)});
    // Each top-level item id is the kind shifted left by 24 bits. The kinds are in the order 1, 2,
    // 4, 3, so 打字测试 gets 4<<24 and 操作题 gets 3<<24.
    const int kinds[4] = {1, 2, 4, 3};
    const QString names[4] = {u"选择题"_s, u"填空题"_s, u"打字测试"_s, u"操作题"_s};
    for (int i = 0; i < 4; ++i)
        m->AddItem(kinds[i] << 24, names[i], -1, -1, i == 0);
    // Twelve children go under the first group, with ids (1<<24)+1 to (1<<24)+12; for example, the
    // second is 16777218.
    for (int i = 1; i <= 12; ++i)
        m->AddItem((1 << 24) + i, QString(), 1 << 24, 0, false);
    m->AddItem((2 << 24) + 1, QString(), 2 << 24, 1, false);
    m->SetTH(-1);
    // Selects the second child of the first group, (1<<24)+2.
    m->SetSelItem(1 << 24, (1 << 24) + 2);
    return m;
}

QWidget *MsgView(const QString &text, QMessageBox::StandardButtons buttons)
{
    auto *box = new TMsgBoxDlg(nullptr);
    box->Setup(text, u"提示"_s, buttons);
    return box;
}

} // namespace

std::vector<TGalleryView> GalleryViews()
{
    std::vector<TGalleryView> views = {
        {u"choice"_s, u"选择题"_s, ChoiceView},   {u"fillin"_s, u"填空题"_s, FillinView},
        {u"typing"_s, u"打字测试"_s, TypingView}, {u"typing-report"_s, u"打字测试报告"_s, ReportView},
        {u"operate"_s, u"操作题"_s, OperateView}, {u"menu"_s, u"题目菜单"_s, MenuView},
    };
    // Each lambda captures its skin number by value, so every entry builds the sample for its own
    // skin, 1 to 6.
    for (int skin = 1; skin <= 6; ++skin)
        views.push_back(
            {u"skin%1"_s.arg(skin), TSkin::Caption(skin), [skin] { return new TSkinSample(skin); }});
    views.push_back(
        {u"msgbox-one-line"_s, u"提示框(一行)"_s, [] { return MsgView(u"答卷已经上交，谢谢！"_s, QMessageBox::Ok); }});
    views.push_back({u"msgbox-two-lines"_s, u"提示框(两行)"_s,
                     [] { return MsgView(u"你还有题目没有回答，\r\n确实要交卷吗？"_s, QMessageBox::Yes | QMessageBox::No); }});
    // Six tip views, numbered 0 to 5, each passing its number to TTipDlg.
    for (int i = 0; i < 6; ++i)
        views.push_back({u"tip%1"_s.arg(i), u"提示窗 %1"_s.arg(i), [i] { return new TTipDlg(nullptr, i); }});
    return views;
}
