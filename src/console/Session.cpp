// The exam session's life cycle and the operations its message decisions call.
#include "Session.h"

#include "Answerkey.h"
#include "Clientmessages.h"
#include "Connection.h"
#include "Consoledebug.h"
#include "Examerror.h"
#include "Gbk.h"
#include "Serverdata.h"
#include "Settings.h"
#include "Simpleudpdata.h"
#include "Subjects.h"

#include <QDir>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

// Converts each GBK name of the paper set to a QString, keeping the order.
QStringList texts(const QList<QByteArray> &gbk)
{
    QStringList out;
    for (const QByteArray &b : gbk)
        out << FromGbk(b);
    return out;
}

} // namespace

// The database wraps the connection's own database, and the net gets a callback to
// PublicSettings() so that it reads the session's current state.
TExamSession::TExamSession(std::unique_ptr<TDbConnection> connection, QObject *parent)
    : QObject(parent), FConnection(std::move(connection)),
      FDb(std::make_unique<TExamDb>(FConnection->Database())),
      FNet(std::make_unique<TSessionNet>([this] { return PublicSettings(); })),
      FMessages(std::make_unique<TClientMessages>(*this))
{
    connect(FNet.get(), &TSessionNet::MessageReceived, this, &TExamSession::HandleClientMessage);
    connect(FNet.get(), &TSessionNet::ClientDisconnected, this, &TExamSession::ClientDisconnected);
    // The mode and style start from the saved settings; SaveSettings writes them back from
    // FParams.
    auto settings = OpenSettings();
    FSettings.ReadMain(*settings);
    FParams.isOneClass = FSettings.IsOneClass;
    FParams.style = FSettings.Style;
    FStore.SetRoot(FSettings.DJFile);
    FRoster.SetMode(false, FParams.isOneClass);
}

TExamSession::~TExamSession()
{
    // The network goes first: nothing it hands over reaches a session half torn down.
    FNet.reset();
}

TResult<void> TExamSession::OpenNetwork(const QHostAddress &address)
{
    return FNet->Open(address);
}

TResult<void> TExamSession::LockStore()
{
    QString root = QDir::cleanPath(FStore.Root());
    auto lock = std::make_unique<QLockFile>(root + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // held while the console lives; a crashed one's lock is stale
    // A wait of 0 makes the attempt return at once. LockFailedError means another process holds
    // the lock; any other error gets the second message.
    if (!lock->tryLock(0)) {
        qCWarning(lcConsole).noquote() << "the answer-sheet folder" << root << "is locked by another console";
        return TFailure{FailRefused,
                        lock->error() == QLockFile::LockFailedError
                            ? QStringLiteral("另一个考试管理程序正在使用答卷文件夹“%1”，不能同时运行！")
                                  .arg(QDir::toNativeSeparators(root))
                            : QStringLiteral("答卷文件夹“%1”无法加锁").arg(QDir::toNativeSeparators(root))};
    }
    // Kept for the session's life; destroying the session destroys the QLockFile, which releases
    // it.
    FStoreLock = std::move(lock);
    return {};
}

void TExamSession::report(const QString &message)
{
    qCWarning(lcConsole).noquote() << message;
    emit ErrorReported(message);
}

// Every text goes out GBK-encoded, the grade list included.
TExamPublicSettings TExamSession::PublicSettings() const
{
    TExamPublicSettings s;
    s.ExamRunning = FExamRunning;
    s.RegBySelf = FParams.regBySelf;
    s.TK = FParams.tk;
    s.IsOneClass = FParams.isOneClass;
    s.Style = FParams.style;
    s.ExamGrade = ToGbk(FParams.grade);
    s.ExamClass = ToGbk(FParams.className);
    for (const QString &g : FGradeList)
        s.GradeList << ToGbk(g);
    return s;
}

void TExamSession::forgetPapers()
{
    FPapers.clear();
    FAnswerKeys.clear();
    FMessages->Forget();
}

TResult<void> TExamSession::Start(const TStartParams &p)
{
    auto say = [&](const QString &text, TStartResult r) {
        qCWarning(lcConsole).noquote() << "the exam did not start:" << text;
        return TFailure{int(r), text};
    };
    // A second start while running changes nothing.
    if (FExamRunning)
        return say(QStringLiteral("考试已经开始"), TStartResult::Running);
    // The previous set and caches are dropped before the new set is opened, so they are gone even
    // if the open below fails.
    FMuster.CloseFile();
    forgetPapers();
    FGradeList.clear();
    FPaperList.clear();
    // FParams is replaced only after this succeeds, so a failed open keeps the previous start
    // values.
    if (!FMuster.OpenFile(p.paperSet, false))
        return say(QStringLiteral("文件“%1 ”打开失败").arg(p.paperSet), TStartResult::PaperSetUnopened);
    QList<QByteArray> grades;
    FMuster.GradeNames(grades);
    FGradeList = texts(grades);

    FParams = p;
    FRefusals.clear();
    FRoster.Clear();
    FRoster.SetMode(FParams.tk, FParams.isOneClass);

    // Several grades or a unified exam: no class roster or paper is chosen now, and every paper
    // request draws one.
    if (!FParams.isOneClass || FParams.tk) {
        FParams.randomPaper = true;
        FExamRunning = true;
        logStart();
        emit ExamStarted();
        return {};
    }
    if (FParams.classId == -1 && !FParams.className.isEmpty()) {
        const auto id = FDb->FindClass(FParams.school, FParams.grade, FParams.className);
        // An id of 0 counts as not found, so classId stays -1.
        if (id && *id != 0)
            FParams.classId = *id;
    }
    // FParams already holds the new values here; only the paper set is closed.
    if (FParams.classId == -1) {
        FMuster.CloseFile();
        return say(QStringLiteral("参加考试的班级未知，请重新指定！"), TStartResult::ClassUnknown);
    }
    const QByteArray grade = ToGbk(FParams.grade);
    bool ok = FMuster.SelectGrade(grade);
    if (ok) {
        QList<QByteArray> papers;
        FMuster.PaperNames(grade, papers);
        FPaperList = texts(papers);
        // The paper of a fixed choice is read now, so a damaged one stops the start.
        ok = ChoosePaper(true) && (FParams.randomPaper || Paper(grade, ToGbk(FParams.paper)));
    }
    if (ok)
        ok = LoadClassRoster();
    // Any failure of grade, paper or roster undoes the set, the paper cache and the roster
    // together.
    if (!ok) {
        FMuster.CloseFile();
        FPapers.clear();
        FRoster.Clear();
        return say(QStringLiteral("试卷打开失败！"), TStartResult::PaperUnopened);
    }
    FExamRunning = true;
    logStart();
    emit ExamStarted();
    return {};
}

void TExamSession::logStart() const
{
    const TStartParams &p = FParams;
    // tk is tested first, so a unified exam is logged as such whatever isOneClass says.
    QString what = p.tk ? u"unified exam"_s : p.isOneClass ? u"one class"_s : u"several grades"_s;
    what += u", school "_s + p.school;
    if (p.isOneClass && !p.tk)
        what +=
            u", class %1 %2, paper %3"_s.arg(p.grade, p.className, p.randomPaper ? u"(random)"_s : p.paper);
    qCInfo(lcConsole).noquote() << "exam started:" << what << "- paper set" << FMuster.FileName();
}

namespace
{

// A roster entry as the teacher finds him in the list: ticket, grade and class where the
// row shows them, seat and name.
QString Describe(const TStudent &s, bool tk)
{
    // Example: tk on, ticket "0010003", grade "G", class "C", seat 12, name "N" gives "0010003 GC
    // 12号 N".
    QStringList parts;
    if (tk && !s.allowId.isEmpty())
        parts << s.allowId;
    if (!s.grade.isEmpty())
        parts << s.grade + s.className;
    parts << QStringLiteral("%1号").arg(s.seat) << s.name;
    return parts.join(u' ');
}

} // namespace

TResult<void> TExamSession::Stop()
{
    QStringList busy;
    // Every roster entry in an in-exam state counts, whichever mode is running.
    for (int i = 0; i < FRoster.Count(); ++i)
        if (IsInExamState(FRoster.At(i).state))
            busy << Describe(FRoster.At(i), FParams.tk);
    if (!busy.isEmpty()) {
        qCInfo(lcConsole).noquote() << "the exam was not stopped:" << busy.join(u"、"_s) << "in the exam";
        // The teacher sees whom to wait for (or to force): at most ten, then how many more.
        constexpr qsizetype kNamed = 10;
        QString names = busy.mid(0, kNamed).join(u"、"_s);
        // The count appended is the whole number of busy students: 13 gives ten names and "等 13
        // 人".
        if (busy.size() > kNamed)
            names += u" 等 %1 人"_s.arg(busy.size());
        return TFailure{FailRefused, u"还有学生正在考试，无法结束考试！\n正在考试："_s + names};
    }
    ForceStop();
    return {};
}

void TExamSession::ForceStop()
{
    // ExamStopped is emitted only on a real stop; a call between exams still clears the values and
    // drops clients.
    const bool wasRunning = FExamRunning;
    FExamRunning = false;
    FMuster.CloseFile();
    forgetPapers();
    // The mode and the school stay for the discovery answer and the next start.
    FParams.grade.clear();
    FParams.paper.clear();
    FParams.className.clear();
    FParams.classId = -1;
    FRoster.Clear();
    // Clients are dropped even when no exam was running.
    FNet->DropClients();
    if (wasRunning) {
        qCInfo(lcConsole) << "exam stopped";
        emit ExamStopped();
    }
}

void TExamSession::SaveSettings()
{
    // The values of the last start become the stored defaults.
    FSettings.Style = FParams.style;
    FSettings.IsOneClass = FParams.isOneClass;
    auto settings = OpenSettings();
    FSettings.WriteMain(*settings);
}

bool TExamSession::ChoosePaper(bool force)
{
    // An empty paper name always means a random paper, whatever randomPaper was.
    if (FParams.paper.isEmpty())
        FParams.randomPaper = true;
    if (FParams.randomPaper) {
        if (FPaperList.isEmpty())
            return false;
        // A uniform index in [0, size): with 3 papers, 0, 1 or 2.
        const auto index = qsizetype(QRandomGenerator::global()->bounded(quint32(FPaperList.size())));
        FParams.paper = FPaperList.at(index);
        return FMuster.SelectPaper(ToGbk(FParams.paper));
    }
    // A fixed paper is selected only when forced; otherwise false and nothing is selected.
    if (!force)
        return false;
    return FMuster.SelectPaper(ToGbk(FParams.paper));
}

bool TExamSession::LoadClassRoster()
{
    const auto rows = FDb->StudentsOfClass(FParams.classId);
    // Cleared before the error check, so a failed load leaves an empty roster.
    FRoster.Clear();
    if (!rows) {
        report(FDb->LastError());
        return false;
    }
    for (const TStudentRow &r : *rows) {
        // Only finished states are carried over; any other stored state starts as not logged in.
        const int state = IsFinishedState(r.state) ? r.state : int(ssNotLoggedIn);
        // "..." is the no-address mark that ClientDisconnected also writes.
        FRoster.SetClassStudent(r.seat, r.name, QString(), QStringLiteral("..."), state, r.allowId);
    }
    return true;
}

DbResult<std::optional<TStudentIdentity>> TExamSession::LookupByAllowID(const QString &ticket)
{
    // A database error is reported here and still returned, so the caller sees the failure too.
    auto r = FDb->LookupByAllowID(ticket);
    if (!r)
        report(FDb->LastError());
    return r;
}

DbResult<std::optional<TStudentRow>> TExamSession::LookupStudent(const TSeatKey &key)
{
    auto r = FDb->LookupStudent(key);
    if (!r)
        report(FDb->LastError());
    return r;
}

bool TExamSession::SaveStudentState(const TSeatKey &key, int state, const QString &ticket,
                                    const QString &name)
{
    if (FDb->SaveStudentState(key, state, ticket, name))
        return true;
    report(FDb->LastError());
    return false;
}

QString TExamSession::NextAllowID()
{
    // The counter is asked for starting from the stored AllowID, and the setting follows the
    // answer.
    const auto counter = FDb->NextAllowIDCounter(FSettings.AllowID);
    if (!counter) {
        report(FDb->LastError());
        return QString();
    }
    FSettings.AllowID = *counter;
    // Example: site 7 and counter 42 give "0070042"; %04d is a minimum width, so a counter of
    // 12345 adds a digit.
    return QString::asprintf("%03d%04d", FSettings.SiteNumber, *counter);
}

TResult<QByteArray> TExamSession::Paper(const QByteArray &grade, const QByteArray &name)
{
    // The NUL separator keeps grade "ab" with name "c" apart from grade "a" with name "bc", as
    // long as no name holds a NUL.
    const QByteArray key = grade + '\0' + name;
    const auto it = FPapers.constFind(key);
    // A cached paper is returned without touching the paper-set reader, whose selected grade and
    // paper stay as they were.
    if (it != FPapers.cend())
        return *it;
    QByteArray bytes;
    try {
        // Missing is returned without a report.
        if (!FMuster.SelectGrade(grade) || !FMuster.SelectPaper(name) || !FMuster.ReadPaper(bytes))
            return TFailure{int(TPaperFailure::Missing), {}};
    } catch (const TExamError &e) {
        report(e.text());
        return TFailure{int(TPaperFailure::Foreign), e.text()};
    }
    // The reference answers stay here: clients get the paper without them, and every
    // sheet is rebuilt from the paper's own questions.
    auto sent = PaperWithoutAnswers(bytes);
    auto answers = AnswerKeyOf(bytes);
    // Nothing is cached on failure, so the next request reads the paper again.
    if (!sent || !answers) {
        const QString text = QStringLiteral("试卷无法读取：%1 %2").arg(FromGbk(grade), FromGbk(name));
        report(text);
        return TFailure{int(TPaperFailure::Unreadable), text};
    }
    bytes = QByteArray();
    // Both caches are filled under the same key; AnswerKey() reads FAnswerKeys with it.
    FAnswerKeys.insert(key, *answers);
    FPapers.insert(key, *sent);
    return *sent;
}

QByteArray TExamSession::DrawPaper(const QByteArray &grade)
{
    // Empty when the grade cannot be selected.
    return FMuster.SelectGrade(grade) ? FMuster.PickRandomPaper() : QByteArray();
}

QList<QByteArray> TExamSession::PaperNames(const QByteArray &grade)
{
    QList<QByteArray> names;
    FMuster.PaperNames(grade, names);
    return names;
}

TResult<void> TExamSession::StoreSheet(const TRebuiltSheet &sheet, const TSheetOwner &o, const QString &ip)
{
    // The sheet and its row are both written before the client hears that it arrived;
    // otherwise the client's retry delivers it again.
    const TStudent &entry = o.entry;
    const TSeatKey &k = o.seat;
    // On a store failure the row and roster are left unchanged; the log line and the shown text
    // are built separately, so report() is not used.
    if (!FStore.SaveParts(k, {sheet.head, sheet.files})) {
        qCWarning(lcConsole).noquote()
            << "the sheet of" << k.school << k.grade << k.className << "seat" << entry.seat << entry.name
            << "from" << ip << "could not be stored in" << FStore.SheetPath(k) << ":" << FStore.LastError();
        const QString text = QStringLiteral("答卷保存失败：%1 %2 %3 %4号 %5（%6）")
                                 .arg(k.school, k.grade, k.className)
                                 .arg(entry.seat)
                                 .arg(entry.name, FStore.LastError());
        emit ErrorReported(text);
        return TFailure{FailIo, text};
    }
    // SaveStudentState has already reported the database error.
    if (!SaveStudentState(k, ssHandedIn, entry.allowId, entry.name))
        return TFailure{FailGeneral, FDb->LastError()};
    // SetState takes no row, so the Select before it picks the entry it changes.
    FRoster.Select(o.row);
    FRoster.SetReceiptAt(o.row, o.receipt);
    FRoster.SetState(ssHandedIn);

    const QString path = FStore.SheetPath(k);
    qCDebug(lcConsole).noquote() << "stored the sheet of" << entry.name << "from" << ip << "in" << path;
    emit SheetStored(path, sheet.size(), o.receipt);
    return {};
}

bool TExamSession::AnswerSheetArrived(QByteArray sheet)
{
    // A sheet shorter than a paper header never reaches the message handler.
    if (sheet.size() < kPaperHeaderSize)
        return false;
    // The sender's address is read from the sheet's own header and converted from GBK.
    return FMessages->HandIn(FromGbk(SheetAddress(sheet)), sheet);
}

void TExamSession::HandleClientMessage(const QString &peer, qint32 code, const QByteArray &body)
{
    FMessages->Handle(peer, code, body);
}

void TExamSession::RecordSheetRefusal(const QString &address, const QString &pupil, const QString &reason)
{
    qCInfo(lcConsole).noquote() << "a sheet from" << address << "was not taken:" << pupil << "-" << reason;
    // The refusal is stamped with the time it is recorded.
    const TSheetRefusal refusal{QDateTime::currentDateTime(), address, pupil, reason};
    FRefusals.append(refusal);
    // Every in-exam entry at that address is marked, more than one if several match.
    for (int i = 0; i < FRoster.Count(); ++i)
        if (FRoster.At(i).ip == address && IsInExamState(FRoster.At(i).state))
            FRoster.SetSheetRefusedAt(i, true);
    emit SheetRefused(refusal);
}

void TExamSession::ClientDisconnected(const QString &address)
{
    // Every entry with the address: two students may have used the same PC in turn.
    if (address == QStringLiteral("..."))
        return;
    // The loop ends because each entry found has its address changed to "..." below.
    while (FRoster.FindByIP(address)) {
        if (IsInExamState(FRoster.GetState()))
            qCInfo(lcConsole).noquote() << "lost the connection of" << FRoster.GetName() << "at" << address;
        // A handed-in student keeps his state; every other state, marked ones included, goes back
        // to not logged in.
        if (FRoster.GetState() != ssHandedIn)
            FRoster.SetState(ssNotLoggedIn);
        FRoster.SetIP(QStringLiteral("..."));
        FRoster.SetMachineName(QStringLiteral("..."));
    }
}

} // namespace exam
