#pragma once
// One exam on the student's PC without widgets: the downloaded paper, Start, the questions
// in paper order, the exam clock (on an injectable clock), the answer sheet and the
// hand-in with its questions to the student, the kept sheet for a retry, and its durable
// copy until the console confirms it. The login window owns it, so a sheet waiting for
// the console's confirmation outlives the exam bar.
#include "Messages.h"
#include "Studentfolder.h"
#include "Subjects.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace exam
{

class TPrompter;
class TPendingStore;
class TOperate;
struct TResumeState;

// Times of the exam bar.
constexpr int kDownloadDelayMs = 300;     // paper request after the bar appears
constexpr int kDownloadTimeOutMs = 60000; // no paper: the download failed
constexpr int kHandInTimeOutMs = 100000;  // no confirmation: ask to retry
constexpr int kExamTickMs = 1000;         // the exam clock
constexpr int kLogonTimeOutMs = 30000;    // no reply to a login or registration
constexpr int kForcedStartWaitMs = 2000;  // a forced hand-in before Start: start, wait, hand in
constexpr int kRedMinutes = 5;

// The menu image of a question: unvisited (choice 0, fill-in 2, typing 4, operation 6) or visited (+1).
int QuestionImage(int kind, bool visited);

// What a paper that arrived holds, read without releasing anything.
struct TPaperCheck {
    bool CutShort = false;  // the header, a question record or a file entry promises more bytes
                            // than arrived, or a record's length lies about where the next begins
    int FilesOverLimit = 0; // entries of the files past the 64 MiB the release takes
};
// A paper of another version counts as whole here: Start refuses it with its own message.
TPaperCheck CheckPaper(const QByteArray &paper);
QString PaperCutShortText(); // "收到的试卷不完整，\r\n下载试题失败，请重新登录！"
QString FilesOverLimitText(int dropped);

// The identity the console sent back at login; it goes into the sheet's header.
struct TIdentity {
    qint32 Seat = 0;
    QByteArray Name, Class, Grade, School;
    QByteArray AllowID; // ticket logins only
};

// What one hand-in does first.
enum class THandInStep {
    AskGiveUp, // in the exam, console lost: "与管理机连接失败…" (Yes gives up, answers lost)
    Build,     // in the exam: build the sheet, then send it
    Resend,    // a sheet was built before: send it again
    Nothing,   // nothing to send
};
THandInStep DecideHandIn(bool examInProgress, bool consoleFound, bool haveKeptSheet);
// The two "考试系统" questions come only for a packer error of a hand-in the student asked for.
bool AskAboutPackError(int errorCode, bool forced);
// The student folder is deleted after the hand-in only when everything in it is in the sheet
// and the sheet is safe on disk.
bool DeleteFolderAfterBuild(int errorCode, bool pendingWritten);

class TExamRun
{
public:
    using TClock = std::function<qint64()>; // milliseconds, monotonic

    explicit TExamRun(TClock clock = {});
    ~TExamRun();

    // A new exam bar: a new identity and folder; paper, questions and clock start empty.
    // A sheet waiting for confirmation stays.
    void NewExam(const TIdentity &identity, const QString &studentFolder, bool ticketLogin);
    const TIdentity &Identity() const { return FIdentity; }
    QString StudentFolder() const { return FFolder; }

    // Download.
    void PaperArrived(const QByteArray &paper) { FPaper = paper; }
    bool HasPaper() const { return !FPaper.isEmpty(); }

    // Start: the version is checked before anything changes, so a refused start leaves
    // the bar as it was. Then ExamInProgress, the exam time, the questions (typing
    // clocks at LimitSecs x 1000), the files released into the student folder.
    enum TStartResult { srNoPaper, srVersion, srStarted };
    TStartResult Start(TPrompter *sink = nullptr);

    // Start in steps, so that the window reads the paper and releases its files on a worker
    // thread: BeginStart checks (nothing changes when refused), LoadPaper runs on any thread
    // and touches only the load, FinishStart takes the questions and starts the clock. A load
    // that finishes after the exam changed (a reset, a new exam bar) is dropped.
    struct TPaperLoad {
        std::shared_ptr<TSubjects> Model;
        QByteArray Paper;
        TCollectingPrompter Messages; // the release's messages, shown afterwards in order
        bool Failed = false;
        QByteArray Digest; // SHA-1 of the paper, its identity in the kept state
        quint64 Generation = 0;
        qint64 CheckingNs = 0; // the paper's digest and its check before the load
        TLoadResult Loaded;    // what the load met, with the parts of the release's time
    };
    TStartResult BeginStart();
    std::shared_ptr<TPaperLoad> PrepareLoad();
    static void LoadPaper(TPaperLoad &load);
    TStartResult FinishStart(const std::shared_ptr<TPaperLoad> &load);
    bool Starting() const { return FStarting; }
    static QString VersionText(); // "试卷的版本与本程序不匹配，请与教师联系！"

    // The questions in paper order (choice, fill-in, typing test, operation).
    const QList<TSubject *> &Questions() const { return FOrder; }
    TSubject *Find(qint32 guid) const;
    TSubject *Prior(const TSubject *q) const;
    TSubject *Next(const TSubject *q) const;
    TSubjects *Paper() const { return FPaperModel.get(); }
    // An operation question about to be shown: its picture goes into the bitmap and the
    // picture is emptied, so the sheet carries the displayed bitmap back.
    static void PreparePicture(TOperate *q);

    // The exam clock.
    struct TTick {
        bool Updated = false; // nothing happened (paused or stopped)
        QString Text;         // empty: leave the label
        bool Red = false;
        bool SaveTip = false;
        bool TimeUp = false; // the clock stopped: hand in
    };
    TTick Tick();
    void StartClock();
    void StopClock() { FClockRunning = false; }
    bool ClockRunning() const { return FClockRunning; }
    bool Paused() const { return FPaused; }
    qint64 Remaining() const { return FRemaining; }
    static QString TimeText(qint64 minutes, qint64 seconds);
    // A question of this kind is shown: a typing test with its own clock pauses the exam
    // clock; another kind after the pause restarts it without counting the pause.
    void QuestionShown(int kind);

    bool ExamInProgress() const { return FExamInProgress; }
    bool TicketLogin() const { return FTicketLogin; }

    // The answer sheet of the questions as they are now (answers stored by the window).
    struct TSheet {
        QByteArray Bytes;
        int ErrorCode = 0;
        // Where the build spent its time: listing the folder, writing the questions,
        // reading the files into the sheet.
        qint64 ListingNs = 0;
        qint64 QuestionsNs = 0;
        qint64 ReadingNs = 0;
    };
    TSheet BuildAnswerSheet(bool forced, TPrompter *sink = nullptr);

    // The window's side of a hand-in: its questions to the student and the sending.
    struct THandInUi {
        std::function<bool()> AskGiveUp;        // Yes: give up (answers lost)
        std::function<bool()> ConfirmPackError; // true: hand in all the same
        std::function<bool(const QByteArray &)> Send;
        // A notice for the pupil, told after the sheet went out (the sheet could not be
        // kept on this PC's disk).
        std::function<void(const QString &)> Tell;
    };
    enum THandInResult { hrRefused, hrGaveUp, hrSent, hrNothing };
    // One hand-in; the sheet goes to the console at `console` and is kept on disk in
    // `store` (when given) until confirmed.
    THandInResult HandIn(bool forced, bool consoleFound, const THandInUi &ui, const QString &console,
                         TPendingStore *store, TPrompter *sink = nullptr);

    // The sheet built in steps, so that packing the student folder (up to 64 MiB) runs on a
    // worker thread: PrepareBuild writes the identity into the header, BuildSheet runs on
    // any thread and touches only the build (the questions must not change meanwhile:
    // Building() is set), CommitBuild takes the student's answer to a packer error.
    struct TSheetBuild {
        std::shared_ptr<TSubjects> Model;
        bool Forced = false;
        TCollectingPrompter Messages; // the packer's messages, shown afterwards in order
        TSheet Sheet;
        quint64 Generation = 0;
    };
    std::shared_ptr<TSheetBuild> PrepareBuild(bool forced);
    static void BuildSheet(TSheetBuild &build);
    bool Building() const { return FBuilding; }
    // Whether the exam is still the one the build was made for (no reset meanwhile).
    bool IsCurrent(const TSheetBuild &build) const
    {
        return build.Generation == FGeneration && FExamInProgress;
    }
    // The worker is done: the questions may change again (and another hand-in may start).
    void BuildFinished(const TSheetBuild &build)
    {
        if (build.Generation == FGeneration)
            FBuilding = false;
    }
    // go: the student chose to hand in despite a packer error (true when none was asked).
    // Keeps the sheet on disk, sends it through ui.Send, and then lets the student folder
    // go in the background (FolderRemoval); hrNothing when the exam changed while it was
    // built.
    THandInResult CommitBuild(const std::shared_ptr<TSheetBuild> &build, bool go, const THandInUi &ui,
                              const QString &console, TPendingStore *store);

    // The running exam as it is now, for the durable copy (nothing while the sheet is built
    // or the paper read); the caller fills in the console and the question on screen.
    std::optional<TResumeState> Snapshot();
    // Takes up a kept exam: questions with their answers, typing progress and time left; the
    // student folder is left as it is. False when the kept questions cannot be read.
    bool Resume(const TResumeState &state);
    // Whether the last built sheet lies safely on disk.
    bool PendingWritten() const { return FPendingWritten; }

    // The sheet sent and not yet confirmed (counts as in the exam for discovery and reconnection).
    bool AwaitingConfirmation() const { return !FKept.isEmpty(); }
    const QByteArray &KeptSheet() const { return FKept; }
    // A sheet found on disk after a restart.
    void AdoptPending(const QByteArray &sheet) { FKept = sheet; }
    // 53: the sheet is stored; the durable copy and the student folder go.
    void Confirmed(TPendingStore *store);
    // The student gave up (or the exam bar went without a hand-in): nothing is kept.
    void Discard(TPendingStore *store);

    // The background removal of the student folder after a hand-in (Wait blocks until done).
    TFolderRemoval &FolderRemoval() { return FRemoval; }

    // Whether the login window treats the PC as in the exam (hidden, reconnect with 18).
    bool InExam() const { return FExamInProgress || FStarting || AwaitingConfirmation(); }

private:
    qint64 Now() const;
    void ClearQuestions();
    // The loaded model's questions in display order, numbered; typing clocks full when fresh.
    void TakeQuestions(bool freshClocks);

    TClock FClock;
    TIdentity FIdentity;
    QString FFolder;
    bool FTicketLogin = false;
    QByteArray FPaper;
    std::shared_ptr<TSubjects> FPaperModel;
    bool FStarting = false;
    bool FBuilding = false;
    QList<TSubject *> FOrder;
    bool FExamInProgress = false;
    qint64 FRemaining = 0;
    qint64 FLastTick = 0;
    bool FClockRunning = false;
    bool FPaused = false;
    QByteArray FKept;
    QByteArray FPaperDigest;
    bool FPendingWritten = false;
    bool FKeepFolder = false; // files of the folder are not in the kept sheet
    quint64 FGeneration = 0;  // changes whenever the exam changes under a running question
    TFolderRemoval FRemoval;
};

} // namespace exam
