/*
 * Runs a frameless fixed-size dialog that paints the skin frame, the close image and the caption
 * itself and repaints when the skin changes. A left press on the visible close box rejects the
 * dialog; a left press elsewhere in the title band starts a drag that mouseMoveEvent follows until
 * release.
 */
#include "Skindlg.h"

#include "Cellfont.h"
#include "Drawface.h"

#include <QMouseEvent>
#include <QPainter>

namespace exam
{

TSkinDlg::TSkinDlg(QWidget *owner, QSize clientSize) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(clientSize);
    setFont(CellFont(12));
    // The close box sits 28 pixels in from the right edge: in a 400-pixel-wide dialog it covers x
    // 372 to 387 and y 9 to 24.
    mClosePos = QPoint(clientSize.width() - 28, 9);
    connect(&Skin(), &TSkin::changed, this, &TSkinDlg::SkinChanged);
}

void TSkinDlg::SetCloseVisible(bool visible)
{
    mCloseVisible = visible;
    update();
}

bool TSkinDlg::IsCaption(QPoint pos) const
{
    return pos.y() >= 0 && pos.y() < 29 && !(mCloseVisible && CloseRect().contains(pos));
}

void TSkinDlg::SkinChanged()
{
    update();
}

void TSkinDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Skin().DrawSkinFrame(p, width(), height());
    if (mCloseVisible)
        p.drawPixmap(mClosePos, Skin().LoadCloseImage());
    QFont captionFont = CellFont(11, true);
    p.setFont(captionFont);
    p.setPen(Qt::black);
    // The caption is kept to a 20-pixel band with a 12-pixel margin on each side.
    p.drawText(QRect(12, 9, width() - 24, 20), Qt::AlignLeft | Qt::AlignTop, windowTitle());
}

void TSkinDlg::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton && mCloseVisible && CloseRect().contains(pos)) {
        reject();
        return;
    }
    if (e->button() == Qt::LeftButton && IsCaption(pos)) {
        mDragging = true;
        // The offset from the frame's corner to the cursor keeps the grabbed point under the
        // cursor while moving.
        mDragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void TSkinDlg::mouseMoveEvent(QMouseEvent *e)
{
    if (mDragging)
        move(e->globalPosition().toPoint() - mDragOffset);
}

void TSkinDlg::mouseReleaseEvent(QMouseEvent *)
{
    mDragging = false;
}

} // namespace exam
