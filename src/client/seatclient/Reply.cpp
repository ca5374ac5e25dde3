/*
 * Holds the four answer controls, one per question kind, stacked on the same rectangle so that
 * only visibility decides which one shows. ShowKind brings one control to the front and places the
 * dialog beside the exam bar, while Current reports which control is in front. The dialog also
 * keeps itself next to the bar: moveEvent snaps a moved dialog back to it, and FollowBy moves the
 * dialog along with it. The FFollowing and FSnapping flags mark moves the dialog makes itself, so
 * moveEvent does not snap them again.
 */
#include "Reply.h"

#include "Cellfont.h"
#include "Choicewnd.h"
#include "Drawface.h"
#include "Fillinwnd.h"
#include "Operatewnd.h"
#include "Placement.h"
#include "Subject.h"
#include "Typedwnd.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

// Two 16x16 transparent pixmaps with a navy left arrow at index 0 and a right arrow at index 1,
// matching the prior and next image indexes set in setup.
QList<QPixmap> PanelGlyphs()
{
    QList<QPixmap> out;
    for (const QString &arrow : {u"◀"_s, u"▶"_s}) {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setPen(QColor(0, 0, 128));
        painter.drawText(p.rect(), Qt::AlignCenter, arrow);
        out << p;
    }
    return out;
}

} // namespace

TReplyDlg::TReplyDlg(const QString &caption, QWidget *examBar)
    : TSkinDlg(nullptr, QSize(450, 450)), FExamBar(examBar)
{
    setWindowTitle(caption);
    SetClosePos(QPoint(420, 9));
    FChoiceWnd = new TChoiceWnd(this);
    FChoiceWnd->setObjectName(u"FChoiceWnd"_s);
    setup(FChoiceWnd, u" 选择题"_s, 14);
    FChoiceWnd->SetChoice(true);
    FChoiceWnd->OptionTextColor = ColorValue(8735009);
    FChoiceWnd->OptionTextSelColor = Qt::green;
    FChoiceWnd->EditActiveColor = Qt::white;
    FChoiceWnd->EditDeActiveColor = Qt::white;
    FChoiceWnd->EditSelColor = Qt::white;
    FChoiceWnd->EditSelBackColor = QColor(0, 0, 128);

    FFillinWnd = new TFillinWnd(this);
    FFillinWnd->setObjectName(u"FFillinWnd"_s);
    setup(FFillinWnd, u" 填空题"_s, 14);
    FFillinWnd->SetUnderLine(true);
    FFillinWnd->EditActiveColor = ColorValue(16448250);
    FFillinWnd->EditDeActiveColor = ColorValue(16185078);
    FFillinWnd->EditSelColor = Qt::white;
    FFillinWnd->EditSelBackColor = ColorValue(14783066);
    FFillinWnd->EditTextColor = QColor(0, 0, 128);

    FTypedWnd = new TTypedWnd(this);
    FTypedWnd->setObjectName(u"FTypedWnd"_s);
    setup(FTypedWnd, u" 打字测试"_s, 16);
    QFont tip = CellFont(12);
    FTypedWnd->SetTitleTipFont(tip);

    FOperateWnd = new TOperateWnd(this);
    FOperateWnd->setObjectName(u"FOperateWnd"_s);
    setup(FOperateWnd, u" 操作题"_s, 14);
    TQNBase::SetCtrlPanlNextVisible(true);
    TQNBase::SetCtrlPanelPriorVisible(true);
    // Must come after all four controls exist, since SkinChanged dereferences each of them.
    SkinChanged();
}

void TReplyDlg::setup(TQNBase *w, const QString &title, int fontSize)
{
    // Every control gets the same geometry and starts hidden; ShowKind later makes exactly one of
    // them visible.
    w->setGeometry(16, 50, 417, 383);
    w->SetDrawEdge(true);
    w->SetColor(Qt::white);
    w->SetTitle(title);
    w->SetTitleTextFont(CellFont(16, true));
    w->SetTitleAreaHeight(28);
    w->SetCtrlPanelHeight(37);
    w->SetImage(PanelGlyphs());
    w->SetBtnNextImageIndex(1);
    w->SetBtnPirorImageIndex(0);
    w->SetCtrlPanelFont(CellFont(12));
    w->SetTitleTipFont(CellFont(12));
    w->setFont(CellFont(fontSize));
    w->hide();
    // Both buttons of every control are forwarded to the dialog's own signals, so callers connect
    // once whatever the kind.
    connect(w, &TQNBase::NextBtnClick, this, &TReplyDlg::NetBtnClick);
    connect(w, &TQNBase::PirorBtnClick, this, &TReplyDlg::PirorBtnClick);
}

// Reapplies the skin's panel and title colours to all four controls and the typing colours to the
// typing control, then lets the base dialog finish.
void TReplyDlg::SkinChanged()
{
    for (TQNBase *w : {static_cast<TQNBase *>(FChoiceWnd), static_cast<TQNBase *>(FFillinWnd),
                       static_cast<TQNBase *>(FTypedWnd), static_cast<TQNBase *>(FOperateWnd)}) {
        w->SetCtrlPanelColor(Skin().SkinCtrlPanelColor());
        w->SetTitleBackColor(Skin().SkinTitleBackColor());
    }
    FTypedWnd->MotherBackColor = Skin().MotherBackColor();
    FTypedWnd->MotherLineColor = Skin().MotherLineColor();
    FTypedWnd->TyppingBackColor = Skin().TyppingBackColor();
    FTypedWnd->TyppingLineColor = Skin().TyppingLineColor();
    TSkinDlg::SkinChanged();
}

// An unknown kind returns nullptr without hiding, moving or showing anything.
TQNBase *TReplyDlg::ShowKind(int kind)
{
    TQNBase *front = nullptr;
    switch (kind) {
    case qkChoice:
        front = FChoiceWnd;
        break;
    case qkFillIn:
        front = FFillinWnd;
        break;
    case qkTyping:
        front = FTypedWnd;
        break;
    case qkOperate:
        front = FOperateWnd;
        break;
    default:
        return nullptr;
    }
    for (TQNBase *w : {static_cast<TQNBase *>(FChoiceWnd), static_cast<TQNBase *>(FFillinWnd),
                       static_cast<TQNBase *>(FTypedWnd), static_cast<TQNBase *>(FOperateWnd)})
        w->setVisible(w == front);
    if (FExamBar) {
        // Width falls back from the bar's screen to the primary screen, then to 1024 if neither
        // exists.
        const QScreen *screen = FExamBar->screen() ? FExamBar->screen() : QGuiApplication::primaryScreen();
        // Marks the move as the dialog's own, so moveEvent leaves the computed position unsnapped.
        FFollowing = true;
        move(AnswerWindowPosition(FExamBar->frameGeometry(), width(),
                                  screen ? screen->geometry().width() : 1024));
        FFollowing = false;
    }
    show();
    raise();
    front->setFocus();
    return front;
}

// isVisibleTo(this) finds the front control even while the dialog itself is hidden; before the
// first ShowKind every control is hidden, so the result is nullptr.
TQNBase *TReplyDlg::Current() const
{
    for (TQNBase *w : {static_cast<TQNBase *>(FChoiceWnd), static_cast<TQNBase *>(FFillinWnd),
                       static_cast<TQNBase *>(FTypedWnd), static_cast<TQNBase *>(FOperateWnd)})
        if (w->isVisibleTo(this))
            return w;
    return nullptr;
}

void TReplyDlg::FollowBy(QPoint delta)
{
    // Same guard as in ShowKind: a follow move keeps the offset to the bar and is not snapped.
    FFollowing = true;
    move(pos() + delta);
    FFollowing = false;
}

void TReplyDlg::moveEvent(QMoveEvent *e)
{
    TSkinDlg::moveEvent(e);
    // Only moves the dialog did not make itself are snapped, and only when the position really
    // changed.
    if (FFollowing || FSnapping || !FExamBar || e->pos() == e->oldPos())
        return;
    const QPoint snapped = SnapToExamBar(pos(), width(), FExamBar->frameGeometry());
    if (snapped != pos()) {
        // move() re-enters moveEvent; without this flag the inner call would try to snap again.
        FSnapping = true;
        move(snapped);
        FSnapping = false;
    }
}

} // namespace exam
