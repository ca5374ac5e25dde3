// The console's exam session: the decision on every session message in each exam mode,
// the hand-in that is acknowledged only once stored, registration, paper requests, stop.
#include "Sessionfixture.h"

#include "Consoledebug.h"
#include "Memcpy.h"
#include "Paperheader.h"
#include "Tcpserver.h"

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace exam;
using namespace Qt::StringLiterals;
using namespace fixture;

namespace
{

// The log lines of exam.console written while it lives.
class TLogCapture
{
public:
    // The constructor empties the list shared by all captures and installs the handler, keeping
    // the one it replaces. Two captures alive at once would share one list, and the older would
    // put back a handler out of order, so the tests open them one at a time in their own blocks.
    TLogCapture() { gLines.clear(), FPrevious = qInstallMessageHandler(&TLogCapture::handler); }
    // The handler that was in place before is put back. While a capture lives, nothing reaches it,
    // because the handler below never passes a message on.
    ~TLogCapture() { qInstallMessageHandler(FPrevious); }
    // The list is returned by value, so callers read it inside the capture's block and the copy
    // outlives the capture.
    QStringList Lines() const { return gLines; }

private:
    // The handler is static because qInstallMessageHandler takes a plain function pointer. The
    // message type is ignored, and only the text of lines in the category exam.console is kept.
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category name is compared as bytes, so a category whose name only starts with
        // exam.console does not match.
        if (QByteArrayView(context.category) == "exam.console")
            gLines << message;
    }
    // One list serves the static handler, which has no object to write into; it is inline so that
    // it needs no separate definition.
    static inline QStringList gLines;
    QtMessageHandler FPrevious;
};

} // namespace

// Each private slot is a QtTest case. A slot ending in _data adds the rows that QtTest feeds, one
// run per row, to the slot of the same name without it.
class tst_Session : public QObject
{
    Q_OBJECT
private slots:
    void oneClassLogin_data();
    void oneClassLogin();
    void unifiedLogin_data();
    void unifiedLogin();
    void gradesLogin_data();
    void gradesLogin();
    void ignoredWhileIdleOrMalformed_data();
    void ignoredWhileIdleOrMalformed();
    void logout_data();
    void logout();
    void relogin_data();
    void relogin();
    void registration_data();
    void registration();
    void registrationCleansControls_data();
    void registrationCleansControls();
    void storedNameCannotSplitLogLine();
    void paperRequest_data();
    void paperRequest();
    void randomPapersReachEveryPaper();
    void paperOfAnotherVersion();
    void handInStoredBeforeAcknowledged();
    void handInOwnership_data();
    void handInOwnership();
    void paperAfterConsoleRestart_data();
    void paperAfterConsoleRestart();
    void refusedHandInMarksRow_data();
    void refusedHandInMarksRow();
    void sheetTicketByMode_data();
    void sheetTicketByMode();
    void reloginTakeOver_data();
    void reloginTakeOver();
    void answerKeyStaysOnConsole_data();
    void answerKeyStaysOnConsole();
    void sheetRefused_data();
    void sheetRefused();
    void handInWaitsForDatabase();
    void handInWhileAnotherProgramWrites_data();
    void handInWhileAnotherProgramWrites();
    void storeHeldByOneConsole();
    void stopRefusedWhileBusy();
    void startFailures_data();
    void startFailures();
    void nextAllowID();
    void settingsReadRules_data();
    void settingsReadRules();
};

// ---- login -----------------------------------------------------------------------------

void tst_Session::oneClassLogin_data()
{
    QTest::addColumn<int>("seat");
    QTest::addColumn<bool>("loggedInBefore");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rosterState");
    // Each row gives the seat sent, the reply code expected and the roster state of that seat
    // afterwards. Seat 1 is waiting, seat 2 has handed in and seat 3 is marked, so 13 answers both
    // finished states alike.
    QTest::newRow("known seat") << 1 << false << 12 << u"学生1"_s << 3;
    QTest::newRow("handed in") << 2 << false << 13 << u"学生2"_s << 5;
    QTest::newRow("marked") << 3 << false << 13 << u"学生3"_s << 7;
    // Seat 1 first logs in from another address, so the same login from kPeer meets a busy seat
    // and gets 14. The roster keeps state 3 for the first client.
    QTest::newRow("already in the exam") << 1 << true << 14 << u"学生1"_s << 3;
    // Seat 9 is outside the class: the reply is 15 with no name, and the row expects -1 from
    // RosterState because the roster has no entry for that seat.
    QTest::newRow("seat not in the class") << 9 << false << 15 << QString() << -1;
}

void tst_Session::oneClassLogin()
{
    QFETCH(int, seat);
    QFETCH(bool, loggedInBefore);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(int, rosterState);
    // Every row builds its own world, so no roster, database row or stored sheet carries over from
    // an earlier row.
    TWorld w;
    QVERIFY(w.ready);
    // The exam must be running before any session message gets an answer;
    // ignoredWhileIdleOrMalformed shows the silence when it is not.
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    // The grade and class the client sends are replaced by the exam's.
    const STUDENT_RECORD r = Record(u"初二"_s, u"9班"_s, seat, u"X"_s);
    // An earlier login from kOtherPeer makes the seat busy. It must get exactly one reply, the
    // acknowledgement of that client.
    if (loggedInBefore)
        QCOMPARE(w.Send(MSG_LOGIN, r.Encode(), kOtherPeer).size(), 1);
    const auto replies = w.Send(MSG_LOGIN, r.Encode());
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].code, code);
    // The reply goes back to the address the login came from, not to the other client.
    QCOMPARE(replies[0].address, kPeer);
    const auto back = STUDENT_RECORD::Decode(replies[0].body);
    QVERIFY(back);
    QCOMPARE(FromGbk(back->school), kSchool);
    // The machine name comes back unchanged, while school, grade and class are replaced by the
    // exam's own.
    QCOMPARE(back->machine, r.machine);
    QCOMPARE(FromGbk(back->name), name);
    // After a refusal with 15 only school, machine and name are checked. Grade, class and ticket
    // are not compared for a seat the exam does not know.
    if (code != 15) {
        QCOMPARE(FromGbk(back->grade), kGrade);
        QCOMPARE(FromGbk(back->klass), kClass);
        // The ticket is T0 followed by the seat: seat 1 expects T01, seat 2 T02.
        QCOMPARE(FromGbk(back->ticket), QStringLiteral("T0%1").arg(seat));
    }
    QCOMPARE(w.RosterState(seat), rosterState);
    // Only an accepted login records the client's address. GetIP is read after FindBySeat, the
    // same way as every Get call in these tests.
    if (code == 12) {
        QVERIFY(w.session->Roster().FindBySeat(seat));
        QCOMPARE(w.session->Roster().GetIP(), kPeer);
    }
}

void tst_Session::unifiedLogin_data()
{
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<bool>("loggedInBefore");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("seat");
    QTest::addColumn<QString>("grade");
    // T01 and U01 are each seat 1, but of different grades. The ticket alone decides which grade's
    // student logs in.
    QTest::newRow("ticket of 初一") << u"T01"_s << false << 12 << 1 << u"初一"_s;
    QTest::newRow("ticket of 初二") << u"U01"_s << false << 12 << 1 << u"初二"_s;
    QTest::newRow("handed in: full identity") << u"T02"_s << false << 13 << 2 << u"初一"_s;
    QTest::newRow("marked") << u"T03"_s << false << 13 << 3 << u"初一"_s;
    QTest::newRow("busy: full identity") << u"T01"_s << true << 14 << 1 << u"初一"_s;
    // An unknown ticket returns seat 0 and an empty grade. The school is not checked for it below.
    QTest::newRow("unknown ticket") << u"Z99"_s << false << 15 << 0 << QString();
}

void tst_Session::unifiedLogin()
{
    QFETCH(QString, ticket);
    QFETCH(bool, loggedInBefore);
    QFETCH(int, code);
    QFETCH(int, seat);
    QFETCH(QString, grade);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.Unified()).Ok());
    // A unified login carries only the ticket: no grade, no class, seat 0.
    const STUDENT_RECORD r = Record(QString(), QString(), 0, ticket);
    if (loggedInBefore)
        QCOMPARE(w.Send(MSG_LOGIN, r.Encode(), kOtherPeer)[0].code, 12);
    const auto replies = w.Send(MSG_LOGIN, r.Encode());
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].code, code);
    const auto back = STUDENT_RECORD::Decode(replies[0].body);
    QVERIFY(back);
    QCOMPARE(back->seat, seat);
    QCOMPARE(FromGbk(back->grade), grade);
    QCOMPARE(FromGbk(back->ticket), ticket);
    if (code != 15)
        QCOMPARE(FromGbk(back->school), kSchool);
    // The roster holds the ticket after an accepted login (12), and after a refused one only
    // because the first client holds it (14). It does not hold it after 13 or 15.
    QCOMPARE(w.session->Roster().FindByAllowID(ticket), code == 12 || code == 14);
    if (code == 12)
        QCOMPARE(w.session->Roster().GetState(), int(ssInExam));
}

void tst_Session::gradesLogin_data()
{
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("klass");
    QTest::addColumn<int>("seat");
    QTest::addColumn<bool>("loggedInBefore");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("known") << u"初一"_s << u"1班"_s << 1 << false << 12 << u"学生1"_s;
    // Seat 1 of 2班 in the other grade is a different student with his own name, so all grades of
    // the exam are searched, not just one.
    QTest::newRow("other grade known") << u"初二"_s << u"2班"_s << 1 << false << 12 << u"乙一"_s;
    QTest::newRow("handed in") << u"初一"_s << u"1班"_s << 2 << false << 13 << u"学生2"_s;
    QTest::newRow("busy") << u"初一"_s << u"1班"_s << 1 << true << 14 << u"学生1"_s;
    QTest::newRow("unknown seat") << u"初一"_s << u"1班"_s << 7 << false << 15 << QString();
    // A class the exam does not know is refused like an unknown seat, with 15.
    QTest::newRow("unknown class") << u"初一"_s << u"5班"_s << 1 << false << 15 << QString();
}

void tst_Session::gradesLogin()
{
    QFETCH(QString, grade);
    QFETCH(QString, klass);
    QFETCH(int, seat);
    QFETCH(bool, loggedInBefore);
    QFETCH(int, code);
    QFETCH(QString, name);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.Grades()).Ok());
    // The school the client names is replaced by the exam's.
    const STUDENT_RECORD r = Record(grade, klass, seat, QString(), QString(), u"别的学校"_s);
    if (loggedInBefore)
        QCOMPARE(w.Send(MSG_LOGIN, r.Encode(), kOtherPeer)[0].code, 12);
    const auto replies = w.Send(MSG_LOGIN, r.Encode());
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].code, code);
    const auto back = STUDENT_RECORD::Decode(replies[0].body);
    // Unlike the unified test, the school is compared even for 15, so a refused grades login still
    // names the exam's school.
    QCOMPARE(FromGbk(back->school), kSchool);
    QCOMPARE(FromGbk(back->name), name);
    QCOMPARE(FromGbk(back->grade), grade);
    // The student is on the roster only for 12, or for 14 where the first client put him there.
    QCOMPARE(w.session->Roster().FindStudent({kSchool, grade, klass, seat}), code == 12 || code == 14);
}

void tst_Session::ignoredWhileIdleOrMalformed_data()
{
    QTest::addColumn<bool>("start");
    QTest::addColumn<QByteArray>("body");
    // A well-formed record of seat 1. The rows below use it as it is or cut and padded by one
    // byte.
    const QByteArray good = Record(kGrade, kClass, 1).Encode();
    QTest::newRow("no exam running") << false << good;
    // The row name says one byte short, so a full record is 124 bytes and left(123) drops its last
    // byte; the padded row adds a zero to make 125.
    QTest::newRow("record one byte short") << true << good.left(123);
    QTest::newRow("record one byte long") << true << good + '\0';
}

void tst_Session::ignoredWhileIdleOrMalformed()
{
    QFETCH(bool, start);
    QFETCH(QByteArray, body);
    TWorld w;
    QVERIFY(w.ready);
    if (start)
        QVERIFY(w.session->Start(w.OneClass()).Ok());
    // Five message codes are sent with the same body. Not one of them may get any reply.
    for (qint32 code : {11, 16, 18, 30, 51})
        QVERIFY(w.Send(code, body).isEmpty());
    // With the exam running, seat 1 stays at 1 (loaded and not logged in), so the malformed bodies
    // changed nothing; with no exam the roster has no entry and RosterState gives -1.
    QCOMPARE(w.RosterState(1), start ? 1 : -1);
}

// ---- logout and re-identification ------------------------------------------------------

void tst_Session::logout_data()
{
    QTest::addColumn<int>("seat");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("state");
    // The owner's own logout returns seat 1 from 3 to 1.
    QTest::newRow("busy, own client") << 1 << kPeer << 1;
    // A logout for seat 1 from an address that did not log it in is ignored, and the seat stays
    // busy at 3.
    QTest::newRow("busy, another client") << 1 << kOtherPeer << 3;
    // A logout naming seat 2 from the owner of seat 1 touches neither seat.
    QTest::newRow("another seat") << 2 << kPeer << 3;
}

void tst_Session::logout()
{
    QFETCH(int, seat);
    QFETCH(QString, from);
    QFETCH(int, state);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, 1).Encode())[0].code, 12);
    // A logout is never answered, whether it is taken or ignored.
    QVERIFY(w.Send(MSG_LOGOUT, LogoutBody(seat), from).isEmpty());
    QCOMPARE(w.RosterState(1), state);
    // Seat 2 had already handed in (5). Any logout leaves a finished entry as it is.
    QCOMPARE(w.RosterState(2), 5); // an entry that is not busy is left alone
    if (state == 1) {
        QVERIFY(w.session->Roster().FindBySeat(1));
        // An accepted logout resets the stored address to "...".
        QCOMPARE(w.session->Roster().GetIP(), u"..."_s);
    }
}

void tst_Session::relogin_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("taken");
    // A one-class re-identification is taken only when grade, class, seat, name and school all
    // match the waiting student.
    QTest::newRow("one class: same student")
        << u"one"_s << Record(kGrade, kClass, 1, {}, u"学生1"_s, kSchool).Encode() << true;
    QTest::newRow("one class: other name")
        << u"one"_s << Record(kGrade, kClass, 1, {}, u"冒名"_s, kSchool).Encode() << false;
    QTest::newRow("one class: other class")
        << u"one"_s << Record(kGrade, u"2班"_s, 1, {}, u"学生1"_s, kSchool).Encode() << false;
    // Seat 2 has handed in, so re-identifying as that student is refused.
    QTest::newRow("one class: finished")
        << u"one"_s << Record(kGrade, kClass, 2, {}, u"学生2"_s, kSchool).Encode() << false;
    QTest::newRow("unified: ticket") << u"tk"_s << Record({}, {}, 0, u"T01"_s).Encode() << true;
    // In a unified exam only the ticket identifies the student. A record with grade, class and
    // seat but no ticket is refused.
    QTest::newRow("unified: empty ticket") << u"tk"_s << Record(kGrade, kClass, 1).Encode() << false;
    QTest::newRow("unified: finished") << u"tk"_s << Record({}, {}, 0, u"T02"_s).Encode() << false;
    QTest::newRow("grades: known") << u"grades"_s << Record(kGrade, kClass, 1, {}, {}, kSchool).Encode()
                                   << true;
    // A grades re-identification that names another school is refused even though grade, class and
    // seat exist.
    QTest::newRow("grades: other school")
        << u"grades"_s << Record(kGrade, kClass, 1, {}, {}, u"别的学校"_s).Encode() << false;
    QTest::newRow("grades: unknown seat")
        << u"grades"_s << Record(kGrade, kClass, 8, {}, {}, kSchool).Encode() << false;
}

void tst_Session::relogin()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, body);
    QFETCH(bool, taken);
    TWorld w;
    QVERIFY(w.ready);
    // One of the three start modes is picked from the row's string: "one", "tk", or anything else
    // for grades.
    const TStartParams p = mode == u"one" ? w.OneClass() : mode == u"tk" ? w.Unified() : w.Grades();
    QVERIFY(w.session->Start(p).Ok());
    // The count before is kept, so a refused re-identification can be shown to have added no
    // entry.
    const int before = w.session->Roster().Count();
    // Re-identification is never answered; the effect is read from the roster.
    QVERIFY(w.Send(MSG_RELOGIN, body).isEmpty());
    QCOMPARE(w.session->Roster().FindByIP(kPeer), taken);
    if (taken) {
        QCOMPARE(w.session->Roster().GetState(), int(ssInExam));
        QCOMPARE(w.session->Roster().GetIP(), kPeer);
    } else {
        // A refusal leaves the roster size as it was.
        QCOMPARE(w.session->Roster().Count(), before);
    }
    // A second re-identification of a busy student is taken back as well.
    if (taken) {
        // A second re-identification of the same student from another address moves the entry
        // there instead of refusing it.
        QVERIFY(w.Send(MSG_RELOGIN, body, kOtherPeer).isEmpty());
        QVERIFY(w.session->Roster().FindByIP(kOtherPeer));
        // A one-class exam loads its whole class at start, so the count stays as it was. In the
        // other modes the roster holds one entry per student taken, here exactly 1.
        QCOMPARE(w.session->Roster().Count(), mode == u"one" ? before : 1);
    }
}

// ---- registration ------------------------------------------------------------------

void tst_Session::registration_data()
{
    QTest::addColumn<bool>("oneClass");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("seat");
    QTest::addColumn<int>("code");
    // Code 31 is a new registration and 32 names a seat that exists; 0 stands for no reply at all,
    // when registration is off.
    QTest::newRow("one class: new seat") << true << true << 4 << 31;
    QTest::newRow("one class: existing seat") << true << true << 1 << 32;
    QTest::newRow("one class: registration off") << true << false << 4 << 0;
    QTest::newRow("grades: new seat") << false << true << 4 << 31;
    QTest::newRow("grades: existing seat") << false << true << 2 << 32;
}

void tst_Session::registration()
{
    QFETCH(bool, oneClass);
    QFETCH(bool, allowed);
    QFETCH(int, seat);
    QFETCH(int, code);
    TWorld w;
    QVERIFY(w.ready);
    // The ticket counter is set to 41 so that the new row's ticket is predictable: the next one
    // issued ends in 42.
    w.session->Settings().AllowID = 41;
    TStartParams p = oneClass ? w.OneClass() : w.Grades();
    // regBySelf decides whether MSG_REGISTER is served at all.
    p.regBySelf = allowed;
    QVERIFY(w.session->Start(p).Ok());
    // The database state of the seat is read before, so an existing seat can be shown to be
    // untouched.
    const int dbBefore = w.DbState(kGrade, kClass, seat);
    const auto replies = w.Send(MSG_REGISTER, Record(kGrade, kClass, seat, {}, u"新同学"_s).Encode());
    if (code == 0) {
        QVERIFY(replies.isEmpty());
        // With registration off nothing is written: DbState gives -1 for a seat with no row.
        QCOMPARE(w.DbState(kGrade, kClass, seat), -1);
        return;
    }
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].code, code);
    if (code == 32) {
        // For an existing seat the reply carries the stored name, 学生 plus the seat, not the name
        // the client sent, and the row stays as it was.
        QCOMPARE(FromGbk(STUDENT_RECORD::Decode(replies[0].body)->name), QStringLiteral("学生%1").arg(seat));
        QCOMPARE(w.DbState(kGrade, kClass, seat), dbBefore);
        return;
    }
    // An accepted registration is answered with an empty body.
    QVERIFY(replies[0].body.isEmpty());
    const auto row = w.session->Db().LookupStudent({kSchool, kGrade, kClass, seat});
    QVERIFY(row && *row);
    QCOMPARE((*row)->state, int(ssNotLoggedIn));
    QCOMPARE((*row)->name, u"新同学"_s);
    // The ticket comes from the counter: 41 was set, so the row gets 0000042.
    QCOMPARE((*row)->allowId, u"0000042"_s);
    // The new student joins the running exam's roster as registered, before any login.
    QCOMPARE(w.RosterState(seat), int(ssRegistered));
    // The registered student then logs in normally.
    if (oneClass)
        QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, seat).Encode())[0].code, 12);
}

// ---- papers -----------------------------------------------------------------------------

void tst_Session::registrationCleansControls_data()
{
    // Every control character a GBK text can hold (a zero ends the field), in the name and
    // the machine name of a registration; and the name that forged a line of the export.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("machine");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("storedMachine");
    // The codes 1 to 31 and 127, each tried in its own row. Zero is left out because it ends the
    // field.
    QList<int> codes;
    for (int c = 1; c < 0x20; ++c)
        codes << c;
    codes << 0x7F;
    for (const int c : codes)
        QTest::addRow("0x%02x", c) << ToGbk(u"新"_s) + char(c) + ToGbk(u"同学"_s)
                                   << QByteArray("PC") + char(c) << u"新 同学"_s << u"PC "_s;
    QTest::newRow("forged export line")
        << ToGbk(u"X\r\n99\t张\t100\t"_s) << QByteArray("PC01") << u"X  99 张 100 "_s << u"PC01"_s;
}

void tst_Session::registrationCleansControls()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, machine);
    QFETCH(QString, stored);
    QFETCH(QString, storedMachine);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.Grades()).Ok());
    STUDENT_RECORD r = Record(kGrade, kClass, 4);
    r.name = name;
    r.machine = machine;
    // value(0) gives a default reply when none came, so a missing reply fails this compare instead
    // of reading past the end of the list.
    QCOMPARE(w.Send(MSG_REGISTER, r.Encode()).value(0).code, int(MSG_REGISTER_OK));
    const auto row = w.session->Db().LookupStudent({kSchool, kGrade, kClass, 4});
    QVERIFY(row && *row);
    QCOMPARE((*row)->name, stored);
    QVERIFY(w.session->Roster().FindStudent({kSchool, kGrade, kClass, 4}));
    QCOMPARE(w.session->Roster().GetName(), stored);
    // The roster row located by its identity holds the machine name cleaned the same way as the
    // name.
    QCOMPARE(w.session->Roster().At(w.session->Roster().Row({kSchool, kGrade, kClass, 4})).machine,
             storedMachine);
    // The login that follows stores the machine name cleaned as well.
    const auto login = w.Send(MSG_LOGIN, r.Encode());
    QCOMPARE(login.value(0).code, int(MSG_LOGIN_OK));
    // The login reply returns the cleaned name, encoded as GBK.
    QCOMPARE(STUDENT_RECORD::Decode(login[0].body)->name, ToGbk(stored));
    QVERIFY(w.session->Roster().FindStudent({kSchool, kGrade, kClass, 4}));
    QCOMPARE(w.session->Roster().At(w.session->Roster().Row({kSchool, kGrade, kClass, 4})).machine,
             storedMachine);
}

void tst_Session::storedNameCannotSplitLogLine()
{
    // A name stored before the console cleaned what clients send.
    TWorld w;
    QVERIFY(w.ready);
    // The name is written straight into the database, bypassing what registration cleans, so it
    // holds a real tab and newline.
    QVERIFY(w.session->Db().SetNameAndAllowID(w.classId, 1, u"学生\t1\n99"_s, u"T01"_s));
    QVERIFY(w.session->Start(w.Grades()).Ok());
    QStringList lines;
    {
        // The capture is opened first and the escaping is installed after it, both inside this
        // block so that the previous handler is restored before the assertions.
        TLogCapture log;
        InstallLogEscaping(); // as roomdesk does at its start, in front of the capture
        QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, 1).Encode()).value(0).code, int(MSG_LOGIN_OK));
        // The lines are copied out before the capture's destructor restores the previous handler.
        lines = log.Lines();
    }
    QVERIFY(!lines.isEmpty());
    bool named = false;
    for (const QString &line : lines) {
        // No captured line may hold a raw tab or newline from the stored name.
        QVERIFY2(!line.contains(u'\t') && !line.contains(u'\n'), qPrintable(line));
        // At least one line must name the student with the tab and newline written as the
        // two-character texts \t and \n.
        named = named || line.contains(u"学生\\t1\\n99"_s);
    }
    QVERIFY2(named, qPrintable(lines.join(u" | "_s)));
}

void tst_Session::paperRequest_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<int>("code");
    // A one-class exam hands out its fixed paper whatever grade the request names, here 初二.
    QTest::newRow("one class, fixed paper") << u"one"_s << u"初二"_s << 51;
    QTest::newRow("unified, grade with papers") << u"tk"_s << u"初一"_s << 51;
    QTest::newRow("unified, grade without papers") << u"tk"_s << u"初二"_s << 55;
    QTest::newRow("grades, grade with papers") << u"grades"_s << u"初一"_s << 51;
    QTest::newRow("grades, grade without papers") << u"grades"_s << u"初二"_s << 55;
    // A grade missing from the paper set is answered like a grade without papers, with 55.
    QTest::newRow("grades, grade not in the set") << u"grades"_s << u"高三"_s << 55;
}

void tst_Session::paperRequest()
{
    QFETCH(QString, mode);
    QFETCH(QString, grade);
    QFETCH(int, code);
    TWorld w;
    QVERIFY(w.ready);
    const TStartParams p = mode == u"one" ? w.OneClass() : mode == u"tk" ? w.Unified() : w.Grades();
    QVERIFY(w.session->Start(p).Ok());
    const auto replies = w.Send(MSG_PAPER, PaperRequestBody(ToGbk(grade)));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].code, code);
    if (code == 55) {
        // The 55 reply names the grade that was asked for.
        QCOMPARE(replies[0].body, NoPaperBody(ToGbk(grade)));
        return;
    }
    // The paper goes out without its reference answers.
    if (mode == u"one")
        QCOMPARE(replies[0].body, Paper(u"期中"_s, false));
    else
        QVERIFY(replies[0].body == Paper(u"期中"_s, false) || replies[0].body == Paper(u"期末"_s, false));
    // Kept in memory: the same bytes again, without the paper set.
    QCOMPARE(w.Send(MSG_PAPER, PaperRequestBody(ToGbk(grade)))[0].code, 51);
    // While the exam runs at least one paper is cached, and Stop empties the cache.
    QVERIFY(w.session->CachedPapers() >= 1);
    QVERIFY(w.session->Stop());
    QCOMPARE(w.session->CachedPapers(), 0);
}

void tst_Session::randomPapersReachEveryPaper()
{
    TWorld w;
    QVERIFY(w.ready);
    // Both the drawing one-class exam and the unified exam must hand out each of the grade's two
    // papers over repeated requests.
    for (const TStartParams &p : {w.OneClass(true), w.Unified()}) {
        QVERIFY(w.session->Start(p).Ok());
        QSet<QByteArray> seen;
        // At most 64 requests, ending as soon as both papers have been seen. If each draw were an
        // even coin, missing one paper 64 times would have odds of 2 to the power of -63.
        for (int i = 0; i < 64 && seen.size() < 2; ++i) {
            const auto r = w.Send(MSG_PAPER, PaperRequestBody(ToGbk(kGrade)));
            QCOMPARE(r.size(), 1);
            seen.insert(r[0].body);
        }
        QCOMPARE(seen.size(), 2);
        // The run is ended before the loop starts the next mode.
        QVERIFY(w.session->Stop());
    }
}

void tst_Session::paperOfAnotherVersion()
{
    // A paper written by another version of the program: the teacher is told, and the
    // client gets neither the paper nor a "no paper" answer.
    TWorld w;
    QVERIFY(w.ready);
    QByteArray paper = Paper(u"期中"_s);
    // A version one above the program's own is written at byte 4 of the paper, little-endian.
    qToLittleEndian<quint32>(kPaperVersion + 1, paper.data() + 4);
    {
        // The paper is added to grade 初二 of the set under the title 旧卷, and the muster is closed
        // before Start, so the session opens the set with it inside.
        TPaperMuster m;
        QVERIFY(m.OpenFile(w.paperSet, true));
        QVERIFY(m.SelectGrade(ToGbk(u"初二"_s)));
        QVERIFY(m.CreatePaper(ToGbk(u"旧卷"_s)) && m.WritePaper(paper.constData(), paper.size()));
        m.CloseFile();
    }
    QVERIFY(w.session->Start(w.Grades()).Ok());
    // Neither the paper nor a 55 reply goes out: the request gets no answer.
    QVERIFY(w.Send(MSG_PAPER, PaperRequestBody(ToGbk(u"初二"_s))).isEmpty());
    // The teacher gets exactly one error, and its text names the version.
    QCOMPARE(w.errors.size(), 1);
    QVERIFY2(w.errors[0].contains(u"版本"_s), qPrintable(w.errors[0]));
    // The refused paper is not cached.
    QCOMPARE(w.session->CachedPapers(), 0);
}

// ---- hand-in ------------------------------------------------------------------------------

namespace
{

// A hand-in built from a paper with the fixed school, grade and class, for the given seat, name
// and ticket.
QByteArray Sheet(const QByteArray &paper, int seat, const QString &name, const QString &ticket)
{
    TSubjects s;
    s.Load(paper);
    s.SetSeat(seat);
    s.SetHeaderText(htStudentName, ToGbk(name));
    s.SetHeaderText(htClassName, ToGbk(kClass));
    s.SetHeaderText(htGradeName, ToGbk(kGrade));
    s.SetHeaderText(htSchoolName, ToGbk(kSchool));
    s.SetHeaderText(htAllowID, ToGbk(ticket));
    QByteArray out;
    s.Save(out);
    return out;
}

} // namespace

void tst_Session::handInStoredBeforeAcknowledged()
{
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, 1).Encode())[0].code, 12);
    const QByteArray sheet = Sheet(w.papers.value(u"期中"_s), 1, u"学生1"_s, u"T01"_s);
    // The spy counts SheetStored signals and keeps their arguments, so the receipt the signal
    // carried can be read below.
    QSignalSpy stored(w.session.get(), &TExamSession::SheetStored);

    // A store that fails: no acknowledgement, nothing recorded, the error reported.
    w.session->Store().SetWriteLimitForTest(100);
    // With the store's writes capped the save fails. No reply may go out, because an
    // acknowledgement would tell the client its sheet is safe.
    QVERIFY(w.Send(MSG_HAND_IN, sheet).isEmpty());
    QCOMPARE(w.RosterState(1), int(ssInExam));
    // The roster keeps ssInExam and the database row keeps 1: a failed store writes neither.
    QCOMPARE(w.DbState(kGrade, kClass, 1), 1);
    QCOMPARE(w.errors.size(), 1);
    QCOMPARE(stored.count(), 0);
    // A refused hand-in leaves no receipt on the roster row.
    QCOMPARE(w.RosterReceipt(1), QString());

    // The client's retry is stored and acknowledged, to the address that sent it.
    w.session->Store().SetWriteLimitForTest(-1);
    // The limit is lifted (-1) and the same bytes are sent again, as a client's retry would.
    const auto replies = w.Send(MSG_HAND_IN, sheet);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].code, 53);
    QCOMPARE(replies[0].body, HandInOkBody());
    QCOMPARE(replies[0].address, kPeer);
    QCOMPARE(w.RosterState(1), int(ssHandedIn));
    QCOMPARE(w.DbState(kGrade, kClass, 1), int(ssHandedIn));
    QCOMPARE(stored.count(), 1);
    const auto kept = w.session->Store().Load({kSchool, kGrade, kClass, 1});
    QVERIFY(kept);
    // The stored sheet is as long as the one sent; the console only rewrites fields in its first
    // 256 bytes.
    QCOMPARE(kept->size(), sheet.size());
    QCOMPARE(FieldText(kept->constData() + htInvigilator, 20), u"王老师"_s);
    // The console stamps the sender's address into the header field at htClientIP.
    QCOMPARE(FieldText(kept->constData() + htClientIP, 20), kPeer);
    // Everything after the 256-byte header is kept byte for byte.
    QCOMPARE(kept->mid(256), sheet.mid(256));
    // The receipt is the code of the bytes as they arrived (what the client sent), not of
    // the stored sheet the console stamped: the event and the roster row both carry it.
    QCOMPARE(stored.at(0).at(2).toString(), ReceiptCode(sheet));
    QCOMPARE(w.RosterReceipt(1), ReceiptCode(sheet));
    // The stamped header makes the stored sheet's code differ from the receipt, so the receipt
    // cannot be recomputed from the store.
    QVERIFY(ReceiptCode(*kept) != ReceiptCode(sheet));
    // Now finished: a second login gets 13.
    QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, 1).Encode())[0].code, 13);
    // A sheet too short to carry its header is ignored.
    QVERIFY(w.Send(MSG_HAND_IN, sheet.left(200)).isEmpty());
}

namespace
{

// Maps a row's mode string to the start parameters of that exam mode; any string but "one" and
// "tk" means grades.
TStartParams Mode(const TWorld &w, const QString &mode)
{
    return mode == u"one" ? w.OneClass() : mode == u"tk" ? w.Unified() : w.Grades();
}

// Logs student 1 of 1班 in from `peer` and returns the identity of reply 12.
STUDENT_RECORD LogIn(TWorld &w, const QString &mode, const QString &peer)
{
    // The first argument to LogInFirst differs between the unified mode and the others; the result
    // is the list of replies to that login from peer.
    const auto replies = w.LogInFirst(mode == u"tk" ? 3 : 1, peer);
    // A default record is returned when the login was not answered with exactly one MSG_LOGIN_OK,
    // and callers check its seat.
    if (replies.size() != 1 || replies[0].code != MSG_LOGIN_OK)
        return {};
    // The body of an accepted login is decoded and dereferenced without a check, on the
    // understanding that a 12 reply carries a record.
    return *STUDENT_RECORD::Decode(replies[0].body);
}

// What a client sends: the paper it received, its identity, the student's answers.
QByteArray ClientSheet(const QByteArray &paper, const STUDENT_RECORD &id, const QByteArray &choice = "B")
{
    // The identity is copied from a login reply, so the header fields hold the same GBK bytes the
    // console sent.
    TSubjects s;
    s.Load(paper);
    s.SetSeat(id.seat);
    s.SetHeaderText(htStudentName, id.name);
    s.SetHeaderText(htClassName, id.klass);
    s.SetHeaderText(htGradeName, id.grade);
    s.SetHeaderText(htSchoolName, id.school);
    s.SetHeaderText(htAllowID, id.ticket);
    // The first choice question is cast to TChoice without a check; the papers used here start
    // their choice group with one. Its reply is the answer that the tests compare after a store.
    static_cast<TChoice *>(s.First(qkChoice))->Reply = choice;
    QByteArray out;
    s.Save(out);
    return out;
}

QByteArray PaperFor(TWorld &w, const QString &peer)
{
    const auto r = w.Send(MSG_PAPER, PaperRequestBody(ToGbk(kGrade)), peer);
    // Any reply other than a single paper, such as 55 or silence, gives an empty array, which
    // callers check.
    return r.size() == 1 && r[0].code == MSG_PAPER ? r[0].body : QByteArray();
}

// Every stored student row and class, to see that a refused hand-in wrote nothing.
QStringList DbSnapshot(TWorld &w)
{
    // One line per class and one indented line per student, with seat, name, state and ticket, so
    // two snapshots compare every stored field these tests read.
    QStringList out;
    const auto classes = w.session->Db().AllClasses();
    // value_or turns a failed query into an empty list, so a failure shows up as a different
    // snapshot rather than a crash.
    for (const TClassRow &c : classes.value_or(QList<TClassRow>())) {
        out << QStringLiteral("%1|%2|%3|%4").arg(c.school, c.grade, c.name).arg(c.id);
        for (const auto &s : w.session->Db().StudentsOfClass(c.id).value_or(QList<TStudentRow>()))
            out << QStringLiteral("  %1 %2 %3 %4").arg(s.seat).arg(s.name).arg(s.state).arg(s.allowId);
    }
    return out;
}

// Counts every .DJF file under the store's root, in subfolders too, to see whether a refused
// hand-in left a file.
int StoredSheets(const TWorld &w)
{
    int n = 0;
    QDirIterator it(w.session->Store().Root(), {QStringLiteral("*.DJF")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

void tst_Session::handInOwnership_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("stored");
    // Eleven scenarios in each of three modes make 33 rows; stored says whether the final hand-in
    // must be taken.
    for (const QString &mode : {u"one"_s, u"grades"_s, u"tk"_s}) {
        const auto row = [&](const char *scenario, bool stored) {
            QTest::addRow("%s: %s", qPrintable(mode), scenario)
                << mode << QString::fromLatin1(scenario) << stored;
        };
        // The pupil logs in from the other address, so the hand-in from kPeer comes from an
        // address with no login.
        row("no login on this address", false);
        row("another pupil's sheet", false);
        row("after a re-identification", true);
        row("after a re-exam", true);
        row("retry after a drop", true);
        row("other answers after a drop", false);
        // A class exam loads its whole roster again at a restart; in the other modes the
        // stored sheet and the database row bring a pupil who handed in back.
        row("retry after a console restart", true);
        row("other answers after a console restart", false);
        row("retry from another PC after a console restart", false);
        row("sheet after a console restart and a re-identification", true);
        // The pupil had the paper and had not handed in when the console restarted. Without a
        // re-identification no one owns the sheet.
        row("sheet after a console restart without a re-identification", false);
    }
}

void tst_Session::handInOwnership()
{
    QFETCH(QString, mode);
    QFETCH(QString, scenario);
    QFETCH(bool, stored);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(Mode(w, mode)).Ok());

    // Only the no-login scenario logs in from kOtherPeer; all others own the seat from kPeer.
    const QString owner = scenario.startsWith(u"no login") ? kOtherPeer : kPeer;
    QString from = kPeer; // where the hand-in under test comes from
    STUDENT_RECORD id = LogIn(w, mode, owner);
    QCOMPARE(id.seat, 1);
    // The paper is asked for from the login's address, so each scenario hands in on the paper it
    // was given.
    const QByteArray paper = PaperFor(w, owner);
    QVERIFY(!paper.isEmpty());
    QByteArray sheet = ClientSheet(paper, id);

    if (scenario == u"another pupil's sheet") {
        // Logged in as seat 1, handing in for seat 2 (handed in, with a stored name).
        STUDENT_RECORD other = id;
        other.seat = 2;
        other.name = ToGbk(u"冒名"_s);
        other.ticket = mode == u"grades" ? QByteArray() : QByteArray("T02");
        sheet = ClientSheet(paper, other);
    } else if (scenario == u"after a re-identification") {
        // The connection drops and the same address re-identifies, so the session must accept a
        // sheet from the new connection.
        w.session->ClientDisconnected(kPeer);
        QVERIFY(w.Send(MSG_RELOGIN, id.Encode()).isEmpty());
    } else if (scenario == u"after a re-exam") {
        // The first sheet is taken, then the teacher's reset sends the row, the store and the
        // roster entry back to the start.
        QCOMPARE(w.Send(MSG_HAND_IN, sheet).value(0).code, 53);
        // The teacher's re-exam: the row back to 1, the sheet deleted, the entry reset.
        QVERIFY(
            w.session->SaveStudentState({kSchool, kGrade, kClass, 1}, ssNotLoggedIn, QString(), QString()));
        QVERIFY(w.session->Store().Delete({kSchool, kGrade, kClass, 1}));
        QVERIFY(w.session->Roster().FindBySeat(1));
        w.session->Roster().SetState(ssNotLoggedIn);
        QCOMPARE(LogIn(w, mode, kPeer).seat, 1);
        // The new paper is answered C, so the check below can tell the second sheet from the first
        // (B).
        sheet = ClientSheet(PaperFor(w, kPeer), id, "C");
    } else if (scenario.endsWith(u"after a drop")) {
        // Stored and acknowledged, but the acknowledgement was lost with the connection.
        QCOMPARE(w.Send(MSG_HAND_IN, sheet).value(0).code, 53);
        w.session->ClientDisconnected(kPeer);
        QVERIFY(w.Send(MSG_RELOGIN, id.Encode()).isEmpty());
        if (scenario.startsWith(u"other"))
            sheet = ClientSheet(paper, id, "D");
    } else if (scenario.endsWith(u"after a console restart")) {
        // Stored, and the console restarted before the client had the acknowledgement:
        // the client comes back (from the same PC, or another) with the same sheet.
        QCOMPARE(w.Send(MSG_HAND_IN, sheet).value(0).code, 53);
        w.session->ClientDisconnected(kPeer);
        // ForceStop ends the run although the pupil has handed in, as a crash would, and Start
        // brings the same mode back.
        w.session->ForceStop();
        QVERIFY(w.session->Start(Mode(w, mode)).Ok());
        if (scenario.startsWith(u"retry from another")) {
            from = kOtherPeer;
            // From another PC the re-identification must get no reply, and the retry below comes
            // from there.
            QVERIFY(w.Send(MSG_RELOGIN, id.Encode(), from).isEmpty());
        } else {
            // The reply to this re-identification is not checked; the hand-in below decides the
            // row.
            w.Send(MSG_RELOGIN, id.Encode());
        }
        if (scenario.startsWith(u"other"))
            sheet = ClientSheet(paper, id, "D");
    } else if (scenario.contains(u"after a console restart ")) {
        // Logged in with the paper, not handed in, and the console restarted: the client
        // re-identifies when it reconnects; a sheet without that is nobody's in this exam.
        w.session->ClientDisconnected(kPeer);
        w.session->ForceStop();
        QVERIFY(w.session->Start(Mode(w, mode)).Ok());
        if (scenario.endsWith(u"and a re-identification"))
            QVERIFY(w.Send(MSG_RELOGIN, id.Encode()).isEmpty());
    }

    // Database, stored sheet and file count are taken just before the hand-in, and errors from the
    // setup are cleared, so the refused case can show that this hand-in alone changed nothing.
    const QStringList dbBefore = DbSnapshot(w);
    const auto keptBefore = w.session->Store().Load({kSchool, kGrade, kClass, 1});
    const int sheetsBefore = StoredSheets(w);
    w.errors.clear();
    const auto replies = w.Send(MSG_HAND_IN, sheet, from);
    if (stored) {
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].code, 53);
        // The acknowledgement goes to kPeer in every stored scenario, because no stored scenario
        // sends from kOtherPeer.
        QCOMPARE(replies[0].address, kPeer);
        QCOMPARE(w.RosterState(1), int(ssHandedIn));
        QCOMPARE(w.DbState(kGrade, kClass, 1), int(ssHandedIn));
        const auto kept = w.session->Store().Load({kSchool, kGrade, kClass, 1});
        QVERIFY(kept);
        TSubjects s;
        s.Load(*kept);
        QCOMPARE(static_cast<TChoice *>(s.First(qkChoice))->Reply,
                 QByteArray(scenario == u"after a re-exam" ? "C" : "B"));
        QVERIFY(w.errors.isEmpty());
    } else {
        QVERIFY(replies.isEmpty());
        QCOMPARE(DbSnapshot(w), dbBefore);
        // A refused hand-in adds no file, keeps seat 1's stored sheet as it was, and leaves seat 2
        // without a sheet.
        QCOMPARE(StoredSheets(w), sheetsBefore);
        QCOMPARE(w.session->Store().Load({kSchool, kGrade, kClass, 1}), keptBefore);
        QVERIFY(!w.session->Store().GetSize({kSchool, kGrade, kClass, 2}));
        // Each refusal reports exactly one error to the teacher.
        QCOMPARE(w.errors.size(), 1);
    }
}

void tst_Session::paperAfterConsoleRestart_data()
{
    // Both papers of the grade carry the same question numbers; a console restarted
    // between the paper and the hand-in must still store the sheet on the paper the pupil
    // was handed (its title and reference answers), whichever of the two it was.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("title");
    // Three modes by two titles make six rows. "one, drawn" starts a one-class exam that draws its
    // paper.
    for (const QString &mode : {u"one, drawn"_s, u"grades"_s, u"tk"_s})
        for (const QString &title : {u"期中"_s, u"期末"_s})
            QTest::addRow("%s: %s", qPrintable(mode), qPrintable(title)) << mode << title;
}

void tst_Session::paperAfterConsoleRestart()
{
    QFETCH(QString, mode);
    QFETCH(QString, title);
    TWorld w;
    QVERIFY(w.ready);
    // The same parameters serve the start before and after the restart, so the drawing flag is
    // kept.
    const TStartParams params = mode.startsWith(u"one") ? w.OneClass(true) : Mode(w, mode);
    QVERIFY(w.session->Start(params).Ok());
    const STUDENT_RECORD id = LogIn(w, mode.startsWith(u"one") ? u"one"_s : mode, kPeer);
    QCOMPARE(id.seat, 1);
    // Papers are drawn at every request: asked again until the wanted one comes.
    const auto titleOf = [](const QByteArray &p) {
        return p.size() >= 256 ? FieldText(p.constData() + htTitle, 20) : QString();
    };
    QByteArray paper;
    // Papers are requested up to 200 times until the wanted title comes. The first test is on an
    // empty array, so at least one request is made.
    for (int i = 0; i < 200 && titleOf(paper) != title; ++i)
        paper = PaperFor(w, kPeer);
    QCOMPARE(titleOf(paper), title);

    w.session->ClientDisconnected(kPeer);
    w.session->ForceStop();
    QVERIFY(w.session->Start(params).Ok());
    QVERIFY(w.Send(MSG_RELOGIN, id.Encode()).isEmpty());
    QCOMPARE(w.Send(MSG_HAND_IN, ClientSheet(paper, id)).value(0).code, int(MSG_HAND_IN_OK));
    const auto kept = w.session->Store().Load({kSchool, kGrade, kClass, 1});
    QVERIFY(kept);
    QCOMPARE(FieldText(kept->constData() + htTitle, 20), title);
    // The whole header span from htTitle up to htInvigilator must equal that of the paper handed
    // out, which shows the console found the right paper of the two after the restart.
    QCOMPARE(kept->left(256).mid(htTitle, htInvigilator - htTitle),
             w.papers.value(title).mid(htTitle, htInvigilator - htTitle));
}

void tst_Session::refusedHandInMarksRow_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    // Each mode gets two rows: a failing store and a sheet naming someone else. Each row names the
    // reason text the refusal must carry.
    for (const QString &mode : {u"one"_s, u"grades"_s, u"tk"_s}) {
        const QByteArray m = mode.toLatin1();
        QTest::addRow("%s: store fails", m.constData()) << mode << u"store"_s << u"答卷保存失败"_s;
        QTest::addRow("%s: another name on the sheet", m.constData())
            << mode << u"name"_s << u"答卷上的考生信息与登录的考生不符"_s;
    }
}

void tst_Session::refusedHandInMarksRow()
{
    QFETCH(QString, mode);
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(Mode(w, mode)).Ok());
    const STUDENT_RECORD id = LogIn(w, mode, kPeer);
    const QByteArray paper = PaperFor(w, kPeer);
    STUDENT_RECORD named = id;
    // Only the name is changed for the name fault. Otherwise the store's writes are capped so that
    // saving fails.
    if (fault == u"name")
        named.name = ToGbk(u"别人"_s);
    else
        w.session->Store().SetWriteLimitForTest(100);
    QSignalSpy refused(w.session.get(), &TExamSession::SheetRefused);
    TStudents &roster = w.session->Roster();
    int row = -1;
    {
        TLogCapture log;
        // The refused sheet gets no reply. The log line that tells of it must name both the
        // client's address and the reason.
        QVERIFY(w.Send(MSG_HAND_IN, ClientSheet(paper, named)).isEmpty());
        // The reason reaches the log line that tells of the refusal.
        bool logged = false;
        for (const QString &line : log.Lines())
            logged = logged || (line.contains(kPeer) && line.contains(reason));
        QVERIFY2(logged, qPrintable(log.Lines().join(u'\n')));
    }
    QCOMPARE(refused.count(), 1);
    // One refusal is kept, with the address, the reason and the pupil named on the sheet.
    QCOMPARE(w.session->SheetRefusals().size(), 1);
    const TSheetRefusal &r = w.session->SheetRefusals().constFirst();
    QCOMPARE(r.address, kPeer);
    QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
    QVERIFY2(r.pupil.contains(FromGbk(named.name)), qPrintable(r.pupil));
    // The row of seat 1 is found by a scan, because its place in the roster differs by mode.
    for (int i = 0; i < roster.Count(); ++i)
        if (roster.At(i).seat == 1)
            row = i;
    QVERIFY(row >= 0);
    // The pupil's row says so, in a colour of its own; he can still be forced.
    const QModelIndex state = roster.index(row, roster.StateColumn());
    QCOMPARE(state.data().toString(), u"答卷未收"_s);
    QCOMPARE(state.data(Qt::ForegroundRole).value<QColor>(), SheetRefusedColour());
    QCOMPARE(roster.At(row).state, int(ssInExam));
    QVERIFY(w.session->CanForceHandIn(row));
    // It stays so when his connection comes back, until a hand-in of his is stored.
    w.session->ClientDisconnected(kPeer);
    // The refusal mark survives a dropped connection and a re-identification.
    QVERIFY(w.Send(MSG_RELOGIN, id.Encode()).isEmpty());
    QCOMPARE(state.data().toString(), u"答卷未收"_s);
    // Lifting the limit is harmless in the name rows, and lets the correct sheet be stored in the
    // store rows.
    w.session->Store().SetWriteLimitForTest(-1);
    QCOMPARE(w.Send(MSG_HAND_IN, ClientSheet(paper, id)).value(0).code, int(MSG_HAND_IN_OK));
    // Once a sheet is stored the column shows 完成考试 in the finished colour, yet the list of
    // refusals keeps its earlier entry.
    QCOMPARE(state.data().toString(), u"完成考试"_s);
    QCOMPARE(state.data(Qt::ForegroundRole).value<QColor>(), ImageColour(3));
    QCOMPARE(w.session->SheetRefusals().size(), 1);
}

void tst_Session::sheetTicketByMode_data()
{
    // The pupil's ticket on his sheet: a client writes it only after a ticket login, so
    // outside a unified exam a sheet carries none, or (a client that copies what the
    // console told it) the pupil's own.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("seat"); // 1 has the ticket T01, 4 has none
    QTest::addColumn<QString>("sheetTicket");
    QTest::addColumn<bool>("stored");
    for (const QString &mode : {u"one"_s, u"grades"_s}) {
        const QByteArray m = mode.toLatin1();
        QTest::addRow("%s: ticket, sheet without", m.constData()) << mode << 1 << QString() << true;
        QTest::addRow("%s: ticket, sheet with it", m.constData()) << mode << 1 << u"T01"_s << true;
        QTest::addRow("%s: ticket, sheet with another's", m.constData()) << mode << 1 << u"T02"_s << false;
        QTest::addRow("%s: no ticket, sheet without", m.constData()) << mode << 4 << QString() << true;
        QTest::addRow("%s: no ticket, sheet with one", m.constData()) << mode << 4 << u"T01"_s << false;
    }
    // The ticket is the login: the sheet must name it.
    QTest::newRow("tk: ticket, sheet without") << u"tk"_s << 1 << QString() << false;
    QTest::newRow("tk: ticket, sheet with it") << u"tk"_s << 1 << u"T01"_s << true;
}

void tst_Session::sheetTicketByMode()
{
    QFETCH(QString, mode);
    QFETCH(int, seat);
    QFETCH(QString, sheetTicket);
    QFETCH(bool, stored);
    TWorld w;
    QVERIFY(w.ready);
    // Seat 4 is added with no ticket and state 1, to sit beside seat 1, which has T01.
    QVERIFY(w.session->Db().AddStudent({w.classId, 4, u"学生4"_s, QString(), 1}));
    QVERIFY(w.session->Start(Mode(w, mode)).Ok());
    const STUDENT_RECORD login =
        mode == u"tk" ? Record({}, {}, 0, u"T0%1"_s.arg(seat)) : Record(kGrade, kClass, seat);
    const auto replies = w.Send(MSG_LOGIN, login.Encode());
    QCOMPARE(replies.value(0).code, int(MSG_LOGIN_OK));
    STUDENT_RECORD id = *STUDENT_RECORD::Decode(replies[0].body);
    // Only the ticket on the sheet is changed from what the console replied; every other field
    // matches the login.
    id.ticket = ToGbk(sheetTicket);
    const QByteArray sheet = ClientSheet(PaperFor(w, kPeer), id);

    w.errors.clear();
    const auto answer = w.Send(MSG_HAND_IN, sheet);
    // A refused sheet leaves the seat in the exam, the row at 1 and no file in the store, with one
    // error reported.
    if (!stored) {
        QVERIFY(answer.isEmpty());
        QCOMPARE(w.RosterState(seat), int(ssInExam));
        QCOMPARE(w.DbState(kGrade, kClass, seat), 1);
        QCOMPARE(StoredSheets(w), 0);
        QCOMPARE(w.errors.size(), 1);
        return;
    }
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer[0].code, int(MSG_HAND_IN_OK));
    QCOMPARE(w.RosterState(seat), int(ssHandedIn));
    QCOMPARE(w.DbState(kGrade, kClass, seat), int(ssHandedIn));
    QVERIFY(w.errors.isEmpty());
    // The stored sheet names the ticket as the client wrote it; the row keeps its own.
    const auto kept = w.session->Store().Load({kSchool, kGrade, kClass, seat});
    QVERIFY(kept);
    // The stored sheet keeps the ticket as the client wrote it, even empty, while the database row
    // keeps its own: T01 for seat 1, none for seat 4.
    QCOMPARE(FieldText(kept->constData() + htAllowID, 20), sheetTicket);
    const auto row = w.session->Db().LookupStudent({kSchool, kGrade, kClass, seat});
    QCOMPARE((*row)->allowId, seat == 1 ? u"T01"_s : QString());
}

void tst_Session::reloginTakeOver_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("one class") << u"one"_s;
    QTest::newRow("grades") << u"grades"_s;
    QTest::newRow("unified") << u"tk"_s;
}

void tst_Session::reloginTakeOver()
{
    QFETCH(QString, mode);
    TWorld w;
    QVERIFY(w.ready);
    QSet<QString> open{kPeer, kOtherPeer};
    // The probe tells the session which addresses still hold a connection. Removing an address
    // below makes that client's connection count as gone.
    w.session->Net().SetConnectionProbe([&open](const QString &a) { return open.contains(a); });
    QVERIFY(w.session->Start(Mode(w, mode)).Ok());
    const STUDENT_RECORD id = LogIn(w, mode, kPeer);
    QCOMPARE(id.seat, 1);
    const QByteArray sheet = ClientSheet(PaperFor(w, kPeer), id);

    // Another PC re-identifies as the student while his own PC is connected: refused.
    STUDENT_RECORD again = id;
    again.machine = "PC02";
    // While kPeer is connected, another PC re-identifying as seat 1 is refused: the entry keeps
    // kPeer, and a sheet from kOtherPeer is not taken.
    QVERIFY(w.Send(MSG_RELOGIN, again.Encode(), kOtherPeer).isEmpty());
    QVERIFY(w.session->Roster().FindBySeat(1));
    QCOMPARE(w.session->Roster().GetIP(), kPeer);
    QVERIFY(w.Send(MSG_HAND_IN, sheet, kOtherPeer).isEmpty());
    // His own PC reconnecting is taken back.
    QVERIFY(w.Send(MSG_RELOGIN, id.Encode(), kPeer).isEmpty());
    QVERIFY(w.session->Roster().FindBySeat(1));
    QCOMPARE(w.session->Roster().GetIP(), kPeer);

    // His PC crashed (its connection is gone): he carries on at another PC.
    open.remove(kPeer);
    // With kPeer gone the same re-identification from kOtherPeer takes the entry over. From then
    // on only the new address may hand in, and the reply goes to it.
    QVERIFY(w.Send(MSG_RELOGIN, again.Encode(), kOtherPeer).isEmpty());
    QVERIFY(w.session->Roster().FindBySeat(1));
    QCOMPARE(w.session->Roster().GetIP(), kOtherPeer);
    QCOMPARE(w.session->Roster().GetState(), int(ssInExam));
    QVERIFY(w.Send(MSG_HAND_IN, sheet, kPeer).isEmpty());
    const auto replies = w.Send(MSG_HAND_IN, sheet, kOtherPeer);
    QCOMPARE(replies.value(0).code, 53);
    QCOMPARE(replies[0].address, kOtherPeer);
}

void tst_Session::answerKeyStaysOnConsole_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("paper handed out in this run") << false;
    QTest::newRow("console restarted after handing it out") << true;
}

void tst_Session::answerKeyStaysOnConsole()
{
    QFETCH(bool, restart);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    STUDENT_RECORD id = LogIn(w, u"one"_s, kPeer);
    const QByteArray paper = PaperFor(w, kPeer);

    // No reference answer travels.
    TSubjects sent;
    sent.Load(paper);
    QCOMPARE(static_cast<TChoice *>(sent.First(qkChoice))->Result, QByteArray());
    QCOMPARE(static_cast<TFillIn *>(sent.First(qkFillIn))->Result, QByteArray());
    QCOMPARE(static_cast<TOperate *>(sent.First(qkOperate))->Result, QByteArray());
    QCOMPARE(static_cast<TChoice *>(sent.First(qkChoice))->Option1, QByteArray("CPU"));

    // After a forced restart the pupil re-identifies and is back in the exam before handing in, so
    // the answer key must come from the paper set, not from the memory of the earlier run.
    if (restart) {
        w.session->ForceStop();
        QVERIFY(w.session->Start(w.OneClass()).Ok());
        id.machine = "PC01";
        QVERIFY(w.Send(MSG_RELOGIN, id.Encode()).isEmpty());
        QCOMPARE(w.RosterState(1), int(ssInExam));
    }

    // A sheet that marks itself: 1000 points with the answer filled in, a fill-in scored
    // 5000 by machine, a typing test worth 1000, an operation marked by a teacher.
    TSubjects s;
    // The sheet claims points, reference answers, scores and marking states it has no right to;
    // the console must replace all of them.
    s.Load(ClientSheet(paper, id, "A"));
    auto *c = static_cast<TChoice *>(s.First(qkChoice));
    c->Points = 1000;
    c->Result = "A";
    c->Score = 1000;
    c->State = msByMachine;
    auto *f = static_cast<TFillIn *>(s.First(qkFillIn));
    f->Reply = QByteArray("\0001.base", 7);
    f->Score = 5000;
    f->State = msByMachine;
    auto *t = static_cast<TTypped *>(s.First(qkTyping));
    t->Points = 1000;
    t->RightChars = 19;
    t->TotalChars = 19;
    t->UsedSecs = 60;
    t->State = msByTeacher;
    auto *o = static_cast<TOperate *>(s.First(qkOperate));
    o->Score = 30;
    o->State = msByTeacher;
    s.SetHeaderText(htMarker, ToGbk(u"自己"_s));
    QByteArray sheet;
    s.Save(sheet);
    sheet.append("FILES"); // the student's packed folder
    // The 5 written at byte 20 matches the five bytes of FILES appended after the saved sheet.
    qToLittleEndian<quint32>(5, sheet.data() + 20);

    QCOMPARE(w.Send(MSG_HAND_IN, sheet).value(0).code, 53);
    const auto kept = w.session->Store().Load({kSchool, kGrade, kClass, 1});
    QVERIFY(kept);
    // The appended bytes survive the store unchanged.
    QVERIFY(kept->endsWith("FILES"));
    TSubjects k;
    k.Load(*kept);
    // The marker named on the sheet is cleared.
    QCOMPARE(k.HeaderText(htMarker), QByteArray());
    const auto *kc = static_cast<TChoice *>(k.First(qkChoice));
    // Points and reference answer come from the paper on the console: 2 instead of the claimed
    // 1000. The pupil's own reply A is kept.
    QCOMPARE(kc->Points, 2);
    QCOMPARE(kc->Result, QByteArray("A"));
    QCOMPARE(kc->Reply, QByteArray("A"));
    const auto *kf = static_cast<TFillIn *>(k.First(qkFillIn));
    // The fill-in's reference is restored to the paper's own bytes, a leading zero byte then
    // 1.base, seven bytes in all.
    QCOMPARE(kf->Result, QByteArray("\0001.base", 7));
    QCOMPARE(kf->Reply, QByteArray("\0001.base", 7));
    const auto *kt = static_cast<TTypped *>(k.First(qkTyping));
    // The typing question gets the paper's 10 points, and its score is computed again by
    // TypingScore from the pupil's own counts.
    QCOMPARE(kt->Points, 10);
    QCOMPARE(kt->RightChars, 19);
    QCOMPARE(kt->Score, TypingScore(10, 0, 600, 19, 0.5f, 19, 60));
    const auto *ko = static_cast<TOperate *>(k.First(qkOperate));
    QCOMPARE(ko->Result, QByteArray("a.txt"));
    // Choice, fill-in and operation questions return to score 0 and unmarked, whatever the sheet
    // claimed.
    for (const TSubject *q : {static_cast<const TSubject *>(kc), static_cast<const TSubject *>(kf),
                              static_cast<const TSubject *>(ko)}) {
        QCOMPARE(q->Score, 0);
        QCOMPARE(q->State, quint32(msUnmarked));
    }
    TSubjects original;
    original.Load(w.papers.value(u"期中"_s));
    // The typing question keeps the marking state the paper gives it, not the msByTeacher the
    // sheet claimed.
    QCOMPARE(kt->State, original.First(qkTyping)->State);
    // The points of all four kinds add up to 36, the paper's total, not the claimed values.
    QCOMPARE(k.PointSum(qkChoice) + k.PointSum(qkFillIn) + k.PointSum(qkTyping) + k.PointSum(qkOperate), 36);
}

void tst_Session::sheetRefused_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("empty school") << u"school"_s;
    QTest::newRow("class ..") << u"class"_s;
    QTest::newRow("seat -7") << u"seat"_s;
    QTest::newRow("another class's pupil") << u"pupil"_s;
    QTest::newRow("a question not on the paper") << u"question"_s;
    QTest::newRow("a question left out") << u"missing"_s;
}

void tst_Session::sheetRefused()
{
    QFETCH(QString, change);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.Grades()).Ok());
    STUDENT_RECORD id = LogIn(w, u"grades"_s, kPeer);
    const QByteArray paper = PaperFor(w, kPeer);
    const STUDENT_RECORD own = id;
    // Each row damages one field of the identity: no school, the class "..", seat -7, or a pupil
    // of another class.
    if (change == u"school")
        id.school.clear();
    else if (change == u"class")
        id.klass = "..";
    else if (change == u"seat")
        id.seat = -7;
    else if (change == u"pupil")
        id = Record(u"初二"_s, u"2班"_s, 1, {}, u"乙一"_s, kSchool);
    QByteArray sheet = ClientSheet(paper, id);
    // Both question rows drop the first choice question. The "question" row adds one whose GUID is
    // its group's base plus 99, which the paper does not hold.
    if (change == u"question" || change == u"missing") {
        TSubjects s;
        s.Load(sheet);
        s.DeleteQuestion(s.First(qkChoice)->GUID);
        if (change == u"question")
            s.AddQuestion(qkChoice, GroupGUID(qkChoice) + 99);
        sheet.clear();
        s.Save(sheet);
    }
    // Each refusal leaves the database, the store and the roster as they were, and reports one
    // error.
    const QStringList before = DbSnapshot(w);
    QVERIFY(w.Send(MSG_HAND_IN, sheet).isEmpty());
    QCOMPARE(DbSnapshot(w), before);
    QCOMPARE(StoredSheets(w), 0);
    QCOMPARE(w.RosterState(1), int(ssInExam));
    QCOMPARE(w.errors.size(), 1);
    // The untouched sheet is still taken.
    QCOMPARE(w.Send(MSG_HAND_IN, ClientSheet(paper, own)).value(0).code, 53);
}

void tst_Session::handInWaitsForDatabase()
{
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    const STUDENT_RECORD id = LogIn(w, u"one"_s, kPeer);
    const QByteArray sheet = ClientSheet(PaperFor(w, kPeer), id);
    QSqlQuery busy(w.session->Db().Database());
    // The session's connection has a busy time-out of 10000 ms. It is cut to 200 here so that the
    // blocked write below gives up quickly.
    QVERIFY(busy.exec(QStringLiteral("PRAGMA busy_timeout")) && busy.next());
    QCOMPARE(busy.value(0).toInt(), 10000); // a write waits for another program's transaction
    QVERIFY(busy.exec(QStringLiteral("PRAGMA busy_timeout=200")));
    // finish releases the statement before the connection is used elsewhere.
    busy.finish();
    {
        // The marking program holds a write transaction on the database.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("marking"));
        other.setDatabaseName(w.dir.filePath(QStringLiteral("Exam.db")));
        QVERIFY(other.open());
        QSqlQuery q(other);
        // BEGIN IMMEDIATE takes the write lock at once, and the UPDATE that changes nothing keeps
        // the transaction open while holding it.
        QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(q.exec(QStringLiteral("UPDATE Students SET 状态 = 状态")));
        // The row can't be written: no acknowledgement, the student still in the exam.
        QVERIFY(w.Send(MSG_HAND_IN, sheet).isEmpty());
        QCOMPARE(w.RosterState(1), int(ssInExam));
        QVERIFY(!w.errors.isEmpty());
        // ROLLBACK releases the lock, and the query is finished before the connection closes.
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        q.finish();
        other.close();
    }
    // removeDatabase is called only after the block has destroyed every handle to that connection,
    // as Qt requires.
    QSqlDatabase::removeDatabase(QStringLiteral("marking"));
    // The client's retry goes through.
    QCOMPARE(w.Send(MSG_HAND_IN, sheet).value(0).code, 53);
    QCOMPARE(w.DbState(kGrade, kClass, 1), int(ssHandedIn));
}

void tst_Session::handInWhileAnotherProgramWrites_data()
{
    // Another program (markbench marking a class, ticketgen) holds a write transaction
    // on the database: for less than the busy time-out the hand-in waits for it, for
    // longer it is refused, and the client's retry completes it. The first row holds it
    // for the day's 3 s against the console's 10 s; the refusal needs no 12 s wait: the
    // time-out is made short and the transaction is held until the test lets go.
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("holdMs"); // 0: until the test lets go
    QTest::addColumn<bool>("acknowledged");
    // The first row holds the lock for 3000 ms against a 10000 ms time-out, so the write waits and
    // goes through. The second holds it until released, against 300 ms, so the write gives up.
    QTest::newRow("held shorter than the time-out") << 10000 << 3000 << true;
    QTest::newRow("held longer than the time-out") << 300 << 0 << false;
}

void tst_Session::handInWhileAnotherProgramWrites()
{
    QFETCH(int, timeoutMs);
    QFETCH(int, holdMs);
    QFETCH(bool, acknowledged);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    const STUDENT_RECORD id = LogIn(w, u"one"_s, kPeer);
    const QByteArray sheet = ClientSheet(PaperFor(w, kPeer), id);
    {
        QSqlQuery q(w.session->Db().Database());
        // The time-out is set on the session's own connection, the one the hand-in writes through.
        QVERIFY(q.exec(u"PRAGMA busy_timeout=%1"_s.arg(timeoutMs)));
    }

    QProcess other;
    // The test program is started again in --hold-db mode as the other program, holding the same
    // database file.
    other.start(QCoreApplication::applicationFilePath(),
                {u"--hold-db"_s, w.dir.filePath(u"Exam.db"_s), QString::number(holdMs)});
    // The hand-in is sent only after the child prints "held", so the lock is surely taken before
    // it.
    QVERIFY(other.waitForReadyRead(30000));
    QCOMPARE(other.readLine().trimmed(), QByteArray("held"));

    const auto replies = w.Send(MSG_HAND_IN, sheet);
    if (acknowledged) {
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].code, int(MSG_HAND_IN_OK));
        QCOMPARE(w.RosterState(1), int(ssHandedIn));
        QCOMPARE(w.DbState(kGrade, kClass, 1), int(ssHandedIn));
        QVERIFY(w.errors.isEmpty());
        // The child may have exited already after its 3000 ms, so the state is checked before
        // waiting. Exit code 0 means it committed.
        QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        return;
    }
    // Refused: no acknowledgement, the pupil still in the exam, the reason reported.
    QVERIFY(replies.isEmpty());
    QCOMPARE(w.RosterState(1), int(ssInExam));
    QCOMPARE(w.errors.size(), 1);
    // A line on the child's stdin ends its wait, and it commits only after the refusal has been
    // seen.
    other.write("go\n");
    QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(30000));
    QCOMPARE(other.exitCode(), 0);
    // The refused hand-in left the database row at 1.
    QCOMPARE(w.DbState(kGrade, kClass, 1), 1);
    // The sheet already lies in the store; the client's retry completes its row.
    const auto retry = w.Send(MSG_HAND_IN, sheet);
    QCOMPARE(retry.value(0).code, int(MSG_HAND_IN_OK));
    QCOMPARE(w.RosterState(1), int(ssHandedIn));
    QCOMPARE(w.DbState(kGrade, kClass, 1), int(ssHandedIn));
    QCOMPARE(StoredSheets(w), 1);
}

void tst_Session::storeHeldByOneConsole()
{
    TWorld w;
    QVERIFY(w.ready);
    // The first session takes the store's lock before a second session on the same database tries.
    QVERIFY(w.session->LockStore());
    // A second console on the same installation root.
    TDbSettings db;
    db.database = w.dir.filePath(QStringLiteral("Exam.db"));
    auto second = std::make_unique<TExamSession>(TDbConnection::Open(db));
    // Both sessions resolve the same store root from the same database, so they compete for one
    // lock.
    QCOMPARE(second->Store().Root(), w.session->Store().Root());
    // The refusal's text names another exam console.
    const TResult<void> locked = second->LockStore();
    const QString message = locked.Text();
    QVERIFY(!locked);
    QVERIFY2(message.contains(u"另一个考试管理程序"_s), qPrintable(message));
    // Destroying the first session releases its lock, and the second can then take it.
    w.session.reset();
    QVERIFY(second->LockStore());
}

// ---- start and stop ----------------------------------------------------------------------

void tst_Session::stopRefusedWhileBusy()
{
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, 1).Encode())[0].code, 12);
    // Stop fails while any student is in the exam, and its text lists each one by seat and name.
    const TResult<void> refused = w.session->Stop();
    QVERIFY(!refused);
    // The refusal names whom the teacher waits for.
    QCOMPARE(refused.Text(), u"还有学生正在考试，无法结束考试！\n正在考试：1号 学生1"_s);
    QVERIFY(w.session->ExamRunning());
    // A client's disconnect sends its seat back to ssNotLoggedIn, and after that Stop succeeds.
    w.session->ClientDisconnected(kPeer);
    QCOMPARE(w.RosterState(1), int(ssNotLoggedIn));
    QVERIFY(w.session->Stop());
    QVERIFY(!w.session->ExamRunning());
    // Stop empties the roster, and later logins get no reply.
    QCOMPARE(w.session->Roster().Count(), 0);
    QVERIFY(w.Send(MSG_LOGIN, Record(kGrade, kClass, 1).Encode()).isEmpty());
}

void tst_Session::startFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    // Each row breaks one start parameter and expects the start result code and a piece of the
    // text shown to the teacher.
    QTest::newRow("paper set missing") << u"set"_s << int(TStartResult::PaperSetUnopened) << u"打开失败"_s;
    QTest::newRow("class unknown") << u"class"_s << int(TStartResult::ClassUnknown)
                                   << u"参加考试的班级未知，请重新指定！"_s;
    QTest::newRow("paper not found") << u"paper"_s << int(TStartResult::PaperUnopened)
                                     << u"试卷打开失败！"_s;
    QTest::newRow("grade without papers")
        << u"grade"_s << int(TStartResult::PaperUnopened) << u"试卷打开失败！"_s;
}

void tst_Session::startFailures()
{
    QFETCH(QString, what);
    QFETCH(int, result);
    QFETCH(QString, message);
    TWorld w;
    QVERIFY(w.ready);
    TStartParams p = w.OneClass();
    if (what == u"set")
        p.paperSet += u".gone"_s;
    else if (what == u"class")
        p.className = u"9班"_s;
    else if (what == u"paper")
        p.paper = u"期初"_s;
    else
        p.grade = u"初二"_s, p.className = u"2班"_s;
    const TResult<void> started = w.session->Start(p);
    const QString text = started.Text();
    QCOMPARE(started.Code(), result);
    QVERIFY2(text.contains(message), qPrintable(text));
    // A failed start leaves no exam running, so a login is not answered. The corrected parameters
    // then start the exam on the same session.
    QVERIFY(!w.session->ExamRunning());
    QVERIFY(w.Send(MSG_LOGIN, Record(kGrade, kClass, 1).Encode()).isEmpty());
    // A corrected start then works.
    QVERIFY(w.session->Start(w.OneClass()).Ok());
}

void tst_Session::nextAllowID()
{
    TWorld w;
    QVERIFY(w.ready);
    // With counter 41 and site 7 the next ID is 0070042, and the counter advances to 42.
    w.session->Settings().AllowID = 41;
    w.session->Settings().SiteNumber = 7;
    QCOMPARE(w.session->NextAllowID(), u"0070042"_s);
    QCOMPARE(w.session->Settings().AllowID, 42);
    // The table's counter wins when it is ahead of the setting.
    w.session->Settings().AllowID = 3;
    QCOMPARE(w.session->NextAllowID(), u"0070043"_s);
}

void tst_Session::settingsReadRules_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("oneClass");
    QTest::addColumn<QString>("allowId");
    QTest::addColumn<int>("wantStyle");
    QTest::addColumn<bool>("wantOneClass");
    QTest::addColumn<int>("wantAllowId");
    // Stored values are read as they are. An unreadable style, or one of 9, and an unreadable
    // one-class flag each reset Style to 1 and IsOneClass to true together, while an unreadable
    // counter becomes 0 on its own.
    QTest::newRow("stored values") << u"4"_s << u"false"_s << u"17"_s << 4 << false << 17;
    QTest::newRow("style not a number") << u"blau"_s << u"false"_s << u"17"_s << 1 << true << 17;
    QTest::newRow("style out of range") << u"9"_s << u"false"_s << u"17"_s << 1 << true << 17;
    QTest::newRow("one-class flag unreadable") << u"4"_s << u"vielleicht"_s << u"17"_s << 1 << true << 17;
    QTest::newRow("counter unreadable") << u"4"_s << u"false"_s << u"x"_s << 4 << false << 0;
}

void tst_Session::settingsReadRules()
{
    QFETCH(QString, style);
    QFETCH(QString, oneClass);
    QFETCH(QString, allowId);
    QFETCH(int, wantStyle);
    QFETCH(bool, wantOneClass);
    QFETCH(int, wantAllowId);
    QTemporaryDir dir;
    QSettings s(dir.filePath(u"s.ini"_s), QSettings::IniFormat);
    s.setValue(u"DJFile"_s, u"/srv/答卷"_s);
    s.setValue(u"Style"_s, style);
    s.setValue(u"IsOneClass"_s, oneClass);
    s.setValue(u"AllowID"_s, allowId);
    TExamSettings e;
    e.ReadMain(s);
    // DJFile is read first and kept whatever the later values turn out to be.
    QCOMPARE(e.DJFile, u"/srv/答卷"_s); // kept whatever follows
    QCOMPARE(e.Style, wantStyle);
    QCOMPARE(e.IsOneClass, wantOneClass);
    QCOMPARE(e.AllowID, wantAllowId);
    // The dialog's values: an unreadable one resets PriorGrade, TK and RegBySelf.
    s.setValue(u"PriorGrade"_s, u"初二"_s);
    // TK gets the same text as IsOneClass, so the unreadable row makes the dialog values
    // unreadable too.
    s.setValue(u"TK"_s, oneClass);
    s.setValue(u"RegBySelf"_s, u"false"_s);
    e.ReadDialog(s);
    // PriorGrade is kept only when the values are readable; otherwise it is cleared and RegBySelf
    // turns true, although "false" was stored.
    const bool readable = oneClass != u"vielleicht";
    QCOMPARE(e.PriorGrade, readable ? u"初二"_s : QString());
    QCOMPARE(e.RegBySelf, !readable);
    // TK ends false in every row, and School, never written here, reads as 当前学校.
    QCOMPARE(e.TK, false);
    QCOMPARE(e.School, u"当前学校"_s);
}

namespace
{

// The other program of handInWhileAnotherProgramWrites: holds a write transaction on the
// database file for the given milliseconds (0: until a line arrives on stdin), then
// commits it.
int holdDatabase(const QString &file, int ms)
{
    // The return code is 1 when the file cannot be opened or locked, 2 when the commit fails, and
    // 0 when it commits.
    int code = 1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.exec(u"BEGIN IMMEDIATE"_s) && q.exec(u"UPDATE Students SET 状态 = 状态"_s)) {
            // "held" is printed and flushed only after the lock is taken, because the parent waits
            // for that line before it sends the hand-in.
            std::fputs("held\n", stdout);
            std::fflush(stdout);
            // A positive time sleeps that long. Zero or less blocks until any line, or end of
            // input, arrives on stdin.
            if (ms > 0) {
                QThread::msleep(ms);
            } else {
                char line[16];
                [[maybe_unused]] const char *r = std::fgets(line, sizeof line, stdin);
            }
            code = q.exec(u"COMMIT"_s) ? 0 : 2;
        }
        // Query and connection are released inside the block, so removeDatabase after it finds no
        // handle still in use.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"other"_s);
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly three arguments after the program name with --hold-db select the helper mode; the
    // third is read by atoi, so text that is not a number gives 0, which waits on stdin.
    if (argc == 4 && std::strcmp(argv[1], "--hold-db") == 0)
        return holdDatabase(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    tst_Session test;
    // Any other command line runs the test cases through QtTest with the program's arguments.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_session.moc"
