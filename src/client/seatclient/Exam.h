#pragma once
// The exam bar: downloads the paper, starts the exam, lists the questions, keeps the time,
// opens the student folder and hands the sheet in. The exam itself (paper, clock, sheet)
// lives in the login window's exam run, so a sheet outlives the bar.
#include "Examrun.h"
#include "Reply.h"
#include "Skindlg.h"
#include "Tip.h"

#include <QPointer>
#include <QTimer>

class QFrame;
class QLabel;
class QMessageBox;
class QMovie;
class QPushButton;

namespace exam
{

class TMainDlg;
class TVXMenu;

class TExamDlg : public TSkinDlg
{
    Q_OBJECT
public:
    explicit TExamDlg(TMainDlg *main);
    ~TExamDlg() override;

    // The paper arrived (51).
    void PaperArrived(const QByteArray &paper);
    // The console forces the hand-in (54).
    void ForceHandIn();
    bool Downloading() const { return OverTimeTimer.isActive(); }
    // Closes without asking the login window to reset (the caller does what follows).
    void CloseQuietly();

    TReplyDlg *ReplyDlg() const { return FReply; }
    TTipDlg *TipDlg() const { return FTip; }
    qint32 CurrentGUID() const { return FCurrent; }

    void OnStart();
    void OnTakeup();
    void ShowQuestion(qint32 guid);
    void ShowNext(bool forward);
    // exact: a typing test's clock is read too (which pauses it until the next key).
    void StoreAnswers(qint32 guid, bool exact = true);
    // The exam on disk as it is now, with the answers on screen.
    void KeepExam(bool exact);
    // The exam runs (started, or taken up again after a restart): menu, clock, buttons;
    // `current` is shown when it is a question.
    void ShowRunning(qint32 current = 0);
    // The login window tells how a hand-in ended (TExamRun::THandInResult).
    void HandInDone(int result);

protected:
    void closeEvent(QCloseEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void contextMenuEvent(QContextMenuEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void showTip(int index);
    void onDownloadTimeOut();
    void onExamTick();
    void handIn(bool forced);
    void startLoaded(const std::shared_ptr<TExamRun::TPaperLoad> &load);

    TMainDlg *FMain;
    QPointer<TReplyDlg> FReply;
    QPointer<TTipDlg> FTip;
    QPointer<QMessageBox> FAbout;
    QMovie *FMovie = nullptr;
    qint32 FCurrent = 0;
    bool FClosing = false;
    bool FForcePending = false; // a forced hand-in waits for the start
    bool FTimeUpHandIn = false; // the running hand-in came from the clock
    bool FSnapping = false;

    QFrame *DownLoadPanel = nullptr;
    QLabel *DownLoadAnimate = nullptr;
    QLabel *TimeLabel = nullptr;
    QPushButton *StartBtn = nullptr, *TakeupBtn = nullptr, *DirBtn = nullptr, *FlatButton5 = nullptr,
                *FlatButton1 = nullptr;
    TVXMenu *QNMenu = nullptr;
    QTimer DownLoadSubject, OverTimeTimer, ExamTimer;
};

} // namespace exam
