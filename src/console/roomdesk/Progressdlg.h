#pragma once
// TProgressDlg: the progress of a long run of the console (deleting, importing, copying)
// with "取消". Each report lets pending events run, so the dialog repaints, the session
// answers its clients and "取消" works during the run; the run asks Cancelled() before
// its next step.
#include "Messages.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace exam
{

class TProgressDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TProgressDlg(QWidget *parent = nullptr, const QString &caption = QStringLiteral("正在删除..."),
                          const QString &label = QStringLiteral("正在删除..."));
    void SetLabel(const QString &text);
    void SetCancelEnabled(bool enabled);
    // Shows (maximum, position) with the position clamped; lets pending events run.
    // Returns false once the teacher has cancelled.
    bool SetProgress(qint64 maximum, qint64 position);
    bool Cancelled() const { return FCancelled; }
    // The end of a run: when the box is up, it shows where the run ended for `waitMs`
    // milliseconds and closes.
    void Finish(int waitMs);
    // Lets events run for `ms` milliseconds (the short waits of the runs).
    static void Wait(int ms);

protected:
    void reject() override;

private:
    QLabel *FLabel;
    QProgressBar *FBar;
    QPushButton *FCancel;
    bool FCancelled = false;
};

// The reports of a run that shows a progress box: the box finishes (Finish(waitMs))
// before a message comes up, so no finished box with its "取消" stays behind the message.
class TProgressSink : public TPrompter
{
public:
    TProgressSink(TProgressDlg &box, TPrompter &next, int waitMs) : FBox(box), FNext(next), FWait(waitMs)
    {
    }
    void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) override
    {
        FBox.Finish(FWait);
        FNext.Show(parent, text, caption, icon);
    }
    TButton Ask(QWidget *parent, const QString &text, const QString &caption, TButton defaultButton) override
    {
        FBox.Finish(FWait);
        return FNext.Ask(parent, text, caption, defaultButton);
    }

private:
    TProgressDlg &FBox;
    TPrompter &FNext;
    int FWait;
};

} // namespace exam
