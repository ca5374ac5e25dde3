#pragma once
// One operation question: its number, its text and its picture. It takes no answer.
#include "Qnwnd.h"

#include <QImage>

namespace exam
{

class TOperateWnd : public TQNWnd
{
    Q_OBJECT
public:
    explicit TOperateWnd(QWidget *parent = nullptr) : TQNWnd(parent) {}

    void AddSubject(int nID, int number, const QByteArray &text, const QImage &picture);
    QRect TextRect() const { return mTextRect; }
    // What the control shows: its number (nothing is drawn below 1), text and picture.
    int Number() const { return mNumber; }
    QByteArray Text() const { return mText; }
    QImage Picture() const { return mPicture; }
    // Where the last paint put the picture (empty when it was not drawn).
    QRect PictureRect() const { return mPictureRect; }

protected:
    void OnDraw(QPainter &p, const QRect &content) override;
    Qt::CursorShape OnMouseMove(int x, int y, Qt::CursorShape cursor) override;

private:
    int mID = 0, mNumber = 0;
    QByteArray mText;
    QImage mPicture;
    QRect mTextRect, mPictureRect;
};

} // namespace exam
