// The exam session's life cycle and the operations its message handler calls.
#include "Session.h"

#include "Answerkey.h"
#include "Connection.h"
#include "Consoledebug.h"
#include "Examerror.h"
#include "Gbk.h"
#include "Memcpy.h"
#include "Paperlayout_p.h"
#include "Serverdata.h"
#include "Serversimpleudp.h"
#include "Settings.h"
#include "Simpleudpdata.h"
#include "Subjects.h"
#include "Tcpserver.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

QStringList texts(const QList<QByteArray> &gbk)
{
    QStringList out;
    for (const QByteArray &b : gbk)
        out << FromGbk(b);
    return out;
}

} // namespace

TExamSession::TExamSession(std::unique_ptr<TDbConnection> connection, QObject *parent)
    : QObject(parent), FConnection(std::move(connection)),
      FDb(std::make_unique<TExamDb>(FConnection->Database()))
{
    auto settings = OpenSettings();
    FSettings.ReadMain(*settings);
    FIsOneClass = FSettings.IsOneClass;
    FStyle = FSettings.Style;
    FStore.SetRoot(FSettings.DJFile);
    FRoster.SetMode(false, FIsOneClass);
}

TExamSession::~TExamSession()
{
    delete FUdp;
    delete FServer;
}

bool TExamSession::OpenNetwork(const QHostAddress &address, QString *error)
{
    FListenAddress = address;
    delete FUdp;
    FUdp = new TServerSimpleUdp([this] { return PublicSettings(); }, this, address);
    if (FUdp->Status() != TSimpleUdp::usOk) {
        if (error)
            *error =
                QStringLiteral("discovery port %1 could not be opened").arg(ProtocolPort(kConsoleUdpPort));
        return false;
    }
    recreateServer();
    if (!FServer->IsListening()) {
        qCWarning(lcConsole).noquote() << "TCP port" << ProtocolPort(kTcpPort) << "could not be opened";
        if (error)
            *error = QStringLiteral("TCP port %1 could not be opened").arg(ProtocolPort(kTcpPort));
        return false;
    }
    return true;
}

bool TExamSession::LockStore(QString *message)
{
    QString root = QDir::cleanPath(FStore.Root());
    auto lock = std::make_unique<QLockFile>(root + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // held while the console lives; a crashed one's lock is stale
    if (!lock->tryLock(0)) {
        qCWarning(lcConsole).noquote() << "the answer-sheet folder" << root << "is locked by another console";
        if (message)
            *message = lock->error() == QLockFile::LockFailedError
                           ? QStringLiteral("另一个考试管理程序正在使用答卷文件夹“%1”，不能同时运行！")
                                 .arg(QDir::toNativeSeparators(root))
                           : QStringLiteral("答卷文件夹“%1”无法加锁").arg(QDir::toNativeSeparators(root));
        return false;
    }
    FStoreLock = std::move(lock);
    return true;
}

quint16 TExamSession::UdpPort() const
{
    return FUdp ? FUdp->LocalPort() : 0;
}

void TExamSession::recreateServer()
{
    delete FServer;
    FServer = new TTCPServer(this, TTransportLimits::FromSettings(), FListenAddress);
    connect(FServer, &TTCPServer::MessageReceived, this, &TExamSession::HandleClientMessage);
    connect(FServer, &TTCPServer::ClientDisconnected, this, &TExamSession::ClientDisconnected);
}

void TExamSession::send(const QString &address, qint32 code, const QByteArray &body)
{
    if (FSender)
        FSender(address, code, body);
    else if (FServer)
        FServer->SendTo(address, code, body);
}

void TExamSession::report(const QString &message)
{
    qCWarning(lcConsole).noquote() << message;
    emit ErrorReported(message);
}

TExamPublicSettings TExamSession::PublicSettings() const
{
    TExamPublicSettings s;
    s.ExamRunning = FExamRunning;
    s.RegBySelf = FRegBySelf;
    s.TK = FTK;
    s.IsOneClass = FIsOneClass;
    s.Style = FStyle;
    s.ExamGrade = ToGbk(FExamGrade);
    s.ExamClass = ToGbk(FExamClass);
    for (const QString &g : FGradeList)
        s.GradeList << ToGbk(g);
    return s;
}

TStartResult TExamSession::Start(const TStartParams &p, QString *message)
{
    auto say = [&](const QString &text, TStartResult r) {
        qCWarning(lcConsole).noquote() << "the exam did not start:" << text;
        if (message)
            *message = text;
        return r;
    };
    if (FExamRunning)
        return say(QStringLiteral("考试已经开始"), TStartResult::Running);
    FMuster.CloseFile();
    FPapers.clear();
    clearHandIns();
    FGradeList.clear();
    FPaperList.clear();
    if (!FMuster.OpenFile(p.paperSet, false))
        return say(QStringLiteral("文件“%1 ”打开失败").arg(p.paperSet), TStartResult::PaperSetUnopened);
    QList<QByteArray> grades;
    FMuster.GradeNames(grades);
    FGradeList = texts(grades);

    FStyle = p.style;
    FExamGrade = p.grade;
    FExamPaper = p.paper;
    FExamClass = p.className;
    FRegBySelf = p.regBySelf;
    FRandomPaper = p.randomPaper;
    FIsOneClass = p.isOneClass;
    FExamClassID = p.classId;
    FExamSchool = p.school;
    FTK = p.tk;
    FRoster.Clear();
    FRoster.SetMode(FTK, FIsOneClass);

    if (!FIsOneClass || FTK) {
        FRandomPaper = true;
        FExamRunning = true;
        logStart();
        emit ExamStarted();
        return TStartResult::Ok;
    }
    if (FExamClassID == -1 && !FExamClass.isEmpty()) {
        const auto id = FDb->FindClass(FExamSchool, FExamGrade, FExamClass);
        if (id && *id != 0)
            FExamClassID = *id;
    }
    if (FExamClassID == -1) {
        FMuster.CloseFile();
        return say(QStringLiteral("参加考试的班级未知，请重新指定！"), TStartResult::ClassUnknown);
    }
    const QByteArray grade = ToGbk(FExamGrade);
    bool ok = FMuster.SelectGrade(grade);
    if (ok) {
        QList<QByteArray> papers;
        FMuster.PaperNames(grade, papers);
        FPaperList = texts(papers);
        // The paper of a fixed choice is read now, so a damaged one stops the start.
        ok = ChoosePaper(true) && (FRandomPaper || paper(grade, ToGbk(FExamPaper)).has_value());
    }
    if (ok)
        ok = LoadClassRoster();
    if (!ok) {
        FMuster.CloseFile();
        FPapers.clear();
        FRoster.Clear();
        return say(QStringLiteral("试卷打开失败！"), TStartResult::PaperUnopened);
    }
    FExamRunning = true;
    logStart();
    emit ExamStarted();
    return TStartResult::Ok;
}

void TExamSession::logStart() const
{
    QString what = FTK ? u"unified exam"_s : FIsOneClass ? u"one class"_s : u"several grades"_s;
    what += u", school "_s + FExamSchool;
    if (FIsOneClass && !FTK)
        what += u", class %1 %2, paper %3"_s.arg(FExamGrade, FExamClass,
                                                 FRandomPaper ? u"(random)"_s : FExamPaper);
    qCInfo(lcConsole).noquote() << "exam started:" << what << "- paper set" << FMuster.FileName();
}

bool TExamSession::Stop(QString *message)
{
    for (int i = 0; i < FRoster.Count(); ++i) {
        if (IsInExamState(FRoster.At(i).state)) {
            qCInfo(lcConsole).noquote()
                << "the exam was not stopped:" << FRoster.At(i).name << "is in the exam";
            if (message)
                *message = QStringLiteral("还有学生正在考试，无法结束考试！");
            return false;
        }
    }
    ForceStop();
    return true;
}

void TExamSession::ForceStop()
{
    const bool wasRunning = FExamRunning;
    FExamRunning = false;
    FMuster.CloseFile();
    FPapers.clear();
    clearHandIns();
    FExamGrade.clear();
    FExamPaper.clear();
    FExamClass.clear();
    FExamClassID = -1;
    FRoster.Clear();
    if (FServer)
        recreateServer();
    if (wasRunning) {
        qCInfo(lcConsole) << "exam stopped";
        emit ExamStopped();
    }
}

void TExamSession::SaveSettings()
{
    FSettings.Style = FStyle;
    FSettings.IsOneClass = FIsOneClass;
    auto settings = OpenSettings();
    FSettings.WriteMain(*settings);
}

bool TExamSession::ChoosePaper(bool force)
{
    if (FExamPaper.isEmpty())
        FRandomPaper = true;
    if (FRandomPaper) {
        if (FPaperList.isEmpty())
            return false;
        const auto index = qsizetype(QRandomGenerator::global()->bounded(quint32(FPaperList.size())));
        FExamPaper = FPaperList.at(index);
        return FMuster.SelectPaper(ToGbk(FExamPaper));
    }
    if (!force)
        return false;
    return FMuster.SelectPaper(ToGbk(FExamPaper));
}

bool TExamSession::LoadClassRoster()
{
    const auto rows = FDb->StudentsOfClass(FExamClassID);
    FRoster.Clear();
    if (!rows) {
        report(FDb->LastError());
        return false;
    }
    for (const TStudentRow &r : *rows) {
        const int state = IsFinishedState(r.state) ? r.state : int(ssNotLoggedIn);
        FRoster.SetClassStudent(r.seat, r.name, QString(), QStringLiteral("..."), state, r.allowId);
    }
    return true;
}

DbResult<std::optional<TStudentIdentity>> TExamSession::LookupByAllowID(const QString &ticket)
{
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
    const auto counter = FDb->NextAllowIDCounter(FSettings.AllowID);
    if (!counter) {
        report(FDb->LastError());
        return QString();
    }
    FSettings.AllowID = *counter;
    return QString::asprintf("%03d%04d", FSettings.SiteNumber, *counter);
}

std::optional<QByteArray> TExamSession::paper(const QByteArray &grade, const QByteArray &name, bool *foreign)
{
    const QByteArray key = grade + '\0' + name;
    const auto it = FPapers.constFind(key);
    if (it != FPapers.cend())
        return *it;
    QByteArray bytes;
    try {
        if (!FMuster.SelectGrade(grade) || !FMuster.SelectPaper(name) || !FMuster.ReadPaper(bytes))
            return std::nullopt;
    } catch (const TExamError &e) {
        if (foreign)
            *foreign = true;
        report(e.text());
        return std::nullopt;
    }
    // The reference answers stay here: clients get the paper without them, and every
    // sheet is rebuilt from the paper's own questions.
    auto sent = PaperWithoutAnswers(bytes);
    auto answers = AnswerKeyOf(bytes);
    if (!sent || !answers) {
        report(QStringLiteral("试卷无法读取：%1 %2").arg(FromGbk(grade), FromGbk(name)));
        return std::nullopt;
    }
    bytes = QByteArray();
    FAnswerKeys.insert(key, *answers);
    FPapers.insert(key, *sent);
    return *sent;
}

std::optional<TExamSession::TSheetOwner> TExamSession::sheetOwner(const QByteArray &sheet, const QString &ip)
{
    const char *h = sheet.constData();
    const int seat = qFromLittleEndian<qint32>(h + layout::kSeat);
    const QString className = FieldText(h + htClassName, 20);
    const QString grade = FieldText(h + htGradeName, 20);
    const QString school = FieldText(h + htSchoolName, 20);
    const QString ticket = FieldText(h + htAllowID, 20);

    // The sheet must name a roster entry, field for field, and come from the address that
    // holds it: a student who logged in or re-identified on it during this exam.
    const int row = sheetEntry(school, grade, className, seat, ticket);
    if (row < 0) {
        refuseSheet(ip, QStringLiteral("考生不在本场考试中"), sheet);
        return std::nullopt;
    }
    TSheetOwner o{row, FRoster.At(row), {}, {}, false};
    const TStudent &entry = o.entry;
    const bool oneClass = FIsOneClass && !FTK;
    o.seat = {oneClass ? FExamSchool : entry.school, oneClass ? FExamGrade : entry.grade,
              oneClass ? FExamClass : entry.className, entry.seat};
    const auto field = [](const QString &text) {
        char buf[kFieldSize];
        CopyToField(buf, ToGbk(text), kFieldSize);
        return FieldBytes(buf, kFieldSize);
    };
    if (seat != entry.seat || FieldBytes(h + htSchoolName, 20) != field(o.seat.school) ||
        FieldBytes(h + htGradeName, 20) != field(o.seat.grade) ||
        FieldBytes(h + htClassName, 20) != field(o.seat.className) ||
        FieldBytes(h + htStudentName, 20) != field(entry.name) ||
        FieldBytes(h + htAllowID, 20) != field(entry.allowId)) {
        refuseSheet(ip, QStringLiteral("答卷上的考生信息与登录的考生不符"), sheet);
        return std::nullopt;
    }
    o.key = entryKey(entry);
    o.retry = IsFinishedState(entry.state) && FHandedInFrom.value(o.key) == ip;
    if (!o.retry && (!IsInExamState(entry.state) || entry.ip != ip)) {
        refuseSheet(ip, QStringLiteral("考生没有在该机器上登录"), sheet);
        return std::nullopt;
    }
    return o;
}

std::optional<TRebuiltSheet> TExamSession::rebuildSheet(const QByteArray &sheet, const TSheetOwner &o,
                                                       const QString &ip)
{
    // The stored sheet is the paper the student was handed, with his answers.
    const QByteArray paperKey = paperOfSheet(o.entry, sheet);
    auto rebuilt =
        paperKey.isEmpty() ? std::nullopt : RebuildSheetParts(FAnswerKeys.value(paperKey), sheet);
    if (!rebuilt) {
        refuseSheet(ip, QStringLiteral("答卷与发给考生的试卷不符"), sheet);
        return std::nullopt;
    }
    QByteArray &head = rebuilt->head;
    char *out = head.data();
    CopyToField(out + htInvigilator, ToGbk(FInvigilator), 20);
    StampSheetAddress(head, ToGbk(ip));
    qToLittleEndian<qint32>(o.entry.seat, out + layout::kSeat);
    CopyToField(out + htStudentName, ToGbk(o.entry.name), 20);
    CopyToField(out + htClassName, ToGbk(o.seat.className), 20);
    CopyToField(out + htGradeName, ToGbk(o.seat.grade), 20);
    CopyToField(out + htSchoolName, ToGbk(o.seat.school), 20);
    CopyToField(out + htAllowID, ToGbk(o.entry.allowId), 20);
    return rebuilt;
}

bool TExamSession::storeSheet(const TRebuiltSheet &sheet, const TSheetOwner &o, const QString &ip)
{
    // The sheet and its row are both written before the client hears that it arrived;
    // otherwise the client's retry delivers it again.
    const TStudent &entry = o.entry;
    const TSeatKey &k = o.seat;
    if (!FStore.SaveParts(k.school, k.grade, {sheet.head, sheet.files}, k.seat, k.className)) {
        qCWarning(lcConsole).noquote()
            << "the sheet of" << o.seat.school << o.seat.grade << o.seat.className << "seat" << entry.seat
            << entry.name << "from" << ip << "could not be stored in" << FStore.SheetPath(o.seat);
        emit ErrorReported(QStringLiteral("答卷保存失败：%1 %2 %3 %4号 %5")
                               .arg(o.seat.school, o.seat.grade, o.seat.className)
                               .arg(entry.seat)
                               .arg(entry.name));
        return false;
    }
    if (!SaveStudentState(o.seat, ssHandedIn, entry.allowId, entry.name))
        return false;
    FRoster.Select(o.row);
    FRoster.SetState(ssHandedIn);
    FHandedInFrom.insert(o.key, ip);

    const QString path = FStore.SheetPath(o.seat);
    qCDebug(lcConsole).noquote() << "stored the sheet of" << entry.name << "from" << ip << "in" << path;
    emit SheetStored(path, sheet.size());
    return true;
}

bool TExamSession::AnswerSheetArrived(QByteArray sheet)
{
    if (sheet.size() < kPaperHeaderSize)
        return false;
    return handIn(FromGbk(SheetAddress(sheet)), sheet);
}

bool TExamSession::handIn(const QString &ip, const QByteArray &sheet)
{
    // The sheet is read where it arrived and never copied: the stored sheet is the
    // rebuilt header and questions followed by the arrived file area.
    if (sheet.size() < kPaperHeaderSize)
        return false;
    const auto owner = sheetOwner(sheet, ip);
    if (!owner)
        return false;
    const auto rebuilt = rebuildSheet(sheet, *owner, ip);
    if (!rebuilt)
        return false;
    if (owner->retry) {
        // The acknowledgement was lost with the connection: the same sheet again is
        // acknowledged again; a different one is not taken without a re-exam.
        const auto stored = FStore.Load(owner->seat);
        if (!stored || stored->size() != rebuilt->size() || !stored->startsWith(rebuilt->head) ||
            QByteArrayView(*stored).sliced(rebuilt->head.size()) != rebuilt->files) {
            refuseSheet(ip, QStringLiteral("考生已经交卷"), sheet);
            return false;
        }
    } else if (!storeSheet(*rebuilt, *owner, ip)) {
        return false;
    }
    send(ip, MSG_HAND_IN_OK, HandInOkBody());
    return true;
}

void TExamSession::ClientDisconnected(const QString &address)
{
    // Every entry with the address: two students may have used the same PC in turn.
    if (address == QStringLiteral("..."))
        return;
    while (FRoster.FindByIP(address)) {
        if (IsInExamState(FRoster.GetState()))
            qCInfo(lcConsole).noquote() << "lost the connection of" << FRoster.GetName() << "at" << address;
        if (FRoster.GetState() != ssHandedIn)
            FRoster.SetState(ssNotLoggedIn);
        FRoster.SetIP(QStringLiteral("..."));
        FRoster.SetMachineName(QStringLiteral("..."));
    }
}

} // namespace exam
