/*
 * Base of the question controls. It paints an edge, a title bar with an optional tip, and a bottom
 * control panel with Prior and Next buttons, then hands the area between them to the subclass's
 * OnDraw. Layout computes the same rectangles without painting, so ContentRect and TitleRect match
 * what paintEvent draws. A press on a visible button is tracked and fires OnNext or OnPiror when
 * released over that button; other presses, releases and moves go to the subclass's handlers. The
 * button visibility flags are static, so every instance shares them.
 */
#include "Qnbase.h"

#include "Cellfont.h"
#include "Drawface.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace exam
{

// Every construction resets both flags to true, so a new control shows both buttons again in all
// instances.
bool TQNBase::sNextVisible = true;
bool TQNBase::sPriorVisible = true;

TQNBase::TQNBase(QWidget *parent) : QWidget(parent)
{
    sNextVisible = true;
    sPriorVisible = true;
    mTitleBackColor = QColor(ColorValue(14857624));
    mCtrlPanelColor = QColor(ColorValue(14791571));
    mColor = Qt::white;
    setFont(CellFont(14));
    mTitleFont = CellFont(14, true);
    mTipFont = CellFont(12);
    mPanelFont = CellFont(12);
    // Mouse tracking gives hover effects with no button held; the opaque attribute fits paintEvent
    // filling the whole rect first.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TQNBase::SetTitle(const QString &title)
{
    mTitle = title;
    update();
}

void TQNBase::SetTitleTip(const QString &tip)
{
    mTitleTip = tip;
    // repaint redraws only the title area, and does so at once.
    repaint(TitleRect());
}

// Mirrors paintEvent's arithmetic. Example with edge, 400 by 300, title 30, panel 40: content top
// 1 + 30 + 3 = 34, bottom 299 - 44 = 255, giving (1, 34, 398, 221); the Next slot starts at x 311,
// Prior at 213.
QRect TQNBase::Layout(QRect *titleRect, QRect *nextSlot, QRect *priorSlot) const
{
    // Windows-style edges: right and bottom exclusive.
    int l = 0, t = 0, r = width(), b = height();
    if (mDrawEdge)
        ++l, ++t, --r, --b;
    if (titleRect)
        *titleRect = QRect(l, t, r - l, mTitleAreaHeight);
    t += mTitleAreaHeight + 1 + 2;
    const int panelTop = b - mCtrlPanelHeight;
    if (nextSlot)
        *nextSlot = QRect(r - 88, panelTop, 88, mCtrlPanelHeight);
    if (priorSlot)
        *priorSlot = QRect(r - 88 - 10 - 88, panelTop, 88, mCtrlPanelHeight);
    b -= mCtrlPanelHeight + 2 + 2;
    return QRect(l, t, std::max(0, r - l), std::max(0, b - t));
}

QRect TQNBase::ContentRect() const
{
    return Layout(nullptr, nullptr, nullptr);
}

QRect TQNBase::TitleRect() const
{
    QRect title;
    Layout(&title, nullptr, nullptr);
    return title;
}

void TQNBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    int l = 0, t = 0, r = width(), b = height();
    p.fillRect(rect(), mColor);
    if (mDrawEdge) {
        const QColor shadow = palette().color(QPalette::Dark), light = palette().color(QPalette::Light);
        p.setPen(shadow);
        p.drawLine(0, b - 1, 0, 0);
        p.drawLine(0, 0, r - 1, 0);
        p.setPen(light);
        p.drawLine(r - 1, 0, r - 1, b - 1);
        p.drawLine(r - 1, b - 1, 0, b - 1);
        ++l, ++t, --r, --b;
    }
    // Title area.
    const QRect title(l, t, r - l, mTitleAreaHeight);
    p.fillRect(title, mTitleBackColor);
    p.setFont(mTitleFont);
    p.setPen(Qt::black);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, mTitle);
    if (!mTitleTip.isEmpty()) {
        p.setFont(mTipFont);
        p.setPen(mTipColor);
        const QFontMetrics fm(mTipFont);
        const int w = fm.horizontalAdvance(mTitleTip);
        p.drawText(QRect(r - 16 - w, title.bottom() + 1 - 2 - fm.height(), w, fm.height()),
                   Qt::AlignLeft | Qt::AlignTop, mTitleTip);
    }
    t += mTitleAreaHeight + 1;
    p.setPen(mCtrlPanelColor);
    p.drawLine(l, t, r - 1, t);
    t += 2;
    // Control panel and its buttons.
    const QRect panel(l, b - mCtrlPanelHeight, r - l, mCtrlPanelHeight);
    p.fillRect(panel, mCtrlPanelColor);
    const QRect nextSlot(r - 88, panel.top(), 88, mCtrlPanelHeight);
    const QRect priorSlot(nextSlot.left() - 10 - 88, panel.top(), 88, mCtrlPanelHeight);
    // Button rects come from the last paint and serve the hit tests; a hidden button gets an empty
    // rect, so it is never hit.
    mBtnRect[qbNext] =
        sNextVisible ? DrawBtn(p, nextSlot, mNextGlyph, mBtnStyle[qbNext], u"下一题"_s) : QRect();
    mBtnRect[qbPrior] =
        sPriorVisible ? DrawBtn(p, priorSlot, mPriorGlyph, mBtnStyle[qbPrior], u"上一题"_s) : QRect();
    b -= mCtrlPanelHeight + 2;
    p.setPen(mTitleBackColor);
    p.drawLine(l, b, r - 1, b);
    b -= 2;
    p.setFont(font());
    OnDraw(p, QRect(l, t, std::max(0, r - l), std::max(0, b - t)));
}

// The button's size comes from caption and glyph, not from the slot; it is centred in the slot,
// then raised 3 px. A glyph index outside mImage draws no picture.
QRect TQNBase::DrawBtn(QPainter &p, const QRect &slot, int glyph, TQNBtnStyle look, const QString &caption)
{
    const QFontMetrics fm(mPanelFont);
    const QPixmap pix = glyph >= 0 && glyph < mImage.size() ? mImage.at(glyph) : QPixmap();
    const int tw = fm.horizontalAdvance(caption), th = fm.height();
    const int h = std::max(th, pix.height()) + 6;
    const int w = tw + pix.width() + 9;
    const QRect btn(slot.left(), slot.top() + (slot.height() - h) / 2 - 3, w, h);
    p.fillRect(btn, mCtrlPanelColor);
    const QColor shadow = palette().color(QPalette::Dark), light = palette().color(QPalette::Light);
    int shift = 0;
    // Hot gives a raised edge; pressed gives a sunken edge and shifts the contents 2 px.
    if (look != bsNormal) {
        const QColor topLeft = look == bsPressed ? shadow : light;
        const QColor bottomRight = look == bsPressed ? light : shadow;
        p.setPen(topLeft);
        p.drawLine(btn.topLeft(), btn.bottomLeft());
        p.drawLine(btn.topLeft(), btn.topRight());
        p.setPen(bottomRight);
        p.drawLine(btn.topRight(), btn.bottomRight());
        p.drawLine(btn.bottomLeft(), btn.bottomRight());
        if (look == bsPressed)
            shift = 2;
    }
    int x = btn.left() + 3 + shift;
    if (!pix.isNull()) {
        p.drawPixmap(x, btn.top() + (h - pix.height()) / 2 + shift, pix);
        x += pix.width();
    }
    p.setFont(mPanelFont);
    p.setPen(Qt::black);
    p.drawText(QRect(x + 3, btn.top() + shift, tw + 2, h), Qt::AlignLeft | Qt::AlignVCenter, caption);
    return btn;
}

int TQNBase::ButtonAt(QPoint pos) const
{
    // Next is tested first; -1 means the point is on neither button.
    for (TQNBtn which : {qbNext, qbPrior})
        if (ButtonVisible(which) && mBtnRect[which].contains(pos))
            return which;
    return -1;
}

void TQNBase::mouseMoveEvent(QMouseEvent *e)
{
    // While a button is held, moves change nothing, so the pressed look stays until release.
    if (mBtnPressing)
        return;
    const QPoint pos = e->position().toPoint();
    const int hit = ButtonAt(pos);
    if (hit >= 0) {
        setCursor(Qt::PointingHandCursor);
        if (mBtnStyle[hit] != bsHot) {
            mBtnStyle[hit] = bsHot;
            mBtnStyle[1 - hit] = bsNormal;
            update();
        }
        return;
    }
    if (mBtnStyle[qbNext] != bsNormal || mBtnStyle[qbPrior] != bsNormal) {
        mBtnStyle[qbNext] = mBtnStyle[qbPrior] = bsNormal;
        update();
    }
    // Outside the buttons the subclass chooses the cursor, starting from the arrow.
    setCursor(OnMouseMove(pos.x(), pos.y(), Qt::ArrowCursor));
}

void TQNBase::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    const int hit = ButtonAt(pos);
    if (hit >= 0) {
        mBtnPressing = true;
        mBtnStyle[hit] = bsPressed;
        // repaint rather than update, so the sunken look shows before the release.
        repaint();
        return;
    }
    mContentPressing = true;
    OnLButtonDown(pos.x(), pos.y());
}

void TQNBase::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    if (mBtnPressing) {
        mBtnPressing = false;
        // Release anywhere resets both looks; only a release over a visible button acts, and that
        // button turns hot since the pointer is on it. Releasing elsewhere cancels the press.
        mBtnStyle[qbNext] = mBtnStyle[qbPrior] = bsNormal;
        if (ButtonVisible(qbNext) && mBtnRect[qbNext].contains(pos)) {
            mBtnStyle[qbNext] = bsHot;
            update();
            OnNext();
        } else if (ButtonVisible(qbPrior) && mBtnRect[qbPrior].contains(pos)) {
            mBtnStyle[qbPrior] = bsHot;
            update();
            OnPiror();
        } else {
            update();
        }
        return;
    }
    // OnLButtonUp is called only when the press began in the content, not on a button.
    if (mContentPressing) {
        mContentPressing = false;
        OnLButtonUp(pos.x(), pos.y());
    }
}

void TQNBase::closeEvent(QCloseEvent *e)
{
    // OnClose runs before the base handler deals with the event.
    OnClose();
    QWidget::closeEvent(e);
}

void TQNBase::CaretMoved(const QRect &old, const QRect &caret)
{
    // The old and new caret areas are repainted with a 1 px margin; a focused control also tells
    // the input method where the cursor is, so its window can follow.
    update(old.adjusted(-1, -1, 1, 1));
    update(caret.adjusted(-1, -1, 1, 1));
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

} // namespace exam
