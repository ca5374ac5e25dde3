// The console's decision on every session message a client sends, in each exam mode.
#include "Session.h"

#include "Gbk.h"
#include "Serverdata.h"

namespace exam
{

namespace
{

const QString kNoAddress = QStringLiteral("...");

} // namespace

void TExamSession::HandleClientMessage(const QString &peer, qint32 code, const QByteArray &body)
{
    if (!FExamRunning)
        return;
    switch (code) {
    case MSG_LOGIN:
        login(peer, body);
        break;
    case MSG_LOGOUT:
        logout(peer, body);
        break;
    case MSG_RELOGIN:
        relogin(peer, body);
        break;
    case MSG_REGISTER:
        registerStudent(peer, body);
        break;
    case MSG_PAPER:
        paperRequest(peer, body);
        break;
    case MSG_HAND_IN: {
        QByteArray sheet = body;
        if (StampSheetAddress(sheet, ToGbk(peer)))
            AnswerSheetArrived(std::move(sheet));
        break;
    }
    default:
        break;
    }
}

bool TExamSession::refuseLogin(const QString &peer, int state, const STUDENT_RECORD &r)
{
    // A student already in the exam, or one who has handed in, cannot log in again.
    if (IsInExamState(state)) {
        send(peer, MSG_LOGIN_BUSY, r.Encode());
        return true;
    }
    if (IsFinishedState(state)) {
        send(peer, MSG_LOGIN_DONE, r.Encode());
        return true;
    }
    return false;
}

void TExamSession::enterExam(const QString &peer, const QString &machine)
{
    // The roster's current entry is the student who has just come into the exam.
    FRoster.SetState(ssInExam);
    FRoster.SetIP(peer);
    FRoster.SetMachineName(machine);
}

void TExamSession::login(const QString &peer, const QByteArray &body)
{
    auto rec = STUDENT_RECORD::Decode(body);
    if (!rec)
        return;
    STUDENT_RECORD &r = *rec;
    const QString machine = FromGbk(r.machine);

    if (FTK) {
        const QString ticket = FromGbk(r.ticket);
        const auto found = LookupByAllowID(ticket);
        if (!found)
            return; // database error, reported
        if (!*found) {
            send(peer, MSG_LOGIN_UNKNOWN, r.Encode());
            return;
        }
        const TStudentIdentity &id = **found;
        r.school = ToGbk(id.school);
        r.grade = ToGbk(id.grade);
        r.klass = ToGbk(id.className);
        r.name = ToGbk(id.student.name);
        r.seat = id.student.seat;
        int state = id.student.state;
        const bool inRoster = FRoster.FindByAllowID(ticket);
        if (inRoster)
            state = FRoster.GetState();
        if (refuseLogin(peer, state, r))
            return;
        if (inRoster) {
            enterExam(peer, machine);
        } else {
            FRoster.AddStudent(id.school, id.grade, ticket, machine, peer, ssInExam, id.student.name,
                               id.student.seat, id.className);
        }
        send(peer, MSG_LOGIN_OK, r.Encode());
        return;
    }

    r.school = ToGbk(FExamSchool);
    if (FIsOneClass) {
        if (!FRoster.FindBySeat(r.seat)) {
            send(peer, MSG_LOGIN_UNKNOWN, r.Encode());
            return;
        }
        r.grade = ToGbk(FExamGrade);
        r.klass = ToGbk(FExamClass);
        r.ticket = ToGbk(FRoster.GetAllowID());
        r.name = ToGbk(FRoster.GetName());
        const int state = FRoster.GetState();
        if (refuseLogin(peer, state, r))
            return;
        enterExam(peer, machine);
        send(peer, MSG_LOGIN_OK, r.Encode());
        return;
    }

    const QString grade = FromGbk(r.grade);
    const QString className = FromGbk(r.klass);
    const auto found = LookupStudent(FExamSchool, grade, className, r.seat);
    if (!found)
        return;
    if (!*found) {
        send(peer, MSG_LOGIN_UNKNOWN, r.Encode());
        return;
    }
    QString name = (*found)->name;
    int state = (*found)->state;
    const bool inRoster = FRoster.FindStudent(FExamSchool, grade, r.seat, className);
    if (inRoster) {
        state = FRoster.GetState();
        name = FRoster.GetName();
    }
    r.name = ToGbk(name);
    if (refuseLogin(peer, state, r))
        return;
    if (inRoster) {
        enterExam(peer, machine);
    } else {
        FRoster.AddStudent(FExamSchool, grade, QString(), machine, peer, ssInExam, name, r.seat, className);
    }
    send(peer, MSG_LOGIN_OK, r.Encode());
}

void TExamSession::logout(const QString &peer, const QByteArray &body)
{
    const auto r = STUDENT_RECORD::Decode(body);
    if (!r)
        return;
    // Only the client that logged the student in can take its login back: the entry is
    // found by the sender's address, and its seat must be the one named.
    for (int i = 0; i < FRoster.Count(); ++i) {
        const TStudent &s = FRoster.At(i);
        if (s.ip == peer && s.seat == r->seat && IsInExamState(s.state)) {
            FRoster.FindByIP(peer);
            FRoster.SetState(ssNotLoggedIn);
            FRoster.SetIP(kNoAddress);
            FRoster.SetMachineName(kNoAddress);
            return;
        }
    }
}

void TExamSession::relogin(const QString &peer, const QByteArray &body)
{
    const auto rec = STUDENT_RECORD::Decode(body);
    if (!rec)
        return;
    const STUDENT_RECORD &r = *rec;
    const QString machine = FromGbk(r.machine);

    if (FTK) {
        const QString ticket = FromGbk(r.ticket);
        if (ticket.isEmpty())
            return;
        const auto found = LookupByAllowID(ticket);
        if (!found || !*found)
            return;
        const TStudentIdentity &id = **found;
        int state = id.student.state;
        const bool inRoster = FRoster.FindByAllowID(ticket);
        if (inRoster)
            state = FRoster.GetState();
        if (IsFinishedState(state))
            return;
        if (inRoster) {
            enterExam(peer, machine);
        } else {
            FRoster.AddStudent(id.school, id.grade, ticket, machine, peer, ssInExam, id.student.name,
                               id.student.seat, id.className);
        }
        return;
    }

    if (FIsOneClass) {
        if (!FRoster.FindBySeat(r.seat))
            return;
        if (r.school != ToGbk(FExamSchool) || r.grade != ToGbk(FExamGrade) || r.klass != ToGbk(FExamClass))
            return;
        if (IsFinishedState(FRoster.GetState()) || ToGbk(FRoster.GetName()) != r.name)
            return;
        enterExam(peer, machine);
        return;
    }

    if (r.school != ToGbk(FExamSchool))
        return;
    const QString grade = FromGbk(r.grade);
    const QString className = FromGbk(r.klass);
    const auto found = LookupStudent(FExamSchool, grade, className, r.seat);
    if (!found || !*found)
        return;
    int state = (*found)->state;
    const bool inRoster = FRoster.FindStudent(FExamSchool, grade, r.seat, className);
    if (inRoster)
        state = FRoster.GetState();
    if (IsFinishedState(state))
        return;
    if (inRoster) {
        enterExam(peer, machine);
    } else {
        FRoster.AddStudent(FExamSchool, grade, QString(), machine, peer, ssInExam, (*found)->name, r.seat,
                           className);
    }
}

void TExamSession::registerStudent(const QString &peer, const QByteArray &body)
{
    // Registration is open only when the exam allows it.
    if (!FRegBySelf)
        return;
    auto rec = STUDENT_RECORD::Decode(body);
    if (!rec)
        return;
    STUDENT_RECORD &r = *rec;
    const QString school = FExamSchool;
    const QString grade = FIsOneClass ? FExamGrade : FromGbk(r.grade);
    const QString className = FIsOneClass ? FExamClass : FromGbk(r.klass);
    const QString name = FromGbk(r.name);
    const QString machine = FromGbk(r.machine);
    const auto found = LookupStudent(school, grade, className, r.seat);
    if (!found)
        return;
    if (*found) {
        r.name = ToGbk((*found)->name);
        send(peer, MSG_REGISTER_EXISTS, r.Encode());
        return;
    }
    const QString ticket = NextAllowID();
    if (ticket.isEmpty())
        return;
    if (!SaveStudentState(school, grade, ssNotLoggedIn, ticket, name, r.seat, className))
        return;
    if (FIsOneClass)
        FRoster.SetClassStudent(r.seat, name, machine, kNoAddress, ssRegistered, ticket);
    else
        FRoster.AddStudent(school, grade, QString(), machine, kNoAddress, ssRegistered, name, r.seat,
                           className);
    send(peer, MSG_REGISTER_OK, QByteArray());
}

void TExamSession::paperRequest(const QString &peer, const QByteArray &body)
{
    const auto r = STUDENT_RECORD::Decode(body);
    if (!r)
        return;
    if (!FTK && FIsOneClass) {
        if (FRandomPaper && !ChoosePaper(false))
            return;
        const auto bytes = paper(ToGbk(FExamGrade), ToGbk(FExamPaper));
        if (bytes)
            send(peer, MSG_PAPER, *bytes);
        return;
    }
    const QByteArray grade = r->grade;
    std::optional<QByteArray> bytes;
    bool foreign = false;
    if (FMuster.SelectGrade(grade)) {
        const QByteArray name = FMuster.PickRandomPaper();
        if (!name.isEmpty())
            bytes = paper(grade, name, &foreign);
    }
    if (foreign)
        return; // a paper of another program's version: reported, and the client gets nothing
    if (bytes)
        send(peer, MSG_PAPER, *bytes);
    else
        send(peer, MSG_NO_PAPER, NoPaperBody(grade));
}

} // namespace exam
