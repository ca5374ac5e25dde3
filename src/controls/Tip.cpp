/*
 * Shows one of six fixed tips in a small stay-on-top skinned dialog. The constructor stacks six
 * panels of the same size at the same place, each holding the labels of one tip, and makes only
 * the chosen index's panel visible. The hand-in question's panel also carries Yes and No, which
 * end the dialog with ResultYes or reject it. Every other tip starts a single-shot 10-second timer
 * that closes the dialog, and SkinChanged paints all panels with the skin's form colour before the
 * base class runs.
 */
#include "Tip.h"

#include "Cellfont.h"
#include "Drawface.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

void AddLabel(QFrame *panel, const QString &text, QPoint pos)
{
    auto *label = new QLabel(text, panel);
    label->setFont(CellFont(14, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(pal);
    label->move(pos);
    label->adjustSize();
}

} // namespace

TTipDlg::TTipDlg(QWidget *owner, int index, QWidget *examWindow)
    : TSkinDlg(owner, QSize(160, 135)), mIndex(std::clamp(index, 0, 5))
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(u"提 示"_s);
    SetClosePos(QPoint(136, 9));
    struct Line {
        const char16_t *text;
        int x, y;
    };
    const std::vector<std::vector<Line>> content = {
        {{u"你确实要交卷吗？", 19, 24}},
        {{u"考试时间已到，", 11, 24}, {u"正在交卷...", 51, 48}},
        {{u"请保存好文件，", 11, 24}, {u"并关闭对应程序！", 27, 48}},
        {{u"试卷上交完成！", 19, 40}},
        {{u"试卷下载完成，", 11, 22}, {u"请按[开始]按钮开始", 11, 40}, {u"考试...", 11, 58}},
        {{u"正被管理程序", 11, 24}, {u"强制交卷...", 51, 48}},
    };
    for (int i = 0; i < 6; ++i) {
        mPanels[i] = new QFrame(this);
        mPanels[i]->setGeometry(6, 30, 147, 98);
        mPanels[i]->setAutoFillBackground(true);
        for (const Line &line : content[i])
            AddLabel(mPanels[i], QString::fromUtf16(line.text), QPoint(line.x, line.y));
        mPanels[i]->setVisible(i == mIndex);
    }
    // The buttons belong to the hand-in panel, so they are seen only when that panel is the
    // visible one.
    NoBtn = new QPushButton(u"否(&N)"_s, mPanels[IsTakeup]);
    NoBtn->setGeometry(8, 56, 57, 22);
    YesBtn = new QPushButton(u"是(&Y)"_s, mPanels[IsTakeup]);
    YesBtn->setGeometry(80, 56, 57, 22);
    connect(YesBtn, &QPushButton::clicked, this, [this] { done(ResultYes); });
    connect(NoBtn, &QPushButton::clicked, this, &QDialog::reject);
    mPanels[mIndex]->raise();

    Timer1.setInterval(10000);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &TTipDlg::TimerExpired);
    // The hand-in question waits for an answer; every other tip closes itself after 10 seconds.
    if (mIndex != IsTakeup)
        Timer1.start();
    // The tip sits at the exam window's left edge, 111 pixels below its top, but only when that
    // window is shown.
    if (examWindow && examWindow->isVisible())
        move(examWindow->geometry().left(), examWindow->geometry().top() + 111);
    SkinChanged();
}

void TTipDlg::TimerExpired()
{
    Timer1.stop();
    close();
}

void TTipDlg::SkinChanged()
{
    for (QFrame *panel : mPanels) {
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, Skin().SkinFormColor());
        panel->setPalette(pal);
    }
    TSkinDlg::SkinChanged();
}

} // namespace exam
