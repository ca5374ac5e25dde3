/*
 * Draws one operation question: the number label, the text wrapped into fixed cells beside it, and
 * a framed picture below the text. The picture is drawn only when every line fitted and enough
 * room is left. OnDraw records the text rect, which OnMouseMove passes on, and the picture rect
 * for PictureRect; the picture rect stays empty on any paint that skips the picture.
 */
#include "Operatewnd.h"

#include "Cellfont.h"
#include "Dbcs.h"

#include <QPainter>

namespace exam
{

void TOperateWnd::AddSubject(int nID, int number, const QByteArray &text, const QImage &picture)
{
    mID = nID;
    mNumber = number;
    mText = text;
    // copy() gives the control its own deep copy of the image.
    mPicture = picture.copy();
    update();
}

void TOperateWnd::OnDraw(QPainter &p, const QRect &area)
{
    mPictureRect = QRect();
    if (mNumber > 0) {
        const int m = 7, cx = CharWidth(), cy = CharHeight();
        p.setFont(font());
        p.setPen(Qt::black);
        const QByteArray label = QByteArray::number(mNumber) + '.';
        DrawCells(p, area.left() + m, area.top() + m, label, cx, cy);
        const int textLeft = area.left() + static_cast<int>(label.size()) * cx + m;
        const int textRight = area.left() + area.width() - m;
        mTextRect = QRect(QPoint(textLeft, area.top()), QPoint(textRight - 1, area.bottom()));
        // L is the line pitch (margin plus character height); w is the cells per line, one fewer
        // than fit. Example: a 400 px text rect with cx 8 gives 49.
        const int L = m + cy, w = mTextRect.width() / cx - 1;
        const int bottom = mTextRect.top() + mTextRect.height();
        const QList<QByteArray> lines = WrapCells(mText, w);
        int drawn = 0;
        for (const QByteArray &line : lines) {
            const int y = mTextRect.top() + m + drawn * L;
            // Lines stop at the first one that would reach bottom; the rest are not drawn.
            if (y + L >= bottom)
                break;
            DrawCells(p, mTextRect.left(), y, line, cx, cy);
            ++drawn;
        }
        const int y0 = mTextRect.top() + m + drawn * L;
        // The picture needs every line drawn and at least 4 * m = 28 px left below the text.
        if (!mPicture.isNull() && drawn == lines.size() && y0 + 4 * m <= bottom) {
            const QRect frame(QPoint(mTextRect.left() + 2 * m, y0),
                              QPoint(textRight - 1 - 2 * m, bottom - 1 - 2 * m));
            if (frame.width() > 0 && frame.height() > 0) {
                QRect pic = frame;
                // A side smaller than the frame keeps its size: centred horizontally, and placed
                // one third of the spare height down. Example: frame 300 high and image 120 gives
                // a top offset of 60. A larger side is scaled to the frame by drawImage.
                if (mPicture.width() < frame.width()) {
                    pic.setLeft(frame.left() + (frame.width() - mPicture.width()) / 2);
                    pic.setWidth(mPicture.width());
                }
                if (mPicture.height() < frame.height()) {
                    pic.setTop(frame.top() + (frame.height() - mPicture.height()) / 3);
                    pic.setHeight(mPicture.height());
                }
                p.drawImage(pic, mPicture);
                p.setPen(palette().color(QPalette::Dark));
                p.setBrush(Qt::NoBrush);
                p.drawRect(frame.adjusted(-1, -1, 0, 0));
                mPictureRect = pic;
            }
        }
    }
    TQNWnd::OnDraw(p, area);
}

Qt::CursorShape TOperateWnd::OnMouseMove(int x, int y, Qt::CursorShape cursor)
{
    // Every move over the control reports the text rect with 0 and keeps the cursor it was given.
    emit QNMouseMove(0, mTextRect, x, y);
    return cursor;
}

} // namespace exam
