/*
 * Runs one exam on the student client, from the downloaded paper to the handed-in sheet, with the
 * checks and decisions it needs kept as free functions. A start goes BeginStart, PrepareLoad,
 * LoadPaper, FinishStart, and a hand-in goes PrepareBuild, BuildSheet, BuildFinished, CommitBuild.
 * The middle steps take their state from a TPaperLoad or TSheetBuild, and FGeneration lets the
 * last step drop a result overtaken meanwhile; NewExam, PrepareLoad, Resume, CommitBuild,
 * Confirmed and Discard bump it. FOrder holds raw pointers into FPaperModel, so the two are
 * cleared and rebuilt together. The exam clock counts milliseconds from an injectable clock, and a
 * committed sheet stays in FKept until Confirmed or Discard.
 */
#include "Examrun.h"

#include "Clientdebug.h"
#include "Enumfile.h"
#include "Examerror.h"
#include "Pending.h"
#include "Resume.h"
#include "Subject.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QtEndian>

namespace exam
{

namespace
{

constexpr int kVersionOffset = 4;
constexpr int kTagOffset = 0;

// Reads a little-endian 32-bit word with no bounds check; callers here test the paper against
// kPaperHeaderSize before reading.
quint32 HeaderWord(const QByteArray &paper, int offset)
{
    return qFromLittleEndian<quint32>(paper.constData() + offset);
}

// The release's own limits (a pack holds no more).
constexpr int kReleaseEntryLimit = 20000;

// Walks the attached-file area from `pos` to the end of the paper the way the release
// does: dir length, dir, name length, name, attributes, size, content.
void CheckFileArea(const QByteArray &paper, qint64 pos, TPaperCheck &check)
{
    const qint64 length = paper.size();
    qint64 released = 0;
    int entries = 0;
    // over latches: once the entry count passes kReleaseEntryLimit or the running total passes
    // kPackLimit, the entry that crossed and every later one count. Example with a limit of 100:
    // sizes 60, 50, 1 give totals 60, 110, 111 and FilesOverLimit 2.
    bool over = false;
    const auto word = [&](qint64 at) { return qFromLittleEndian<quint32>(paper.constData() + at); };
    // The walk runs to the end of the paper, not to the header's file end; a length that overruns
    // what is left sets CutShort and stops, keeping the count made so far.
    while (pos < length) {
        for (int text = 0; text < 2; ++text) { // dir, then name
            if (length - pos < 4) {
                check.CutShort = true;
                return;
            }
            // Read signed, so a length with the top bit set is refused as negative; the test
            // compares n with what is left after the length word.
            const qint64 n = qint32(word(pos));
            if (n < 0 || length - pos - 4 < n) {
                check.CutShort = true;
                return;
            }
            pos += 4 + n;
        }
        if (length - pos < 8) {
            check.CutShort = true;
            return;
        }
        // Of the eight bytes, the first word (attributes) is skipped and the second is the content
        // size, read unsigned.
        const qint64 size = word(pos + 4);
        pos += 8;
        if (size > length - pos) {
            check.CutShort = true;
            return;
        }
        released += size;
        if (++entries > kReleaseEntryLimit || released > kPackLimit)
            over = true;
        if (over)
            ++check.FilesOverLimit;
        pos += size;
    }
}

} // namespace

// Tells whether a received paper is cut short and how many attached files the release would leave
// out; a paper of another version or tag comes back with neither set.
TPaperCheck CheckPaper(const QByteArray &paper)
{
    TPaperCheck check;
    if (paper.size() < kPaperHeaderSize) {
        check.CutShort = true;
        return check;
    }
    if (HeaderWord(paper, kVersionOffset) != kPaperVersion || HeaderWord(paper, kTagOffset) != kPaperTag)
        return check; // another version: Start says so
    // Each end is a header word plus the next, summed in 64 bits so two large words cannot wrap
    // past the size test.
    const qint64 subjectEnd = qint64(HeaderWord(paper, 8)) + HeaderWord(paper, 12);
    const qint64 fileOffset = HeaderWord(paper, 16);
    const qint64 fileEnd = fileOffset + HeaderWord(paper, 20);
    if (subjectEnd > paper.size() || fileEnd > paper.size()) {
        check.CutShort = true;
        return check;
    }
    // The questions as the exam reads them; every record must end where the next begins,
    // and the last where the header says the questions end.
    TSubjects model;
    try {
        const TLoadResult r = model.Load(paper);
        // Each record's Save(nullptr) result is added as its length after the header; the total
        // must match the header's question end, an end below the header counting as the header
        // size. Example: no questions and an end of 0 give used equal to kPaperHeaderSize, which
        // passes.
        qint64 used = kPaperHeaderSize;
        for (const quint8 kind : kDisplayOrder)
            for (TSubject *q = model.First(kind); q; q = q->Next)
                used += q->Save(nullptr);
        if (r.Truncated || used != std::max<qint64>(subjectEnd, kPaperHeaderSize))
            check.CutShort = true;
    } catch (const TExamError &) {
        check.CutShort = true;
    } catch (const std::bad_alloc &) {
        check.CutShort = true;
    }
    if (!check.CutShort)
        CheckFileArea(paper, std::min<qint64>(fileOffset, paper.size()), check);
    return check;
}

QString PaperCutShortText()
{
    return QStringLiteral("收到的试卷不完整，\r\n下载试题失败，请重新登录！");
}

QString FilesOverLimitText(int dropped)
{
    return QStringLiteral("试卷所带的文件超过64M，%1个文件没有放入考生文件夹，\r\n请与监考老师联系！")
        .arg(dropped);
}

// Two images per kind in display order, unvisited then visited: display index 2 gives 4, or 5 once
// visited; a kind outside the display order gives -1.
int QuestionImage(int kind, bool visited)
{
    const int index = DisplayIndex(kind);
    return index < 0 ? -1 : index * 2 + (visited ? 1 : 0);
}

// Once the exam is over, consoleFound is not consulted: a kept sheet is sent again, otherwise
// nothing happens.
THandInStep DecideHandIn(bool examInProgress, bool consoleFound, bool haveKeptSheet)
{
    if (examInProgress && !consoleFound)
        return THandInStep::AskGiveUp;
    if (examInProgress)
        return THandInStep::Build;
    return haveKeptSheet ? THandInStep::Resend : THandInStep::Nothing;
}

// A pack error is put to the student only when the hand-in was not forced.
bool AskAboutPackError(int errorCode, bool forced)
{
    return errorCode != TEnumFile::NoError && !forced;
}

// The folder goes only when the pack was clean and the pending copy was written.
bool DeleteFolderAfterBuild(int errorCode, bool pendingWritten)
{
    return errorCode == TEnumFile::NoError && pendingWritten;
}

// Without a clock, one counts milliseconds from a timer started here; the shared_ptr keeps the
// timer alive in every copy of the lambda.
TExamRun::TExamRun(TClock clock) : FClock(std::move(clock))
{
    if (!FClock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        FClock = [timer] { return timer->elapsed(); };
    }
}

TExamRun::~TExamRun() = default;

qint64 TExamRun::Now() const
{
    return FClock();
}

void TExamRun::ClearQuestions()
{
    // FOrder points into the model, so it is emptied before the model is released.
    FOrder.clear();
    FPaperModel.reset();
}

void TExamRun::NewExam(const TIdentity &identity, const QString &studentFolder, bool ticketLogin)
{
    // The bump makes FinishStart and CommitBuild drop a load or build begun for the previous exam;
    // FKept and FKeepFolder are left alone, so a sheet still awaiting the console can be sent
    // again.
    ++FGeneration;
    FIdentity = identity;
    FFolder = studentFolder;
    FTicketLogin = ticketLogin;
    FPaper.clear();
    ClearQuestions();
    FExamInProgress = false;
    FClockRunning = false;
    FPaused = false;
    FStarting = false;
    FBuilding = false;
    FRemaining = 0;
}

QString TExamRun::VersionText()
{
    return QStringLiteral("试卷的版本与本程序不匹配，请与教师联系！");
}

// Runs the four start steps in a row; messages raised during the load wait in the TPaperLoad and
// reach sink only after it ends.
TExamRun::TStartResult TExamRun::Start(TPrompter *sink)
{
    const TStartResult begun = BeginStart();
    if (begun != srStarted)
        return begun;
    const auto load = PrepareLoad();
    LoadPaper(*load);
    if (sink)
        for (const auto &m : load->Messages.messages)
            sink->Show(m.text, m.caption, m.icon);
    return FinishStart(load);
}

TExamRun::TStartResult TExamRun::BeginStart()
{
    // FStarting refuses a second start while one lies between PrepareLoad and FinishStart.
    if (FPaper.isEmpty() || FStarting)
        return srNoPaper;
    // Checked before anything changes: a refused start leaves the paper and the bar as they were.
    if (FPaper.size() < kPaperHeaderSize || HeaderWord(FPaper, kVersionOffset) != kPaperVersion ||
        HeaderWord(FPaper, kTagOffset) != kPaperTag) {
        qCWarning(lcClient) << "the paper could not be loaded: its version does not match this program";
        return srVersion;
    }
    return srStarted;
}

std::shared_ptr<TExamRun::TPaperLoad> TExamRun::PrepareLoad()
{
    // The questions are cleared before loading, so nothing points into the old model; FStarting
    // stays set until FinishStart, which also keeps Snapshot away.
    ++FGeneration;
    ClearQuestions();
    FStarting = true;
    auto load = std::make_shared<TPaperLoad>();
    // The model reports into the load's own message list; LoadPaper unhooks it, since the model
    // can outlive this TPaperLoad.
    load->Model = std::make_shared<TSubjects>(nullptr, FFolder, &load->Messages);
    load->Paper = FPaper;
    load->Generation = FGeneration;
    return load;
}

void TExamRun::LoadPaper(TPaperLoad &load)
{
    QElapsedTimer clock;
    clock.start();
    // The digest of the paper as received, kept for Snapshot.
    load.Digest = QCryptographicHash::hash(load.Paper, QCryptographicHash::Sha1);
    // The release stops at 64 MiB of files; the student hears of the files left out.
    if (const TPaperCheck check = CheckPaper(load.Paper); check.FilesOverLimit > 0) {
        qCWarning(lcClient) << "the paper's files pass 64 MiB;" << check.FilesOverLimit
                            << "files were not released";
        load.Messages.Show(FilesOverLimitText(check.FilesOverLimit), QStringLiteral("提示"),
                                  MsgIcon::Warning);
    }
    // CheckingNs covers the digest and the check, not the load.
    load.CheckingNs = clock.nsecsElapsed();
    try {
        load.Loaded = load.Model->Load(load.Paper);
    } catch (const TExamError &e) {
        qCWarning(lcClient).noquote() << "the paper could not be loaded:" << e.Text;
        load.Failed = true;
    } catch (const std::bad_alloc &) {
        qCWarning(lcClient) << "the paper could not be loaded: out of memory";
        load.Failed = true;
    }
    // The bytes are dropped from the load; the run still holds them in FPaper until FinishStart
    // succeeds.
    load.Model->Sink = nullptr;
    load.Paper = QByteArray();
}

TExamRun::TStartResult TExamRun::FinishStart(const std::shared_ptr<TPaperLoad> &load)
{
    // A stale load leaves the run untouched, FStarting included, because the step that bumped the
    // generation has set it itself.
    if (!load || load->Generation != FGeneration)
        return srNoPaper; // the exam changed meanwhile
    FStarting = false;
    // A failed load clears FStarting but keeps FPaper, so Start can be tried again on the same
    // bytes.
    if (load->Failed)
        return srVersion;
    FPaperModel = load->Model;
    FPaperDigest = load->Digest;
    FExamInProgress = true;
    // ExamTime is in minutes: 90 gives 5,400,000 ms.
    FRemaining = qint64(FPaperModel->ExamTime()) * 60000;
    TakeQuestions(true);
    FPaper.clear();
    FPaused = false;
    StartClock();
    return srStarted;
}

void TExamRun::TakeQuestions(bool freshClocks)
{
    FOrder.clear();
    for (const quint8 kind : kDisplayOrder) {
        qint32 number = 0;
        for (TSubject *q = FPaperModel->First(kind); q; q = q->Next) {
            // Numbers restart at each kind: two of the first kind and three of the next give 1, 2,
            // then 1, 2, 3.
            q->Number = ++number; // counted within its kind
            // The model leaves the run-time clock at 0; a test limited by time starts full.
            if (kind == qkTyping && freshClocks) {
                auto *t = static_cast<TTypped *>(q);
                // LimitSecs 600 starts the clock at 600,000 ms; Resume passes false and copies the
                // saved clocks instead.
                t->TypingClock = t->LimitSecs * 1000;
            }
            FOrder.append(q);
        }
    }
}

std::optional<TResumeState> TExamRun::Snapshot()
{
    // No snapshot while FBuilding or FStarting is set: PrepareBuild writes into the model, and a
    // start swaps it.
    if (!FExamInProgress || !FPaperModel || FBuilding || FStarting)
        return std::nullopt;
    TResumeState st;
    st.Identity = FIdentity;
    st.TicketLogin = FTicketLogin;
    st.StudentFolder = FFolder;
    st.PaperTitle = FPaperModel->HeaderText(htTitle);
    st.PaperDigest = FPaperDigest;
    // The questions without the files: those stay in the student folder.
    const QString dir = FPaperModel->StudentDir;
    TPrompter *const sink = FPaperModel->Sink;
    // Both are cleared only around Save, so the questions are written without the folder's files
    // and raise no message, then put back.
    FPaperModel->StudentDir.clear();
    FPaperModel->Sink = nullptr;
    try {
        FPaperModel->Save(st.Questions);
    } catch (const std::bad_alloc &) {
        // Out of memory leaves an empty buffer, which the test below turns into no snapshot.
        st.Questions.clear();
    }
    FPaperModel->StudentDir = dir;
    FPaperModel->Sink = sink;
    if (st.Questions.isEmpty())
        return std::nullopt;
    // The run-time state of each typing question is stored beside the questions, keyed by GUID for
    // Resume.
    for (TSubject *q : FOrder) {
        if (q->Kind != qkTyping)
            continue;
        const auto *t = static_cast<TTypped *>(q);
        st.Typing.append(
            {t->GUID, t->TypingClock, t->CaretCol, t->CaretRow, t->TopRow, t->Finished != 0, t->TypedLines});
    }
    // The time left as of now, so that a kill between two ticks loses no more than a tick.
    st.Remaining = FRemaining;
    // Example: FRemaining 300,000 with the last tick 800 ms ago stores 299,200.
    if (FClockRunning && !FPaused)
        st.Remaining -= Now() - FLastTick;
    st.Stamp = QDateTime::currentDateTimeUtc();
    return st;
}

bool TExamRun::Resume(const TResumeState &state)
{
    // The saved questions are loaded before any member changes, so a failure returns false with
    // the run as it was.
    auto model = std::make_shared<TSubjects>(); // no folder: nothing is released over it
    try {
        const TLoadResult r = model->Load(state.Questions);
        if (r.Truncated)
            return false;
    } catch (const TExamError &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    ++FGeneration;
    FIdentity = state.Identity;
    FFolder = state.StudentFolder;
    FTicketLogin = state.TicketLogin;
    FPaper.clear();
    FPaperModel = model;
    FPaperModel->StudentDir = FFolder;
    FPaperDigest = state.PaperDigest;
    TakeQuestions(false);
    // Saved typing states are matched by GUID; one whose question is gone or of another kind is
    // skipped, and a typing question with no saved state keeps the clock the load left.
    for (const TResumeState::TTyping &k : state.Typing) {
        TSubject *q = Find(k.GUID);
        if (!q || q->Kind != qkTyping)
            continue;
        auto *t = static_cast<TTypped *>(q);
        t->TypingClock = k.TypingClock;
        t->CaretCol = k.CaretCol;
        t->CaretRow = k.CaretRow;
        t->TopRow = k.TopRow;
        t->Finished = k.Finished ? 1 : 0;
        t->TypedLines = k.TypedLines;
    }
    FStarting = false;
    FBuilding = false;
    FExamInProgress = true;
    // The time left is taken as saved, and StartClock measures from now, so time between the
    // snapshot and the resume is not counted.
    FRemaining = state.Remaining;
    FPaused = false;
    StartClock();
    return true;
}

TSubject *TExamRun::Find(qint32 guid) const
{
    // Linear search; the first question with that GUID is returned.
    for (TSubject *q : FOrder)
        if (q->GUID == guid)
            return q;
    return nullptr;
}

TSubject *TExamRun::Prior(const TSubject *q) const
{
    // indexOf gives -1 for a question not in FOrder, so both neighbours are nullptr then, as
    // before the first and after the last.
    const qsizetype i = FOrder.indexOf(const_cast<TSubject *>(q));
    return i > 0 ? FOrder.at(i - 1) : nullptr;
}

TSubject *TExamRun::Next(const TSubject *q) const
{
    const qsizetype i = FOrder.indexOf(const_cast<TSubject *>(q));
    return i >= 0 && i + 1 < FOrder.size() ? FOrder.at(i + 1) : nullptr;
}

void TExamRun::PreparePicture(TOperate *q)
{
    // The bytes are decoded once into Bitmap and then emptied, so a second call finds nothing to
    // do.
    if (q->Picture && !q->Picture->isEmpty()) {
        q->Bitmap = QImage::fromData(*q->Picture);
        q->Picture = QByteArray();
    }
}

void TExamRun::StartClock()
{
    FLastTick = Now();
    FClockRunning = true;
}

QString TExamRun::TimeText(qint64 minutes, qint64 seconds)
{
    // %2lld pads to two places: 5 minutes 7 seconds give " 5分 7秒", and under a minute only the
    // seconds are shown.
    if (minutes > 0)
        return QString::asprintf("%2lld分%2lld秒", minutes, seconds);
    return QString::asprintf("%2lld秒", seconds);
}

TExamRun::TTick TExamRun::Tick()
{
    TTick t;
    // Stopped or paused, the tick comes back with Updated false and the time left is not lowered.
    if (!FClockRunning || FPaused)
        return t;
    const qint64 now = Now();
    FRemaining -= now - FLastTick;
    FLastTick = now;
    // Example: FRemaining 125,500 gives minutes 2 and seconds 5.
    const qint64 minutes = FRemaining / 60000;
    const qint64 seconds = (FRemaining / 1000) % 60;
    t.Updated = true;
    // The red minute is the one whose whole-minute count equals kRedMinutes; SaveTip is set for
    // its seconds 1 and 0.
    if (minutes == kRedMinutes) {
        t.Red = true;
        t.SaveTip = seconds <= 1;
    }
    // Division truncates toward zero, so below zero both parts are 0 or negative, and a negative
    // part leaves Text empty.
    if (minutes >= 0 && seconds >= 0)
        t.Text = TimeText(minutes, seconds);
    // Time is up once both parts are 0: FRemaining 999 already ends the clock, and later ticks
    // return Updated false.
    if (minutes <= 0 && seconds <= 0) {
        FClockRunning = false;
        t.TimeUp = true;
    }
    return t;
}

void TExamRun::QuestionShown(int kind)
{
    // A typing question with its own clock pauses the exam clock; any other kind resumes it with
    // FLastTick reset, so the paused span is not subtracted. A typing question without its own
    // clock changes nothing.
    if (kind == qkTyping) {
        if (FPaperModel && FPaperModel->TypingOwnClock() && FClockRunning && !FPaused)
            FPaused = true;
    } else if (FPaused) {
        FLastTick = Now();
        FPaused = false;
    }
}

TExamRun::TSheet TExamRun::BuildAnswerSheet(bool forced, TPrompter *sink)
{
    // The build steps of HandIn run at once, but nothing is committed: the sheet is only returned,
    // empty when no build could begin.
    const auto build = PrepareBuild(forced);
    if (!build)
        return {};
    BuildSheet(*build);
    BuildFinished(*build);
    if (sink)
        for (const auto &m : build->Messages.messages)
            sink->Show(m.text, m.caption, m.icon);
    return build->Sheet;
}

std::shared_ptr<TExamRun::TSheetBuild> TExamRun::PrepareBuild(bool forced)
{
    // No model or a build already running gives null; otherwise FBuilding is set, blocking
    // Snapshot and another build.
    if (!FPaperModel || FBuilding)
        return nullptr;
    TSubjects &m = *FPaperModel;
    m.SetSeat(FIdentity.Seat);
    m.SetHeaderText(htStudentName, FIdentity.Name);
    m.SetHeaderText(htClassName, FIdentity.Class);
    m.SetHeaderText(htGradeName, FIdentity.Grade);
    m.SetHeaderText(htSchoolName, FIdentity.School);
    // The admission ID goes in only for a ticket logon; otherwise the field is written empty.
    m.SetHeaderText(htAllowID, FTicketLogin ? FIdentity.AllowID : QByteArray());
    m.StudentDir = FFolder;
    auto build = std::make_shared<TSheetBuild>();
    build->Model = FPaperModel;
    build->Forced = forced;
    build->Generation = FGeneration;
    FBuilding = true;
    return build;
}

void TExamRun::BuildSheet(TSheetBuild &build)
{
    TSubjects &m = *build.Model;
    // The model's sink is swapped for the build's list during the pack and put back after, so pack
    // messages wait in the build.
    TPrompter *const kept = m.Sink;
    m.Sink = &build.Messages;
    try {
        const TSaveResult r = m.Save(build.Sheet.Bytes, kPaperHeaderSize, !build.Forced);
        build.Sheet.ErrorCode = r.ErrorCode;
        build.Sheet.ListingNs = r.ListingNs;
        build.Sheet.QuestionsNs = r.QuestionsNs;
        build.Sheet.ReadingNs = r.ReadingNs;
        if (r.ErrorCode != TEnumFile::NoError)
            qCWarning(lcClient) << "the answer sheet was packed with error" << r.ErrorCode;
    } catch (const std::bad_alloc &) {
        qCWarning(lcClient) << "the answer sheet could not be packed: out of memory";
        // On out of memory the sheet is reset to empty, which CommitBuild takes as nothing to hand
        // in.
        build.Sheet = {};
    }
    m.Sink = kept;
}

TExamRun::THandInResult TExamRun::CommitBuild(const std::shared_ptr<TSheetBuild> &build, bool go,
                                              const THandInUi &ui, const QString &console,
                                              TPendingStore *store)
{
    // A stale build, an exam no longer running or an empty sheet gives hrNothing; a refusal gives
    // hrRefused with the exam still running, so the hand-in can be tried again.
    if (!build || build->Generation != FGeneration || !FExamInProgress || build->Sheet.Bytes.isEmpty())
        return hrNothing; // another hand-in or a reset came first
    if (!go)
        return hrRefused;
    const TSheet &sheet = build->Sheet;
    // From here the exam is over: the bump drops any other build, and FKept holds the sheet to
    // send again until Confirmed.
    ++FGeneration;
    FExamInProgress = false;
    FKept = sheet.Bytes;
    // A pack error keeps the student folder.
    FKeepFolder = sheet.ErrorCode != TEnumFile::NoError;
    bool written = false;
    FPendingWritten = false;
    QString notice;
    // With no store, or a failed write, written stays false and the folder is kept.
    if (store) {
        written = store->Write({FKept, console, QDateTime::currentDateTimeUtc()});
        if (!written) {
            qCWarning(lcClient).noquote() << "the answer sheet for" << console
                                          << "could not be kept for a later hand-in:" << store->LastError();
            // The sheet stays in memory and goes out all the same; the student folder
            // stays until the console has it.
            notice = QStringLiteral("答卷无法保存在本机（%1），\r\n答卷仍将交给管理机，请等待交卷完成，不要关机！")
                         .arg(store->LastError());
        }
    }
    FPendingWritten = written;
    // Example: NoError with a written copy starts the removal; an error code or an unwritten copy
    // leaves FKeepFolder set for Confirmed.
    const bool removeFolder = DeleteFolderAfterBuild(sheet.ErrorCode, written);
    if (!removeFolder)
        FKeepFolder = true;
    // The sheet goes out before the folder removal starts and before any notice.
    if (ui.Send)
        ui.Send(FKept);
    // The sheet is on disk: the folder goes without the pupil waiting for it.
    if (removeFolder)
        FRemoval.Start(FFolder);
    if (!notice.isEmpty() && ui.Tell)
        ui.Tell(notice);
    return hrSent;
}

TExamRun::THandInResult TExamRun::HandIn(bool forced, bool consoleFound, const THandInUi &ui,
                                         const QString &console, TPendingStore *store, TPrompter *sink)
{
    // Once the exam is over, AwaitingConfirmation decides between Resend and Nothing.
    switch (DecideHandIn(FExamInProgress, consoleFound, AwaitingConfirmation())) {
    case THandInStep::AskGiveUp: {
        const quint64 generation = FGeneration;
        // A missing AskGiveUp callback counts as no.
        const bool giveUp = ui.AskGiveUp && ui.AskGiveUp();
        // The exam may have changed while the question was open.
        if (generation != FGeneration)
            return hrNothing;
        return giveUp ? hrGaveUp : hrRefused;
    }
    case THandInStep::Build: {
        const auto build = PrepareBuild(forced);
        if (!build)
            return hrNothing; // a build is already running
        BuildSheet(*build);
        BuildFinished(*build);
        // Pack messages go through Report only after the build is finished.
        for (const auto &m : build->Messages.messages)
            Report(sink, m.text, m.caption, m.icon);
        bool go = true;
        // A pack error on an unforced hand-in is put to the student; a missing callback counts as
        // no, which CommitBuild turns into hrRefused.
        if (AskAboutPackError(build->Sheet.ErrorCode, forced))
            go = ui.ConfirmPackError && ui.ConfirmPackError();
        return CommitBuild(build, go, ui, console, store);
    }
    case THandInStep::Resend:
        break;
    case THandInStep::Nothing:
        return hrNothing;
    }
    // Resend: the kept sheet goes out again unchanged, with no new pack.
    if (ui.Send)
        ui.Send(FKept);
    return hrSent;
}

void TExamRun::Confirmed(TPendingStore *store)
{
    // Called once the console has the sheet: the bump drops any build in flight, the kept sheet
    // and its pending copy go, and the folder is cleared unless a pack error or an unwritten copy
    // marked it to stay.
    ++FGeneration;
    FKept.clear();
    if (store)
        store->Remove();
    if (!FKeepFolder && !FFolder.isEmpty())
        ClearMarkedFolder(FFolder);
    FKeepFolder = false;
}

void TExamRun::Discard(TPendingStore *store)
{
    // Abandons the exam whole: the kept sheet, pending copy, paper and questions go, while the
    // student folder is not touched.
    ++FGeneration;
    FKept.clear();
    FKeepFolder = false;
    if (store)
        store->Remove();
    FExamInProgress = false;
    FStarting = false;
    FBuilding = false;
    FClockRunning = false;
    FPaused = false;
    FPaper.clear();
    ClearQuestions();
}

} // namespace exam
