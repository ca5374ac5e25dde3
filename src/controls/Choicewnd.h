#pragma once
// One choice question: the stem, up to four options A to D, and the one-letter answer taken by a click
// on an option or by the keys A to D.
#include "Qnwnd.h"

namespace exam
{

class TChoiceWnd : public TQNWnd
{
    Q_OBJECT
public:
    explicit TChoiceWnd(QWidget *parent = nullptr);

    QColor OptionTextColor = Qt::black;
    QColor OptionTextSelColor = Qt::red;

    // Texts are GBK; an empty option does not exist.
    void AddSuject(int nID, int number, const QByteArray &stem, const QByteArray &a, const QByteArray &b,
                   const QByteArray &c, const QByteArray &d, const QByteArray &answer);
    void GetResult(int &nID, QByteArray &answer) const;
    QRect OptionRect(int i) const { return i >= 0 && i < 4 ? mOptionRect[i] : QRect(); }
    // What the control shows: its number (nothing is drawn below 1), stem, options A to D.
    int Number() const { return mNumber; }
    QByteArray Stem() const { return mStem; }
    QByteArray Option(int i) const { return i >= 0 && i < 4 ? mOption[i] : QByteArray(); }

protected:
    void OnChoice(char letter) override;
    void OnDraw(QPainter &p, const QRect &content) override;
    void OnLButtonDown(int x, int y) override;
    Qt::CursorShape OnMouseMove(int x, int y, Qt::CursorShape cursor) override;

private:
    int mID = 0, mNumber = 0;
    QByteArray mStem, mOption[4], mAnswer;
    QRect mOptionRect[4];
};

} // namespace exam
