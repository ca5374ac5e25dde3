// The console's decision on every session message a client sends, in each exam mode,
// and the hand-in checks.
#include "Clientmessages.h"

#include "Answerkey.h"
#include "Consoledebug.h"
#include "Gbk.h"
#include "Oneline.h"
#include "Memcpy.h"
#include "Paperlayout_p.h"
#include "Serverdata.h"
#include "Session.h"
#include "Subjects.h"

#include <QtEndian>

using namespace Qt::StringLiterals;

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

// The texts of a record a client sent with every control character made a space: what a
// login or registration stores (a name, a class, a machine name) must never split a line
// or a column of an export or a log. The change is logged.
void CleanRecord(STUDENT_RECORD &r, const QString &peer)
{
    bool any = false;
    for (QByteArray *field : {&r.school, &r.grade, &r.klass, &r.name, &r.machine, &r.ticket}) {
        bool changed = false;
        *field = SpacedControls(*field, &changed);
        any = any || changed;
    }
    if (any)
        qCInfo(lcConsole).noquote() << "control characters sent from" << peer << "became spaces:" << Who(r);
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

struct TClientMessages::THandIn {
    TSheetOwner owner;
    QString key;        // entryKey
    bool retry = false; // the entry's stored sheet came from this address: a lost acknowledgement
};

TClientMessages::TClientMessages(TExamSession &session) : FSession(session) {}

const TStartParams &TClientMessages::params() const
{
    return FSession.Params();
}

TStudents &TClientMessages::roster() const
{
    return FSession.Roster();
}

void TClientMessages::send(const QString &peer, qint32 code, const QByteArray &body)
{
    FSession.Net().Send(peer, code, body);
}

void TClientMessages::Handle(const QString &peer, qint32 code, const QByteArray &body)
{
    using THandler = void (TClientMessages::*)(const QString &, const QByteArray &);
    static constexpr struct {
        qint32 code;
        THandler handle;
    } kHandlers[] = {
        {MSG_LOGIN, &TClientMessages::login},        {MSG_LOGOUT, &TClientMessages::logout},
        {MSG_RELOGIN, &TClientMessages::relogin},    {MSG_REGISTER, &TClientMessages::registerStudent},
        {MSG_PAPER, &TClientMessages::paperRequest}, {MSG_HAND_IN, &TClientMessages::handInMessage},
    };
    if (!FSession.ExamRunning())
        return;
    for (const auto &h : kHandlers) {
        if (h.code == code) {
            (this->*h.handle)(peer, body);
            return;
        }
    }
}

void TClientMessages::refuseLoginWith(const QString &peer, qint32 code, const STUDENT_RECORD &r)
{
    qCInfo(lcConsole).noquote() << "refused the login of" << Who(r) << "from" << peer << "-"
                                << LoginRefusal(code);
    send(peer, code, r.Encode());
}

bool TClientMessages::refuseLogin(const QString &peer, int state, const STUDENT_RECORD &r)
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

void TClientMessages::enterExam(const QString &peer, const QString &machine)
{
    TStudents &roster = this->roster();
    qCInfo(lcConsole).noquote() << roster.GetName() << "entered the exam from" << peer << machine;
    // The roster's current entry is the student who has just come into the exam.
    roster.SetState(ssInExam);
    roster.SetIP(peer);
    roster.SetMachineName(machine);
}

void TClientMessages::admit(bool inRoster, const QString &peer, const QString &machine, TNewEntry entry)
{
    if (inRoster) {
        enterExam(peer, machine);
        return;
    }
    entry.ip = peer;
    entry.machine = machine;
    entry.state = ssInExam;
    qCInfo(lcConsole).noquote() << entry.name << "entered the exam from" << peer << machine;
    roster().AddStudent(entry);
}

void TClientMessages::logon(const QString &peer, const QByteArray &body, const TLogonModes &modes)
{
    auto rec = STUDENT_RECORD::Decode(body);
    if (!rec)
        return;
    STUDENT_RECORD &r = *rec;
    CleanRecord(r, peer);
    const TStartParams &p = params();
    const TLogonHandler handle = p.tk ? modes.byTicket : p.isOneClass ? modes.inOneClass : modes.bySeat;
    (this->*handle)(peer, r, FromGbk(r.machine));
}

void TClientMessages::login(const QString &peer, const QByteArray &body)
{
    logon(
        peer, body,
        {&TClientMessages::loginByTicket, &TClientMessages::loginInOneClass, &TClientMessages::loginBySeat});
}

void TClientMessages::loginByTicket(const QString &peer, STUDENT_RECORD &r, const QString &machine)
{
    const QString ticket = FromGbk(r.ticket);
    const auto found = FSession.LookupByAllowID(ticket);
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
    TStudents &roster = this->roster();
    int state = id.student.state;
    const bool inRoster = roster.FindByAllowID(ticket);
    if (inRoster)
        state = roster.GetState();
    if (refuseLogin(peer, state, r))
        return;
    admit(inRoster, peer, machine,
          {.key = {id.school, id.grade, id.className, id.student.seat},
           .name = id.student.name,
           .allowId = ticket});
    send(peer, MSG_LOGIN_OK, r.Encode());
}

void TClientMessages::loginInOneClass(const QString &peer, STUDENT_RECORD &r, const QString &machine)
{
    const TStartParams &p = params();
    TStudents &roster = this->roster();
    r.school = ToGbk(p.school);
    if (!roster.FindBySeat(r.seat)) {
        refuseLoginWith(peer, MSG_LOGIN_UNKNOWN, r);
        return;
    }
    r.grade = ToGbk(p.grade);
    r.klass = ToGbk(p.className);
    r.ticket = ToGbk(roster.GetAllowID());
    r.name = ToGbk(roster.GetName());
    const int state = roster.GetState();
    if (refuseLogin(peer, state, r))
        return;
    enterExam(peer, machine);
    send(peer, MSG_LOGIN_OK, r.Encode());
}

void TClientMessages::loginBySeat(const QString &peer, STUDENT_RECORD &r, const QString &machine)
{
    const TStartParams &p = params();
    TStudents &roster = this->roster();
    r.school = ToGbk(p.school);
    const TSeatKey key{p.school, FromGbk(r.grade), FromGbk(r.klass), r.seat};
    const auto found = FSession.LookupStudent(key);
    if (!found)
        return;
    if (!*found) {
        refuseLoginWith(peer, MSG_LOGIN_UNKNOWN, r);
        return;
    }
    QString name = (*found)->name;
    int state = (*found)->state;
    const bool inRoster = roster.FindStudent(key);
    if (inRoster) {
        state = roster.GetState();
        name = roster.GetName();
    }
    r.name = ToGbk(name);
    if (refuseLogin(peer, state, r))
        return;
    // The entry keeps the pupil's ticket, so a sheet that names it is his.
    admit(inRoster, peer, machine, {.key = key, .name = name, .allowId = (*found)->allowId});
    send(peer, MSG_LOGIN_OK, r.Encode());
}

void TClientMessages::logout(const QString &peer, const QByteArray &body)
{
    const auto r = STUDENT_RECORD::Decode(body);
    if (!r)
        return;
    // Only the client that logged the student in can take its login back: the entry is
    // found by the sender's address, and its seat must be the one named.
    TStudents &roster = this->roster();
    for (int i = 0; i < roster.Count(); ++i) {
        const TStudent &s = roster.At(i);
        if (s.ip == peer && s.seat == r->seat && IsInExamState(s.state)) {
            qCInfo(lcConsole).noquote() << s.name << "logged out from" << peer;
            roster.FindByIP(peer);
            roster.SetState(ssNotLoggedIn);
            roster.SetIP(kNoAddress);
            roster.SetMachineName(kNoAddress);
            return;
        }
    }
}

void TClientMessages::relogin(const QString &peer, const QByteArray &body)
{
    logon(peer, body,
          {&TClientMessages::reloginByTicket, &TClientMessages::reloginInOneClass,
           &TClientMessages::reloginBySeat});
}

void TClientMessages::reloginByTicket(const QString &peer, STUDENT_RECORD &r, const QString &machine)
{
    const QString ticket = FromGbk(r.ticket);
    if (ticket.isEmpty())
        return;
    const auto found = FSession.LookupByAllowID(ticket);
    if (!found || !*found)
        return;
    const TStudentIdentity &id = **found;
    TStudents &roster = this->roster();
    int state = id.student.state;
    const bool inRoster = roster.FindByAllowID(ticket);
    if (inRoster)
        state = roster.GetState();
    if (IsFinishedState(state) || (inRoster && !mayTakeOver(peer)))
        return;
    admit(inRoster, peer, machine,
          {.key = {id.school, id.grade, id.className, id.student.seat},
           .name = id.student.name,
           .allowId = ticket});
}

void TClientMessages::reloginInOneClass(const QString &peer, STUDENT_RECORD &r, const QString &machine)
{
    const TStartParams &p = params();
    TStudents &roster = this->roster();
    if (!roster.FindBySeat(r.seat))
        return;
    if (r.school != ToGbk(p.school) || r.grade != ToGbk(p.grade) || r.klass != ToGbk(p.className))
        return;
    // The client's name was cleaned as it arrived; so is the stored one here (a name
    // stored before names were cleaned).
    if (IsFinishedState(roster.GetState()) || SpacedControls(ToGbk(roster.GetName())) != r.name)
        return;
    if (!mayTakeOver(peer))
        return;
    enterExam(peer, machine);
}

void TClientMessages::reloginBySeat(const QString &peer, STUDENT_RECORD &r, const QString &machine)
{
    const TStartParams &p = params();
    TStudents &roster = this->roster();
    if (r.school != ToGbk(p.school))
        return;
    const TSeatKey key{p.school, FromGbk(r.grade), FromGbk(r.klass), r.seat};
    const auto found = FSession.LookupStudent(key);
    if (!found || !*found)
        return;
    int state = (*found)->state;
    const bool inRoster = roster.FindStudent(key);
    if (inRoster)
        state = roster.GetState();
    if (IsFinishedState(state) || (inRoster && !mayTakeOver(peer)))
        return;
    admit(inRoster, peer, machine, {.key = key, .name = (*found)->name, .allowId = (*found)->allowId});
}

void TClientMessages::registerStudent(const QString &peer, const QByteArray &body)
{
    const TStartParams &p = params();
    // Registration is open only when the exam allows it.
    if (!p.regBySelf) {
        qCInfo(lcConsole).noquote() << "refused a registration from" << peer << "- registration is closed";
        return;
    }
    auto rec = STUDENT_RECORD::Decode(body);
    if (!rec)
        return;
    STUDENT_RECORD &r = *rec;
    CleanRecord(r, peer);
    const TSeatKey key{p.school, p.isOneClass ? p.grade : FromGbk(r.grade),
                       p.isOneClass ? p.className : FromGbk(r.klass), r.seat};
    const QString name = FromGbk(r.name);
    const QString machine = FromGbk(r.machine);
    const auto found = FSession.LookupStudent(key);
    if (!found)
        return;
    if (*found) {
        r.name = ToGbk((*found)->name);
        qCInfo(lcConsole).noquote() << "refused the registration of" << Who(r) << "from" << peer
                                    << "- the seat is taken";
        send(peer, MSG_REGISTER_EXISTS, r.Encode());
        return;
    }
    const QString ticket = FSession.NextAllowID();
    if (ticket.isEmpty())
        return;
    if (!FSession.SaveStudentState(key, ssNotLoggedIn, ticket, name))
        return;
    if (p.isOneClass)
        roster().SetClassStudent(r.seat, name, machine, kNoAddress, ssRegistered, ticket);
    else
        roster().AddStudent(
            {.key = key, .name = name, .ip = kNoAddress, .machine = machine, .state = ssRegistered});
    qCInfo(lcConsole).noquote() << "registered" << Who(r) << "from" << peer << "with ticket" << ticket;
    send(peer, MSG_REGISTER_OK, QByteArray());
}

void TClientMessages::paperRequest(const QString &peer, const QByteArray &body)
{
    const auto r = STUDENT_RECORD::Decode(body);
    if (!r)
        return;
    if (!params().tk && params().isOneClass) {
        if (params().randomPaper && !FSession.ChoosePaper(false))
            return;
        const QByteArray grade = ToGbk(params().grade), name = ToGbk(params().paper);
        const auto bytes = FSession.Paper(grade, name);
        if (bytes) {
            rememberPaper(peer, grade + '\0' + name);
            send(peer, MSG_PAPER, *bytes);
        }
        return;
    }
    const QByteArray grade = r->grade;
    const QByteArray name = FSession.DrawPaper(grade);
    const auto bytes = name.isEmpty() ? TResult<QByteArray>(TFailure{int(TPaperFailure::Missing), {}})
                                      : FSession.Paper(grade, name);
    if (bytes.Code() == int(TPaperFailure::Foreign)) {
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

bool TClientMessages::mayTakeOver(const QString &peer) const
{
    // The roster's current entry is the student who asks to be taken back. One who is in
    // the exam on another PC is taken over only once that PC's connection is gone (a
    // student moved after a crash); his own PC reconnecting always may.
    if (!IsInExamState(roster().GetState()))
        return true;
    const QString holder = roster().GetIP();
    return holder == peer || !FSession.Net().HasConnection(holder);
}

int TClientMessages::sheetEntry(const QString &school, const QString &grade, const QString &className,
                                int seat, const QString &ticket) const
{
    const TStudents &roster = this->roster();
    const auto find = [&roster](auto match) {
        for (int i = 0; i < roster.Count(); ++i)
            if (match(roster.At(i)))
                return i;
        return -1;
    };
    const TStartParams &p = params();
    if (p.tk) {
        if (ticket.isEmpty())
            return -1;
        return find([&](const TStudent &s) { return s.allowId == ticket; });
    }
    int row = -1;
    if (p.isOneClass && school == p.school && grade == p.grade && className == p.className)
        row = find([&](const TStudent &s) { return s.seat == seat; });
    if (row < 0)
        row = find([&](const TStudent &s) {
            return s.seat == seat && s.className == className && s.grade == grade && s.school == school;
        });
    return row;
}

int TClientMessages::handedInEntry(const QString &school, const QString &grade, const QString &className,
                                   int seat, const QString &ticket)
{
    // A class exam loads its whole class into the roster, finished pupils included; in the
    // other modes the roster holds only those who logged in since the exam was started, so
    // after a console restart a pupil whose sheet was stored before it is in no entry (his
    // re-identification is refused: he has finished). His sheet brings his entry back when
    // the database says he handed in; HandIn then takes it only as the same sheet again
    // from the address stamped in the stored one (a lost acknowledgement). A pupil who has
    // not handed in gets no entry here: he comes back into the exam by re-identifying.
    const TStartParams &p = params();
    if (p.isOneClass && !p.tk)
        return -1;
    TNewEntry entry{.ip = kNoAddress, .machine = kNoAddress};
    if (p.tk) {
        if (ticket.isEmpty())
            return -1;
        const auto found = FSession.LookupByAllowID(ticket);
        if (!found || !*found || !IsFinishedState((*found)->student.state))
            return -1;
        const TStudentIdentity &id = **found;
        entry.key = {id.school, id.grade, id.className, id.student.seat};
        entry.name = id.student.name;
        entry.allowId = ticket;
        entry.state = id.student.state;
    } else {
        if (school != p.school)
            return -1;
        entry.key = {school, grade, className, seat};
        const auto found = FSession.LookupStudent(entry.key);
        if (!found || !*found || !IsFinishedState((*found)->state))
            return -1;
        entry.name = (*found)->name;
        entry.allowId = (*found)->allowId;
        entry.state = (*found)->state;
    }
    qCInfo(lcConsole).noquote() << entry.name
                                << "handed in before the console was restarted; the entry is back";
    roster().AddStudent(entry);
    return roster().Count() - 1;
}

QString TClientMessages::entryKey(const TStudent &s) const
{
    if (params().tk)
        return u"T|"_s + s.allowId;
    if (params().isOneClass && s.school.isEmpty())
        return u"S|%1"_s.arg(s.seat);
    return u"%1|%2|%3|%4"_s.arg(s.school, s.grade, s.className).arg(s.seat);
}

void TClientMessages::rememberPaper(const QString &peer, const QByteArray &key)
{
    const TStudents &roster = this->roster();
    for (int i = 0; i < roster.Count(); ++i) {
        const TStudent &s = roster.At(i);
        if (s.ip == peer && IsInExamState(s.state))
            FHandedOut.insert(entryKey(s), key);
    }
}

QByteArray TClientMessages::paperOfSheet(const TStudent &s, const QByteArray &sheet)
{
    const QString key = entryKey(s);
    const QByteArray known = FHandedOut.value(key);
    if (!known.isEmpty() && !FSession.AnswerKey(known).isEmpty())
        return known;
    // Not handed out in this run (the console was restarted): the paper of the student's
    // grade with the sheet's questions. Papers of a grade often carry the same question
    // numbers (they count from 1 in every paper), so the one whose title, time and author
    // the sheet kept is taken first: its reference answers are the ones the sheet is
    // marked by.
    const QByteArray grade = ToGbk(params().isOneClass && !params().tk ? params().grade : s.grade);
    const auto kept = [](const QByteArray &bytes) { return bytes.mid(htTitle, htInvigilator - htTitle); };
    QByteArray chosen;
    for (const QByteArray &name : FSession.PaperNames(grade)) {
        const QByteArray k = grade + '\0' + name;
        if (!FSession.Paper(grade, name))
            continue;
        const QByteArray answerKey = FSession.AnswerKey(k);
        if (!SameQuestions(answerKey, sheet))
            continue;
        if (kept(answerKey) == kept(sheet)) {
            chosen = k;
            break;
        }
        if (chosen.isEmpty())
            chosen = k;
    }
    if (!chosen.isEmpty())
        FHandedOut.insert(key, chosen);
    return chosen;
}

namespace
{

// The pupil a sheet names, as it names him.
QString SheetPupil(const QByteArray &sheet)
{
    const char *h = sheet.constData();
    QString pupil = u"%1 %2 %3 %4号 %5"_s
                        .arg(FieldText(h + htSchoolName, 20), FieldText(h + htGradeName, 20),
                             FieldText(h + htClassName, 20))
                        .arg(qFromLittleEndian<qint32>(h + layout::kSeat))
                        .arg(FieldText(h + htStudentName, 20));
    const QString ticket = FieldText(h + htAllowID, 20);
    if (!ticket.isEmpty())
        pupil += u" 准考证号 "_s + ticket;
    return pupil;
}

} // namespace

void TClientMessages::refuseSheet(const QString &peer, const QString &why, const QByteArray &sheet)
{
    const QString pupil = SheetPupil(sheet);
    FSession.RecordSheetRefusal(peer, pupil, why);
    emit FSession.PeerRefused(u"答卷未收（%1）：来自 %2，%3"_s.arg(why, peer, pupil));
}

std::optional<TClientMessages::THandIn> TClientMessages::sheetOwner(const QByteArray &sheet,
                                                                    const QString &ip)
{
    const char *h = sheet.constData();
    const int seat = qFromLittleEndian<qint32>(h + layout::kSeat);
    const QString className = FieldText(h + htClassName, 20);
    const QString grade = FieldText(h + htGradeName, 20);
    const QString school = FieldText(h + htSchoolName, 20);
    const QString ticket = FieldText(h + htAllowID, 20);

    // The sheet must name a roster entry, field for field, and come from the address that
    // holds it: a student who logged in or re-identified on it during this exam.
    int row = sheetEntry(school, grade, className, seat, ticket);
    if (row < 0)
        row = handedInEntry(school, grade, className, seat, ticket);
    if (row < 0) {
        refuseSheet(ip, u"考生不在本场考试中"_s, sheet);
        return std::nullopt;
    }
    THandIn o{{row, roster().At(row), {}, ReceiptCode(sheet)}, {}, false};
    const TStudent &entry = o.owner.entry;
    const TStartParams &p = params();
    const bool oneClass = p.isOneClass && !p.tk;
    o.owner.seat = {oneClass ? p.school : entry.school, oneClass ? p.grade : entry.grade,
                    oneClass ? p.className : entry.className, entry.seat};
    const TSeatKey &k = o.owner.seat;
    const auto field = [](const QString &text) {
        char buf[kFieldSize];
        CopyToField(buf, ToGbk(text), kFieldSize);
        return FieldBytes(buf, kFieldSize);
    };
    // The ticket is the login only in a unified exam; elsewhere a client writes none on
    // the sheet, and one that does must write the pupil's own.
    const QByteArray sheetTicket = FieldBytes(h + htAllowID, 20);
    const bool ticketFits = p.tk ? sheetTicket == field(entry.allowId)
                                 : sheetTicket.isEmpty() || sheetTicket == field(entry.allowId);
    if (seat != entry.seat || FieldBytes(h + htSchoolName, 20) != field(k.school) ||
        FieldBytes(h + htGradeName, 20) != field(k.grade) ||
        FieldBytes(h + htClassName, 20) != field(k.className) ||
        FieldBytes(h + htStudentName, 20) != field(entry.name) || !ticketFits) {
        refuseSheet(ip, u"答卷上的考生信息与登录的考生不符"_s, sheet);
        return std::nullopt;
    }
    o.key = entryKey(entry);
    // A finished pupil's sheet again is a retry when it comes from where his stored sheet
    // came from. This run remembers the address; after the console was restarted the
    // stored sheet itself tells it (the address is stamped into it), so the bytes
    // compared in HandIn decide.
    const auto from = FHandedInFrom.constFind(o.key);
    o.retry = IsFinishedState(entry.state) && (from == FHandedInFrom.cend() || *from == ip);
    if (!o.retry && (!IsInExamState(entry.state) || entry.ip != ip)) {
        refuseSheet(ip, u"考生没有在该机器上登录"_s, sheet);
        return std::nullopt;
    }
    return o;
}

std::optional<TRebuiltSheet> TClientMessages::rebuildSheet(const QByteArray &sheet, const THandIn &o,
                                                           const QString &ip)
{
    // The stored sheet is the paper the student was handed, with his answers.
    const TStudent &entry = o.owner.entry;
    const TSeatKey &k = o.owner.seat;
    const QByteArray paperKey = paperOfSheet(entry, sheet);
    auto rebuilt = paperKey.isEmpty() ? std::nullopt : RebuildSheetParts(FSession.AnswerKey(paperKey), sheet);
    if (!rebuilt) {
        refuseSheet(ip, u"答卷与发给考生的试卷不符"_s, sheet);
        return std::nullopt;
    }
    QByteArray &head = rebuilt->head;
    char *out = head.data();
    CopyToField(out + htInvigilator, ToGbk(FSession.Invigilator()), 20);
    StampSheetAddress(head, ToGbk(ip));
    qToLittleEndian<qint32>(entry.seat, out + layout::kSeat);
    CopyToField(out + htStudentName, ToGbk(entry.name), 20);
    CopyToField(out + htClassName, ToGbk(k.className), 20);
    CopyToField(out + htGradeName, ToGbk(k.grade), 20);
    CopyToField(out + htSchoolName, ToGbk(k.school), 20);
    // The ticket as the client wrote it (checked: the entry's, or none outside a unified
    // exam): a sheet names a ticket only when the pupil logged in by it.
    CopyToField(out + htAllowID,
                params().tk ? ToGbk(entry.allowId) : FieldBytes(sheet.constData() + htAllowID, 20), 20);
    return rebuilt;
}

bool TClientMessages::HandIn(const QString &ip, const QByteArray &sheet)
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
        const auto stored = FSession.Store().Load(owner->owner.seat);
        if (!stored || stored->size() != rebuilt->size() || !stored->startsWith(rebuilt->head) ||
            QByteArrayView(*stored).sliced(rebuilt->head.size()) != rebuilt->files) {
            refuseSheet(ip, u"考生已经交卷"_s, sheet);
            return false;
        }
        // The pupil's client shows the code of what it sent this time.
        FSession.Roster().SetReceiptAt(owner->owner.row, owner->owner.receipt);
    } else {
        if (const auto stored = FSession.StoreSheet(*rebuilt, owner->owner, ip); !stored) {
            // Reported already (a box in the window, an error event headless); the row
            // is marked and the refusal listed, with the reason in the log.
            FSession.RecordSheetRefusal(ip, SheetPupil(sheet), stored.Text());
            return false;
        }
        FHandedInFrom.insert(owner->key, ip);
    }
    send(ip, MSG_HAND_IN_OK, HandInOkBody());
    return true;
}

void TClientMessages::Forget()
{
    FHandedOut.clear();
    FHandedInFrom.clear();
}

} // namespace exam
