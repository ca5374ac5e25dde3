#pragma once
// TClientMessages: the console's decision on every session message a client sends (login,
// logout, re-login, registration, paper request, hand-in) in each exam mode, and the
// hand-in checks: a sheet is taken only from the address that holds the roster entry it
// names, and only as answers to the paper that entry was handed. It remembers which paper
// every entry was handed and where its stored sheet came from; the session owns it and
// keeps the state and the operations it calls.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace exam
{

class TExamSession;
struct STUDENT_RECORD;
struct TNewEntry;
struct TRebuiltSheet;
struct TSheetOwner;
struct TStartParams;
struct TStudent;
class TStudents;

class TClientMessages
{
public:
    explicit TClientMessages(TExamSession &session);

    // One message of a client; nothing happens while no exam runs.
    void Handle(const QString &peer, qint32 code, const QByteArray &body);
    // A hand-in from `ip` (the sending address, or the one stamped in the sheet). The
    // reply 53 goes out only once the sheet is stored; true then.
    bool HandIn(const QString &ip, const QByteArray &sheet);
    // Forgets the papers handed out and the sheets taken (a new exam, or the end of one).
    void Forget();

private:
    // A sheet's roster entry as the hand-in checks found it.
    struct THandIn;

    const TStartParams &params() const;
    TStudents &roster() const;
    void send(const QString &peer, qint32 code, const QByteArray &body);

    // A login or a re-login goes to the handler of the exam's mode: by ticket, in a one-class
    // exam, or by the grade, class and seat the client names. The record is cleaned first.
    using TLogonHandler = void (TClientMessages::*)(const QString &peer, STUDENT_RECORD &r,
                                                    const QString &machine);
    struct TLogonModes {
        TLogonHandler byTicket, inOneClass, bySeat;
    };
    void logon(const QString &peer, const QByteArray &body, const TLogonModes &modes);
    void login(const QString &peer, const QByteArray &body);
    void loginByTicket(const QString &peer, STUDENT_RECORD &r, const QString &machine);
    void loginInOneClass(const QString &peer, STUDENT_RECORD &r, const QString &machine);
    void loginBySeat(const QString &peer, STUDENT_RECORD &r, const QString &machine);
    bool refuseLogin(const QString &peer, int state, const STUDENT_RECORD &r);
    // Answers a login with a refusal (13, 14 or 15) and logs it.
    void refuseLoginWith(const QString &peer, qint32 code, const STUDENT_RECORD &r);
    void enterExam(const QString &peer, const QString &machine);
    // The student comes into the exam from the peer: his roster entry (the current one)
    // when he has one, else a new entry.
    void admit(bool inRoster, const QString &peer, const QString &machine, TNewEntry entry);
    void logout(const QString &peer, const QByteArray &body);
    void relogin(const QString &peer, const QByteArray &body);
    void reloginByTicket(const QString &peer, STUDENT_RECORD &r, const QString &machine);
    void reloginInOneClass(const QString &peer, STUDENT_RECORD &r, const QString &machine);
    void reloginBySeat(const QString &peer, STUDENT_RECORD &r, const QString &machine);
    void registerStudent(const QString &peer, const QByteArray &body);
    void paperRequest(const QString &peer, const QByteArray &body);
    void handInMessage(const QString &peer, const QByteArray &body) { HandIn(peer, body); }

    bool mayTakeOver(const QString &peer) const;
    int sheetEntry(const QString &school, const QString &grade, const QString &className, int seat,
                   const QString &ticket) const;
    // The entry of a pupil whose sheet was stored before the console was restarted, made
    // from his database row; -1 when the database does not say he handed in.
    int handedInEntry(const QString &school, const QString &grade, const QString &className, int seat,
                      const QString &ticket);
    QString entryKey(const TStudent &s) const;
    void rememberPaper(const QString &peer, const QByteArray &key);
    QByteArray paperOfSheet(const TStudent &s, const QByteArray &sheet);
    void refuseSheet(const QString &peer, const QString &why, const QByteArray &sheet);
    // The entry that may hand in this sheet from `ip`; nothing (refused and reported) when
    // the sheet names no such entry or the entry is not logged in there.
    std::optional<THandIn> sheetOwner(const QByteArray &sheet, const QString &ip);
    // The stored form of a sheet: the paper the student was handed with his answers and
    // the entry's identity. Nothing (refused) when it does not fit that paper.
    // The header and questions are rebuilt; the file area stays in the arrived sheet.
    std::optional<TRebuiltSheet> rebuildSheet(const QByteArray &sheet, const THandIn &owner,
                                              const QString &ip);

    TExamSession &FSession;
    QHash<QString, QByteArray> FHandedOut; // roster entry -> paper it was handed
    QHash<QString, QString> FHandedInFrom; // roster entry -> address its stored sheet came from
};

} // namespace exam
