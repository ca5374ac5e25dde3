#pragma once
// The exam's session on the student's PC, without widgets: discovery of the console, the
// connection and its replies, the login, download and hand-in time-outs, the exam run with
// its kept sheet, and the exam kept on disk while it runs so that a restarted client takes
// it up again. The login window and the exam bar only show what it says and ask the
// student what it needs to know.
#include "Examrun.h"
#include "Messages.h"
#include "Pending.h"
#include "Receipts.h"
#include "Resume.h"
#include "Serverdata.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace exam
{

class TClientData;
class TClientSimpleUdp;
class TDiscovery;
class TTCPClient;

class TSeatSession : public QObject
{
    Q_OBJECT
public:
    // The exam is written to disk at least this often while it runs.
    static constexpr int kKeepMs = 10000;
    // A hand-in that packs the student folder on a worker thread (HandInDone follows).
    enum { HandInBuilding = 100 };

    // dataFolder: where the kept sheet and the kept exam lie (empty: the program's data folder).
    explicit TSeatSession(const QString &dataFolder = QString(), QObject *parent = nullptr);
    ~TSeatSession() override;

    TExamRun &Run() { return FRun; }
    TPendingStore &Store() { return FStore; }
    TResumeStore &Kept() { return FResume; }
    TReceiptStore &Receipts() { return FReceipts; }
    // The receipt of the last sheet the console confirmed (empty code: none yet).
    const TReceipt &LastReceipt() const { return FLastReceipt; }
    TDiscovery *Discovery() const { return FDiscovery; }
    TTCPClient *Client() const { return FClient; }
    TClientData *Data() const { return FData; }
    QByteArray Machine() const { return FMachine; }
    bool TicketMode() const;
    QString StudentFolder() const { return FStudentFolder; }
    // Counts the resets, so that a question asked before one can tell that it is moot.
    quint64 Resets() const { return FResets; }

    QTimer LogonTimer, TimeOutTimer, TakeupTimeOutTimer;

    // Login and registration: the record goes out with the machine name; the 30 s time-out runs.
    void SendLogin(STUDENT_RECORD record);
    void SendRegister(STUDENT_RECORD record);
    // "错误(&N)": 16 with the seat, then the console is looked for again after 200 ms.
    void RejectIdentity();
    // "正确(&Y)": a new exam for the identity of reply 12.
    void ConfirmIdentity();
    // Whether an exam bar belongs to the session (replies 51 and 54 go to it).
    bool ExamOpen() const { return FExamOpen; }

    // The paper request (51) and its end.
    void RequestPaper();
    bool AwaitingPaper() const { return FAwaitingPaper; }
    void DownloadTimedOut();

    // The exam started on the bar: it is kept on disk from now on.
    void ExamStarted(qint32 current = 0);
    // Writes the exam as it is (the bar stored the answers on screen first); false when
    // nothing is running or the writing failed.
    bool KeepExam(qint32 current);
    // Whether the last writing is KeepMs or longer ago.
    bool KeepDue() const;
    int KeepMs = kKeepMs;
    // The question that was on screen when the exam was taken up again (0: none).
    qint32 ResumedQuestion() const { return FResumedQuestion; }

    // The hand-in: the window's questions to the student, then the result through
    // HandInDone (at once, or after the worker packed the folder).
    TExamRun::THandInUi Ui;
    TPrompter *Messages = nullptr; // the packer's messages
    int HandIn(bool forced);
    // After the hand-in time-out: Yes sends the kept sheet again (false when there is none
    // any more); No gives the sheet up.
    bool RetryHandIn();
    void GiveUpSheet();

    // The login window closes: back to the hidden, probing state.
    void Reset();
    // The session ends (SIGTERM, SIGHUP): the exam stays on disk, the program ends.
    void EndSession();
    bool Ending() const { return FEnding; }

signals:
    void NoExamRunning();
    void SettingsTaken();
    // LogonTimer: the login panel of the mode, or hidden during an exam.
    void ShowLogin();
    void HideForExam();
    void ConnectionLost();
    void LoginOk();
    void LoginRefused(int reply, qint32 seat);
    void LogonTimedOut();
    void RegisterOk();
    void RegisterExists(qint32 seat);
    void PaperArrived(const QByteArray &paper);
    // The download ended without a paper: the bar goes, the login window says why.
    void DownloadFailed(const QString &text);
    void NoPaper(const QString &text);
    void ForceHandIn();
    void HandInDone(int result);
    void HandInConfirmed();
    void HandInTimedOut();
    // A kept exam was taken up: the bar shows it running.
    void ExamResumed();
    // The bar stores the answers on screen (the session is about to keep the exam).
    void StoreAnswersNow();
    void ResetDone();
    void Quit();

private:
    void NewTransport();
    void OnConsoleAnswered(const QString &address);
    void OnLogonTimer();
    void OnConnected();
    void OnPaper(const QByteArray &paper);
    void OnNoPaper(const QByteArray &body);
    // Ends the paper request for the console's reply (named as the log says it); false, with
    // the reply logged as ignored, when no request is outstanding.
    bool TakePaperReply(const char *reply);
    void OnHandInOk();
    void SendRelogin();
    bool SendSheet(const QByteArray &sheet);
    void HandInBuilt(const std::shared_ptr<TExamRun::TSheetBuild> &build);
    void Finished(int result);
    void TakeUpKept();

    TExamRun FRun;
    TPendingStore FStore;
    TResumeStore FResume;
    TReceiptStore FReceipts;
    TReceipt FLastReceipt;
    QString FSentCode; // the receipt code of the sheet last sent
    qint32 FSentSeat = 0;
    TDiscovery *FDiscovery = nullptr;
    TClientSimpleUdp *FUdp = nullptr;
    TTCPClient *FClient = nullptr;
    TClientData *FData = nullptr;
    QByteArray FMachine;
    QString FStudentFolder;
    QString FExamConsole;                  // the console the running exam came from
    QString FPendingConsole;               // a sheet found at start goes only to this console
    std::optional<TResumeState> FKeptExam; // an exam found at start, taken up with its console
    QElapsedTimer FSinceKeep;
    qint32 FResumedQuestion = 0;
    quint64 FResets = 0;
    bool FExamOpen = false;
    bool FAwaitingPaper = false;
    bool FEnding = false;
};

} // namespace exam
