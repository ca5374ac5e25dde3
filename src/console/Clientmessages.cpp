// The console's decision on every session message a client sends, in each exam mode.
#include "Session.h"

#include "Answerkey.h"
#include "Consoledebug.h"
#include "Gbk.h"
#include "Memcpy.h"
#include "Serverdata.h"
#include "Subjects.h"
#include "Tcpserver.h"

#include <QtEndian>

namespace exam
{

namespace
{

const QString kNoAddress = QStringLiteral("...");

// The student a record names, for the log: school, grade, class, seat, name and ticket
// as far as the client filled them in.
QString Who(const STUDENT_RECORD &r)
{
    QStringList parts;
    for (const QByteArray &field : {r.school, r.grade, r.klass})
        if (!field.isEmpty())
            parts << FromGbk(field);
    parts << QStringLiteral("seat %1").arg(r.seat);
    if (!r.name.isEmpty())
        parts << FromGbk(r.name);
    if (!r.ticket.isEmpty())
        parts << QStringLiteral("ticket ") + FromGbk(r.ticket);
    return parts.join(u' ');
}

// Why the console answered a login with this code.
const char *LoginRefusal(qint32 code)
{
    switch (code) {
    case MSG_LOGIN_BUSY:
        return "already in the exam";
    case MSG_LOGIN_DONE:
        return "already handed in";
    default:
        return "unknown student";
    }
}

} // namespace

void TExamSession::refuseLoginWith(const QString &peer, qint32 code, const STUDENT_RECORD &r)
{
    qCInfo(lcConsole).noquote() << "refused the login of" << Who(r) << "from" << peer << "-"
                                << LoginRefusal(code);
    send(peer, code, r.Encode());
}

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
    case MSG_HAND_IN:
        handIn(peer, body);
        break;
    default:
        break;
    }
}

bool TExamSession::refuseLogin(const QString &peer, int state, const STUDENT_RECORD &r)
{
    // A student already in the exam, or one who has handed in, cannot log in again.
    if (IsInExamState(state)) {
        refuseLoginWith(peer, MSG_LOGIN_BUSY, r);
        return true;
    }
    if (IsFinishedState(state)) {
        refuseLoginWith(peer, MSG_LOGIN_DONE, r);
        return true;
    }
    return false;
}

void TExamSession::enterExam(const QString &peer, const QString &machine)
{
    qCInfo(lcConsole).noquote() << FRoster.GetName() << "entered the exam from" << peer << machine;
    // The roster's current entry is the student who has just come into the exam.
    FRoster.SetState(ssInExam);
    FRoster.SetIP(peer);
    FRoster.SetMachineName(machine);
}

void TExamSession::admit(bool inRoster, const QString &peer, const QString &machine, TNewEntry entry)
{
    if (inRoster) {
        enterExam(peer, machine);
        return;
    }
    entry.ip = peer;
    entry.machine = machine;
    entry.state = ssInExam;
    qCInfo(lcConsole).noquote() << entry.name << "entered the exam from" << peer << machine;
    FRoster.AddStudent(entry);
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
            refuseLoginWith(peer, MSG_LOGIN_UNKNOWN, r);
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
        admit(inRoster, peer, machine,
              {.key = {id.school, id.grade, id.className, id.student.seat},
               .name = id.student.name,
               .allowId = ticket});
        send(peer, MSG_LOGIN_OK, r.Encode());
        return;
    }

    r.school = ToGbk(FExamSchool);
    if (FIsOneClass) {
        if (!FRoster.FindBySeat(r.seat)) {
            refuseLoginWith(peer, MSG_LOGIN_UNKNOWN, r);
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

    const TSeatKey key{FExamSchool, FromGbk(r.grade), FromGbk(r.klass), r.seat};
    const auto found = LookupStudent(key);
    if (!found)
        return;
    if (!*found) {
        refuseLoginWith(peer, MSG_LOGIN_UNKNOWN, r);
        return;
    }
    QString name = (*found)->name;
    int state = (*found)->state;
    const bool inRoster = FRoster.FindStudent(key);
    if (inRoster) {
        state = FRoster.GetState();
        name = FRoster.GetName();
    }
    r.name = ToGbk(name);
    if (refuseLogin(peer, state, r))
        return;
    admit(inRoster, peer, machine, {.key = key, .name = name});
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
            qCInfo(lcConsole).noquote() << s.name << "logged out from" << peer;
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
        if (IsFinishedState(state) || (inRoster && !mayTakeOver(peer)))
            return;
        admit(inRoster, peer, machine,
              {.key = {id.school, id.grade, id.className, id.student.seat},
               .name = id.student.name,
               .allowId = ticket});
        return;
    }

    if (FIsOneClass) {
        if (!FRoster.FindBySeat(r.seat))
            return;
        if (r.school != ToGbk(FExamSchool) || r.grade != ToGbk(FExamGrade) || r.klass != ToGbk(FExamClass))
            return;
        if (IsFinishedState(FRoster.GetState()) || ToGbk(FRoster.GetName()) != r.name)
            return;
        if (!mayTakeOver(peer))
            return;
        enterExam(peer, machine);
        return;
    }

    if (r.school != ToGbk(FExamSchool))
        return;
    const TSeatKey key{FExamSchool, FromGbk(r.grade), FromGbk(r.klass), r.seat};
    const auto found = LookupStudent(key);
    if (!found || !*found)
        return;
    int state = (*found)->state;
    const bool inRoster = FRoster.FindStudent(key);
    if (inRoster)
        state = FRoster.GetState();
    if (IsFinishedState(state) || (inRoster && !mayTakeOver(peer)))
        return;
    admit(inRoster, peer, machine, {.key = key, .name = (*found)->name});
}

void TExamSession::registerStudent(const QString &peer, const QByteArray &body)
{
    // Registration is open only when the exam allows it.
    if (!FRegBySelf) {
        qCInfo(lcConsole).noquote() << "refused a registration from" << peer << "- registration is closed";
        return;
    }
    auto rec = STUDENT_RECORD::Decode(body);
    if (!rec)
        return;
    STUDENT_RECORD &r = *rec;
    const TSeatKey key{FExamSchool, FIsOneClass ? FExamGrade : FromGbk(r.grade),
                       FIsOneClass ? FExamClass : FromGbk(r.klass), r.seat};
    const QString name = FromGbk(r.name);
    const QString machine = FromGbk(r.machine);
    const auto found = LookupStudent(key);
    if (!found)
        return;
    if (*found) {
        r.name = ToGbk((*found)->name);
        qCInfo(lcConsole).noquote() << "refused the registration of" << Who(r) << "from" << peer
                                    << "- the seat is taken";
        send(peer, MSG_REGISTER_EXISTS, r.Encode());
        return;
    }
    const QString ticket = NextAllowID();
    if (ticket.isEmpty())
        return;
    if (!SaveStudentState(key, ssNotLoggedIn, ticket, name))
        return;
    if (FIsOneClass)
        FRoster.SetClassStudent(r.seat, name, machine, kNoAddress, ssRegistered, ticket);
    else
        FRoster.AddStudent(
            {.key = key, .name = name, .ip = kNoAddress, .machine = machine, .state = ssRegistered});
    qCInfo(lcConsole).noquote() << "registered" << Who(r) << "from" << peer << "with ticket" << ticket;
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
        if (bytes) {
            rememberPaper(peer, ToGbk(FExamGrade) + '\0' + ToGbk(FExamPaper));
            send(peer, MSG_PAPER, *bytes);
        }
        return;
    }
    const QByteArray grade = r->grade;
    std::optional<QByteArray> bytes;
    bool foreign = false;
    QByteArray name;
    if (FMuster.SelectGrade(grade)) {
        name = FMuster.PickRandomPaper();
        if (!name.isEmpty())
            bytes = paper(grade, name, &foreign);
    }
    if (foreign) {
        // A paper of another program's version: reported, and the client gets nothing.
        qCWarning(lcConsole).noquote() << "no paper sent to" << peer << "- the paper is of another version";
        return;
    }
    if (bytes) {
        rememberPaper(peer, grade + '\0' + name);
        send(peer, MSG_PAPER, *bytes);
    } else {
        qCInfo(lcConsole).noquote() << "no paper of grade" << FromGbk(grade) << "for" << peer;
        send(peer, MSG_NO_PAPER, NoPaperBody(grade));
    }
}

// ---- hand-in checks ------------------------------------------------------------------

bool TExamSession::connected(const QString &address) const
{
    if (FProbe)
        return FProbe(address);
    return FServer && FServer->HasConnection(address);
}

bool TExamSession::mayTakeOver(const QString &peer) const
{
    // The roster's current entry is the student who asks to be taken back. One who is in
    // the exam on another PC is taken over only once that PC's connection is gone (a
    // student moved after a crash); his own PC reconnecting always may.
    if (!IsInExamState(FRoster.GetState()))
        return true;
    const QString holder = FRoster.GetIP();
    return holder == peer || !connected(holder);
}

int TExamSession::sheetEntry(const QString &school, const QString &grade, const QString &className, int seat,
                             const QString &ticket) const
{
    const auto find = [this](auto match) {
        for (int i = 0; i < FRoster.Count(); ++i)
            if (match(FRoster.At(i)))
                return i;
        return -1;
    };
    if (FTK) {
        if (ticket.isEmpty())
            return -1;
        return find([&](const TStudent &s) { return s.allowId == ticket; });
    }
    int row = -1;
    if (FIsOneClass && school == FExamSchool && grade == FExamGrade && className == FExamClass)
        row = find([&](const TStudent &s) { return s.seat == seat; });
    if (row < 0)
        row = find([&](const TStudent &s) {
            return s.seat == seat && s.className == className && s.grade == grade && s.school == school;
        });
    return row;
}

QString TExamSession::entryKey(const TStudent &s) const
{
    if (FTK)
        return QStringLiteral("T|") + s.allowId;
    if (FIsOneClass && s.school.isEmpty())
        return QStringLiteral("S|%1").arg(s.seat);
    return QStringLiteral("%1|%2|%3|%4").arg(s.school, s.grade, s.className).arg(s.seat);
}

void TExamSession::rememberPaper(const QString &peer, const QByteArray &key)
{
    for (int i = 0; i < FRoster.Count(); ++i) {
        const TStudent &s = FRoster.At(i);
        if (s.ip == peer && IsInExamState(s.state))
            FHandedOut.insert(entryKey(s), key);
    }
}

QByteArray TExamSession::paperOfSheet(const TStudent &s, const QByteArray &sheet)
{
    const QString key = entryKey(s);
    const QByteArray known = FHandedOut.value(key);
    if (!known.isEmpty() && FAnswerKeys.contains(known))
        return known;
    // Not handed out in this run (the console was restarted): the paper of the student's
    // grade with the sheet's questions.
    const QByteArray grade = ToGbk(FIsOneClass && !FTK ? FExamGrade : s.grade);
    QList<QByteArray> names;
    FMuster.PaperNames(grade, names);
    for (const QByteArray &name : names) {
        const QByteArray k = grade + '\0' + name;
        if (paper(grade, name) && SameQuestions(FAnswerKeys.value(k), sheet)) {
            FHandedOut.insert(key, k);
            return k;
        }
    }
    return {};
}

void TExamSession::refuseSheet(const QString &peer, const QString &why, const QByteArray &sheet)
{
    const char *h = sheet.constData();
    const QString message = QStringLiteral("答卷未收（%1）：来自 %2，%3 %4 %5 %6号 %7")
                                .arg(why, peer, FieldText(h + htSchoolName, 20),
                                     FieldText(h + htGradeName, 20), FieldText(h + htClassName, 20))
                                .arg(qFromLittleEndian<qint32>(h + 112))
                                .arg(FieldText(h + htStudentName, 20));
    qCInfo(lcConsole).noquote() << "refused a sheet:" << message;
    emit PeerRefused(message);
}

void TExamSession::clearHandIns()
{
    FAnswerKeys.clear();
    FHandedOut.clear();
    FHandedInFrom.clear();
}

} // namespace exam
