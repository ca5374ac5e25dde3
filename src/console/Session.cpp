// The exam session's life cycle and the operations its message handler calls.
#include "Session.h"

#include "Connection.h"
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

#include <QRandomGenerator>
#include <QtEndian>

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
        if (error)
            *error = QStringLiteral("TCP port %1 could not be opened").arg(ProtocolPort(kTcpPort));
        return false;
    }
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
        if (message)
            *message = text;
        return r;
    };
    if (FExamRunning)
        return say(QStringLiteral("考试已经开始"), TStartResult::Running);
    FMuster.CloseFile();
    FPapers.clear();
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
    emit ExamStarted();
    return TStartResult::Ok;
}

bool TExamSession::Stop(QString *message)
{
    for (int i = 0; i < FRoster.Count(); ++i) {
        if (IsInExamState(FRoster.At(i).state)) {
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
    FExamGrade.clear();
    FExamPaper.clear();
    FExamClass.clear();
    FExamClassID = -1;
    FRoster.Clear();
    if (FServer)
        recreateServer();
    if (wasRunning)
        emit ExamStopped();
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

DbResult<std::optional<TStudentRow>> TExamSession::LookupStudent(const QString &school, const QString &grade,
                                                                 const QString &className, int seat)
{
    auto r = FDb->LookupStudent(school, grade, className, seat);
    if (!r)
        report(FDb->LastError());
    return r;
}

bool TExamSession::SaveStudentState(const QString &school, const QString &grade, int state,
                                    const QString &ticket, const QString &name, int seat,
                                    const QString &className)
{
    if (FDb->SaveStudentState(school, grade, state, ticket, name, seat, className))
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
    FPapers.insert(key, bytes);
    return bytes;
}

bool TExamSession::AnswerSheetArrived(QByteArray sheet)
{
    if (sheet.size() < kPaperHeaderSize)
        return false;
    const QString ip = FromGbk(SheetAddress(sheet));
    CopyToField(sheet.data() + htInvigilator, ToGbk(FInvigilator), 20);
    const char *h = sheet.constData();
    const int seat = qFromLittleEndian<qint32>(h + layout::kSeat);
    const QString name = FieldText(h + htStudentName, 20);
    const QString className = FieldText(h + htClassName, 20);
    const QString grade = FieldText(h + htGradeName, 20);
    const QString school = FieldText(h + htSchoolName, 20);
    const QString ticket = FieldText(h + htAllowID, 20);

    // The sheet is stored first: a student counts as handed in, and the client hears so,
    // only once his sheet is safely on the disk.
    if (!FStore.Save(school, grade, sheet, seat, className)) {
        report(QStringLiteral("答卷保存失败：%1 %2 %3 %4号 %5")
                   .arg(school, grade, className)
                   .arg(seat)
                   .arg(name));
        return false;
    }
    SaveStudentState(school, grade, ssHandedIn, ticket, name, seat, className);

    bool found = false;
    if (FTK) {
        found = FRoster.FindByAllowID(ticket);
    } else {
        if (FIsOneClass && school == FExamSchool && grade == FExamGrade && className == FExamClass)
            found = FRoster.FindBySeat(seat);
        if (!found)
            found = FRoster.FindStudent(school, grade, seat, className);
    }
    if (found)
        FRoster.SetState(ssHandedIn);
    else if ((!FTK && school == FExamSchool) || (FTK && !ticket.isEmpty()))
        FRoster.AddStudent(school, grade, ticket, QStringLiteral("..."), QStringLiteral("..."), ssHandedIn,
                           name, seat, className);

    emit SheetStored(FStore.SheetPath(school, grade, seat, className), sheet.size());
    send(ip, MSG_HAND_IN_OK, HandInOkBody());
    return true;
}

void TExamSession::ClientDisconnected(const QString &address)
{
    // Every entry with the address: two students may have used the same PC in turn.
    if (address == QStringLiteral("..."))
        return;
    while (FRoster.FindByIP(address)) {
        if (FRoster.GetState() != ssHandedIn)
            FRoster.SetState(ssNotLoggedIn);
        FRoster.SetIP(QStringLiteral("..."));
        FRoster.SetMachineName(QStringLiteral("..."));
    }
}

} // namespace exam
