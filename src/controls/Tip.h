#pragma once
// The small stay-on-top tip window that the exam window shows at the moments of the exam.
#include "Skindlg.h"

#include <QTimer>

class QFrame;
class QPushButton;

namespace exam
{

class TTipDlg : public TSkinDlg
{
    Q_OBJECT
public:
    enum TTipIndex {
        IsTakeup = 0, // "你确实要交卷吗？" with Yes and No; does not close by itself
        Over = 1,
        Save = 2,
        Takeup = 3,
        Start = 4,
        Force = 5,
    };
    enum { ResultYes = 6 }; // "是(&Y)" of the hand-in question
    TTipDlg(QWidget *owner, int index, QWidget *examWindow = nullptr);

    int Index() const { return mIndex; }
    QFrame *Panel(int index) const { return index >= 0 && index < 6 ? mPanels[index] : nullptr; }
    QPushButton *YesBtn = nullptr, *NoBtn = nullptr;
    QTimer Timer1;

public slots:
    void TimerExpired(); // the 10-second timer: closes the tip

protected:
    void SkinChanged() override;

private:
    int mIndex;
    QFrame *mPanels[6] = {};
};

} // namespace exam
