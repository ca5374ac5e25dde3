#pragma once
// A borderless window of the client that paints its own skinned frame: the skin background, the close
// box and the caption; it can be dragged by the painted title band.
#include <QDialog>

namespace exam
{

class TSkinDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TSkinDlg(QWidget *owner, QSize clientSize);

    void SetCloseVisible(bool visible);
    bool CloseVisible() const { return mCloseVisible; }
    // Place of the 16 x 16 close box.
    void SetClosePos(QPoint pos) { mClosePos = pos; }
    QRect CloseRect() const { return QRect(mClosePos, QSize(16, 16)); }
    // True for a point of the 29-pixel title band that is not on the visible close box.
    bool IsCaption(QPoint pos) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    virtual void SkinChanged();

private:
    QPoint mClosePos;
    bool mCloseVisible = true;
    bool mDragging = false;
    QPoint mDragOffset;
};

} // namespace exam
