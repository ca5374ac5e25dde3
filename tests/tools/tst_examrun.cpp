// A whole exam over loopback: roomdesk --headless as the console and examload as the
// classroom, with an embedded database and a paper set made by the test. Every console
// is stopped with SIGTERM and must then exit 0.
#include "../console/Sessionfixture.h"

#include "Accounts.h"
#include "Childprocess.h"
#include "Consoleevents.h"
#include "Memcpy.h"
#include "Socketdata.h"
#include "Tcpclient.h"
#include "Testports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtEndian>

#include <csignal>

using namespace exam;
using namespace fixture;
using namespace Qt::StringLiterals;

namespace
{

// The password holds a non-ASCII character. logsOnStderr checks that it never reaches the
// console's stderr.
const QString kPassword = QStringLiteral("Prüfung-42");

// Each test builds its own TRun. Its constructor leaves a root with a database, two classes, a
// user of the test's own and a paper set. QVERIFY inside the constructor only returns from it on
// failure, so ready is set last and every test checks it before going on.
class TRun
{
public:
    TRun()
    {
        QVERIFY(dir.isValid());
        tools = qEnvironmentVariable("EXAM_TOOLS_DIR");
        env = QProcessEnvironment::systemEnvironment();
        // Only child processes get env. The console, examtool and examload all see this root and
        // this configuration folder.
        env.insert(u"EXAM_ROOT"_s, dir.path());
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        // Ports of our own: ctest runs programs side by side.
        QVERIFY(ports.isValid());
        env.insert(u"EXAM_PORT_OFFSET"_s, QString::number(ports.offset()));
        // Discovery goes to loopback, so nothing leaves the machine.
        env.insert(u"EXAM_DISCOVERY_ADDR"_s, u"127.0.0.1"_s);
        // The first class gets 30 pupils; oneClassOf30 later finds seats 1 to 30 in its listing.
        // The class of grade 初二 gets 5 and is left without a paper.
        QVERIFY(tool(u"examtool"_s, {u"db"_s, u"init"_s}) == 0);
        QVERIFY(tool(u"examtool"_s,
                     {u"db"_s, u"addclass"_s, kSchool, kGrade, kClass, u"30"_s, u"K"_s}) == 0);
        QVERIFY(tool(u"examtool"_s, {u"db"_s, u"addclass"_s, kSchool, u"初二"_s, u"2班"_s, u"5"_s}) ==
                0);
        // The console's logon: a user of our own with a password from the environment.
        {
            // env reaches only children. The connection opened next runs inside this process, so
            // the process's own variables are set to the same root and config first.
            qputenv("EXAM_ROOT", dir.path().toUtf8());
            qputenv("XDG_CONFIG_HOME", dir.filePath(u"config"_s).toUtf8());
            auto conn = TDbConnection::Open(TDbSettings::Read());
            QVERIFY(conn);
            TUserAccounts users(conn->Database());
            QVERIFY(users.Refresh());
            // AddUser must answer Ok for the console's user "考务". StartConsole logs on as that
            // user with kPassword.
            QCOMPARE(users.AddUser(u"考务"_s, kPassword, kPassword), TUserAccounts::NewUser::Ok);
        }
        // The paper set holds grade kGrade with the one paper 期中, and grade 初二 with none.
        // gradesWithoutPaper relies on that empty grade.
        paperSet = dir.filePath(u"papers.TX"_s);
        TPaperMuster m;
        QVERIFY(m.CreateFile(paperSet));
        // Grade and paper names are stored GBK-encoded, so each passes through ToGbk.
        QVERIFY(m.CreateGrade(ToGbk(kGrade)) && m.SelectGrade(ToGbk(kGrade)));
        paper = Paper(u"期中"_s);
        QVERIFY(m.CreatePaper(ToGbk(u"期中"_s)) && m.WritePaper(paper.constData(), paper.size()));
        QVERIFY(m.CreateGrade(ToGbk(u"初二"_s)));
        m.CloseFile();
        ready = true;
    }
    // A console left running by a failed check is killed and reaped, so it does not outlive the
    // test.
    ~TRun()
    {
        if (console.state() != QProcess::NotRunning) {
            console.kill();
            console.waitForFinished();
        }
    }

    // Runs a program from the tools directory with env. out receives stdout when given, and the
    // exit code is returned.
    int tool(const QString &name, const QStringList &args, QByteArray *out = nullptr)
    {
        const exam::test::TRunResult r = exam::test::RunProgram(tools + u'/' + name, args, env);
        if (out)
            *out = r.out;
        return r.code;
    }

    // Starts the console; true once it said ready.
    bool StartConsole(const QStringList &args, const QString &password = kPassword)
    {
        // The password goes into a copy of env, so only the console gets ROOMDESK_PASSWORD.
        QProcessEnvironment e = env;
        e.insert(u"ROOMDESK_PASSWORD"_s, password);
        console.setProcessEnvironment(e);
        // stdout is parsed into events as it arrives. Roster, Count and the other waits all read
        // that list.
        QObject::connect(&console, &QProcess::readyReadStandardOutput,
                         [this] { exam::test::ReadEvents(console, events); });
        console.start(tools + u"/roomdesk"_s,
                      QStringList{u"--headless"_s, u"--paper-set"_s, paperSet, u"--school"_s, kSchool,
                                  u"--user"_s, u"考务"_s, u"--invigilator"_s, u"王老师"_s, u"--listen"_s,
                                  u"127.0.0.1"_s} +
                          args);
        // startRefused relies on this returning false when the console gives up instead of saying
        // ready.
        return exam::test::AwaitReady(console, events, 30000);
    }

    // Returns the console's exit code. Every test expects 0.
    int StopConsole() { return exam::test::TerminateConsole(console, events); }

    // --folder-bytes 20000 is why the sheet checks below expect files larger than 20000 bytes.
    // Callers append the clients, class and addresses.
    int Load(const QStringList &args, QByteArray *out = nullptr)
    {
        return tool(u"examload"_s,
                    QStringList{u"--console"_s, u"127.0.0.1"_s, u"--school"_s, kSchool,
                                u"--folder-bytes"_s, u"20000"_s, u"--timeout"_s, u"60"_s} +
                        args,
                    out);
    }

    int Count(const QString &event) const { return exam::test::CountEvents(events, event); }
    // The last roster event of a seat.
    QJsonObject Roster(int seat, const QString &grade = kGrade) const
    {
        // The list is walked from the end, so the latest roster event of the seat and grade wins.
        // With none, the empty object reads state 0.
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (it->value(u"event"_s) == u"roster"_s && it->value(u"seat"_s).toInt() == seat &&
                it->value(u"grade"_s).toString() == grade)
                return *it;
        return {};
    }

    // The directory holds the root, config, paper set and stored sheets, and is removed with the
    // TRun.
    QTemporaryDir dir;
    exam::test::TPortOffset ports;
    QString tools;
    QProcessEnvironment env;
    QString paperSet;
    QByteArray paper;
    QProcess console;
    // Events are appended in arrival order, one JSON object per stdout line.
    QList<QJsonObject> events;
    bool ready = false;
};

} // namespace

// Each slot makes its own TRun with its own ports and directory, so no state is shared between
// slots.
class tst_ExamRun : public QObject
{
    Q_OBJECT
private slots:
    void oneClassOf30();
    void unifiedWithTickets();
    void gradesWithoutPaper();
    void selfRegistration();
    void reconnectTakenBack();
    void reconnectStorm();
    void startRefused_data();
    void startRefused();
    void logsOnStderr();
};

void tst_ExamRun::oneClassOf30()
{
    TRun r;
    QVERIFY(r.ready);
    QVERIFY(r.StartConsole({u"--class"_s, kGrade, kClass, u"--paper"_s, u"期中"_s}));
    QByteArray out;
    // 30 clients take seats 1 to 30. Each must be acknowledged.
    QCOMPARE(
        r.Load({u"--clients"_s, u"30"_s, u"--class"_s, kGrade, kClass, u"--first-seat"_s, u"1"_s}, &out),
        0);
    QVERIFY2(out.contains("clients 30 acknowledged 30"), out.constData());
    // A finished student logging in again gets 13, an unknown seat 15.
    QCOMPARE(
        r.Load({u"--clients"_s, u"1"_s, u"--class"_s, kGrade, kClass, u"--first-seat"_s, u"7"_s}, &out),
        1);
    QVERIFY2(out.contains("reply 13"), out.constData());
    QCOMPARE(
        r.Load({u"--clients"_s, u"1"_s, u"--class"_s, kGrade, kClass, u"--first-seat"_s, u"31"_s}, &out),
        1);
    QVERIFY2(out.contains("reply 15"), out.constData());
    QCOMPARE(r.StopConsole(), 0);

    // Counts are taken after StopConsole, so events written while shutting down are included.
    QCOMPARE(r.Count(u"sheet"_s), 30);
    QCOMPARE(r.Count(u"error"_s), 0);
    QByteArray students;
    QCOMPARE(r.tool(u"examtool"_s, {u"db"_s, u"students"_s, u"1"_s}, &students), 0);
    // Field 4 of a student row is the state, and it must match the last roster event: 5 for every
    // seat.
    const QList<QByteArray> rows = students.trimmed().split('\n');
    QCOMPARE(rows.size(), 30);
    for (int seat = 1; seat <= 30; ++seat) {
        QCOMPARE(rows[seat - 1].split('\t').value(4), QByteArray("5"));
        QCOMPARE(r.Roster(seat).value(u"state"_s).toInt(), 5);
        // Sheets are stored as school/grade/class/seat.DJF under the root.
        QFile f(r.dir.filePath(u"学生答卷/实验中学/初一/1班/%1.DJF"_s.arg(seat)));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QByteArray sheet = f.readAll();
        QVERIFY(sheet.size() > 20000);
        const char *h = sheet.constData();
        // The header's little-endian 32-bit value at byte 112 must equal the seat.
        QCOMPARE(qFromLittleEndian<qint32>(h + 112), seat);
        // Names are zero-padded to two digits: seat 7 expects 学生07.
        QCOMPARE(FieldText(h + htStudentName, 20), u"学生%1"_s.arg(seat, 2, 10, QLatin1Char('0')));
        // The pupils have tickets but logged in by seat: their sheets name none.
        QCOMPARE(FieldText(h + htAllowID, 20), QString());
        QCOMPARE(FieldText(h + htInvigilator, 20), u"王老师"_s);
        QCOMPARE(FieldText(h + htClientIP, 20), u"127.0.0.%1"_s.arg(9 + seat));
    }
}

void tst_ExamRun::unifiedWithTickets()
{
    TRun r;
    QVERIFY(r.ready);
    QVERIFY(r.StartConsole({u"--unified"_s}));
    QFile tickets(r.dir.filePath(u"tickets.txt"_s));
    QVERIFY(tickets.open(QIODevice::WriteOnly));
    // One ticket per line: seat 3 writes "K03".
    for (int seat = 1; seat <= 5; ++seat)
        tickets.write(QByteArray("K0") + QByteArray::number(seat) + '\n');
    tickets.close();
    QByteArray out;
    // Without --class, the pupils log in with the tickets file. The addresses start at 127.0.0.50.
    QCOMPARE(r.Load({u"--clients"_s, u"5"_s, u"--first-address"_s, u"127.0.0.50"_s, u"--tickets"_s,
                     tickets.fileName()},
                    &out),
             0);
    QVERIFY2(out.contains("clients 5 acknowledged 5"), out.constData());
    QCOMPARE(r.StopConsole(), 0);
    QCOMPARE(r.Count(u"sheet"_s), 5);
    QCOMPARE(r.Roster(3).value(u"ticket"_s).toString(), u"K03"_s);
    QCOMPARE(r.Roster(3).value(u"state"_s).toInt(), 5);
}

void tst_ExamRun::gradesWithoutPaper()
{
    TRun r;
    QVERIFY(r.ready);
    QVERIFY(r.StartConsole({u"--grades"_s}));
    QByteArray out;
    QCOMPARE(
        r.Load({u"--clients"_s, u"2"_s, u"--grade"_s, u"初二"_s, u"--class-name"_s, u"2班"_s}, &out),
        1);
    QVERIFY2(out.contains("reply 55"), out.constData());
    QCOMPARE(r.Load({u"--clients"_s, u"3"_s, u"--first-address"_s, u"127.0.0.60"_s, u"--grade"_s, kGrade,
                     u"--class-name"_s, kClass},
                    &out),
             0);
    QCOMPARE(r.StopConsole(), 0);
    QCOMPARE(r.Count(u"sheet"_s), 3);
    // The students of the grade without paper stay logged in (no sheet).
    QCOMPARE(r.Roster(1, u"初二"_s).value(u"state"_s).toInt(), 1);
}

void tst_ExamRun::selfRegistration()
{
    TRun r;
    QVERIFY(r.ready);
    // Seats 31 and 32 lie beyond the class's 30, so they exist only through self-registration.
    QVERIFY(r.StartConsole({u"--class"_s, kGrade, kClass, u"--paper"_s, u"期中"_s, u"--reg-by-self"_s}));
    QByteArray out;
    QCOMPARE(r.Load({u"--clients"_s, u"2"_s, u"--first-address"_s, u"127.0.0.90"_s, u"--register"_s,
                     u"--class"_s, kGrade, kClass, u"--first-seat"_s, u"31"_s},
                    &out),
             0);
    QVERIFY2(out.contains("clients 2 acknowledged 2"), out.constData());
    // A seat the class already has is refused (32).
    QCOMPARE(r.Load({u"--clients"_s, u"1"_s, u"--register"_s, u"--class"_s, kGrade, kClass,
                     u"--first-seat"_s, u"3"_s},
                    &out),
             1);
    QVERIFY2(out.contains("reply 32"), out.constData());
    QCOMPARE(r.StopConsole(), 0);
    // For each new seat, some roster event in the history must show state 6, the last one must
    // show state 5, and its ticket must have 7 characters. The set proves the two tickets differ.
    QSet<QString> tickets;
    for (int seat = 31; seat <= 32; ++seat) {
        bool registered = false;
        for (const QJsonObject &e : std::as_const(r.events))
            registered |= e.value(u"event"_s) == u"roster"_s && e.value(u"seat"_s).toInt() == seat &&
                          e.value(u"state"_s).toInt() == 6;
        QVERIFY(registered);
        const QString ticket = r.Roster(seat).value(u"ticket"_s).toString();
        QCOMPARE(ticket.size(), 7);
        tickets.insert(ticket);
        QCOMPARE(r.Roster(seat).value(u"state"_s).toInt(), 5);
    }
    QCOMPARE(tickets.size(), 2);
    QByteArray students;
    QCOMPARE(r.tool(u"examtool"_s, {u"db"_s, u"students"_s, u"1"_s}, &students), 0);
    // The leading tab skips the class id column. The row is seat 31, name 新生01, the ticket from
    // the roster, then state 5.
    const QByteArray row = QByteArray("\t31\t新生01\t") +
                           r.Roster(31).value(u"ticket"_s).toString().toUtf8() + QByteArray("\t5");
    QVERIFY2(students.contains(row), students.constData());
}

void tst_ExamRun::reconnectTakenBack()
{
    TRun r;
    QVERIFY(r.ready);
    QVERIFY(r.StartConsole({u"--class"_s, kGrade, kClass, u"--paper"_s, u"期中"_s}));
    // The TCP clients below run in the test process, not as children, so the console's port offset
    // is copied into this process's environment.
    qputenv("EXAM_PORT_OFFSET", r.env.value(u"EXAM_PORT_OFFSET"_s).toUtf8());
    const QHostAddress me(u"127.0.0.70"_s);
    STUDENT_RECORD login = Record(kGrade, kClass, 4);
    STUDENT_RECORD identity;
    {
        // The first client lives only in this block. Its destruction closes the connection that
        // the next check waits on.
        TTCPClient c(nullptr, me, ProtocolPort(kTcpPort));
        QVERIFY(c.Connect(u"127.0.0.1"_s));
        QSignalSpy got(&c, &TTCPClient::MessageReceived);
        QVERIFY(c.Send(MSG_LOGIN, login.Encode()));
        QTRY_COMPARE_WITH_TIMEOUT(got.count(), 1, 10000);
        // Reply 12 carries the student's record. It is decoded and sent back unchanged with
        // MSG_RELOGIN on the second connection.
        QCOMPARE(got[0][0].toInt(), 12);
        identity = *STUDENT_RECORD::Decode(got[0][1].toByteArray());
    }
    // The connection closed: the console shows the student logged out.
    QTRY_COMPARE_WITH_TIMEOUT(r.Roster(4).value(u"state"_s).toInt(), 1, 10000);
    TTCPClient c(nullptr, me, ProtocolPort(kTcpPort));
    QVERIFY(c.Connect(u"127.0.0.1"_s));
    QVERIFY(c.Send(MSG_RELOGIN, identity.Encode()));
    // The re-identification must bring seat 4 to state 3, now bound to the new connection's
    // address.
    QTRY_COMPARE_WITH_TIMEOUT(r.Roster(4).value(u"state"_s).toInt(), 3, 10000);
    QCOMPARE(r.Roster(4).value(u"ip"_s).toString(), me.toString());
    // SIGTERM ends the exam even with the student in it.
    QCOMPARE(r.StopConsole(), 0);
}

void tst_ExamRun::reconnectStorm()
{
    // Every client drops its connection once all have their papers, comes back with a
    // re-identification and hands in: each is acknowledged on its new connection.
    TRun r;
    QVERIFY(r.ready);
    QVERIFY(r.StartConsole({u"--class"_s, kGrade, kClass, u"--paper"_s, u"期中"_s}));
    QByteArray out;
    // --prepared and --reconnect-storm make every client reconnect before handing in. The output
    // must report both the acknowledgements and the storm's time.
    QCOMPARE(r.Load({u"--clients"_s, u"12"_s, u"--class"_s, kGrade, kClass, u"--first-seat"_s, u"1"_s,
                     u"--prepared"_s, u"--reconnect-storm"_s},
                    &out),
             0);
    QVERIFY2(out.contains("clients 12 acknowledged 12"), out.constData());
    QVERIFY2(out.contains("reconnect storm ms "), out.constData());
    QCOMPARE(r.StopConsole(), 0);
    QCOMPARE(r.Count(u"sheet"_s), 12);
    QCOMPARE(r.Count(u"error"_s), 0);
    for (int seat = 1; seat <= 12; ++seat) {
        QCOMPARE(r.Roster(seat).value(u"state"_s).toInt(), 5);
        const QFileInfo f(r.dir.filePath(u"学生答卷/实验中学/初一/1班/%1.DJF"_s.arg(seat)));
        // Each sheet must still be larger than the folder size, as after a plain run.
        QVERIFY2(f.size() > 20000, qPrintable(f.fileName())); // with the packed folder
    }
}

void tst_ExamRun::startRefused_data()
{
    // An empty message skips the message check. The wrong password is checked only by exit code 3.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << QStringList{u"--grades"_s} << u"falsch"_s << 3 << QString();
    QTest::newRow("class unknown") << QStringList{u"--class"_s, kGrade, u"9班"_s} << kPassword << 1
                                   << u"参加考试的班级未知，请重新指定！"_s;
    QTest::newRow("paper not found") << QStringList{u"--class"_s, kGrade, kClass, u"--paper"_s, u"期初"_s}
                                     << kPassword << 1 << u"试卷打开失败！"_s;
    QTest::newRow("paper set missing")
        << QStringList{u"--grades"_s, u"--paper-set"_s, u"/nonexistent.TX"_s} << kPassword << 1
        << u"文件“/nonexistent.TX ”打开失败"_s;
}

void tst_ExamRun::startRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(QString, message);
    TRun r;
    QVERIFY(r.ready);
    // StartConsole must fail. The console then has either exited already or must exit within 30
    // seconds.
    QVERIFY(!r.StartConsole(args, password));
    QVERIFY(r.console.state() == QProcess::NotRunning || r.console.waitForFinished(30000));
    QCOMPARE(r.console.exitCode(), code);
    // Output the ready-read slot did not take is parsed here. The last event must carry the
    // console's message, and none may be "ready".
    const QList<QByteArray> lines = r.console.readAllStandardOutput().split('\n');
    for (const QByteArray &l : lines)
        if (!l.isEmpty())
            r.events.append(QJsonDocument::fromJson(l).object());
    QCOMPARE(r.Count(u"ready"_s), 0);
    if (!message.isEmpty()) {
        QVERIFY(!r.events.isEmpty());
        QCOMPARE(r.events.last().value(u"message"_s).toString(), message);
    }
}

void tst_ExamRun::logsOnStderr()
{
    // A refused login, a sheet that cannot be stored and a peer dropped for a broken frame
    // each leave a line on the console's stderr, with the address; stdout keeps its events.
    TRun r;
    QVERIFY(r.ready);
    // A file where the class's sheet folder belongs: every store of the class fails.
    QVERIFY(QDir().mkpath(r.dir.filePath(u"学生答卷/实验中学/初一"_s)));
    QFile blocker(r.dir.filePath(u"学生答卷/实验中学/初一/1班"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(r.StartConsole({u"--class"_s, kGrade, kClass, u"--paper"_s, u"期中"_s}));
    QByteArray out;
    QCOMPARE(r.Load({u"--clients"_s, u"1"_s, u"--first-address"_s, u"127.0.0.31"_s, u"--class"_s, kGrade,
                     kClass, u"--first-seat"_s, u"31"_s},
                    &out),
             1);
    QVERIFY2(out.contains("reply 15"), out.constData());
    QCOMPARE(r.Load({u"--clients"_s, u"1"_s, u"--first-address"_s, u"127.0.0.32"_s, u"--class"_s, kGrade,
                     kClass, u"--first-seat"_s, u"2"_s, u"--timeout"_s, u"4"_s},
                    &out),
             1);
    {
        QTcpSocket raw;
        QVERIFY(raw.bind(QHostAddress(u"127.0.0.33"_s)));
        raw.connectToHost(QHostAddress(u"127.0.0.1"_s), quint16(kTcpPort + r.ports.offset()));
        QVERIFY(raw.waitForConnected(10000));
        TMessageHeader h;
        h.length = kMaxBodyLength + 1;
        h.code = MSG_LOGIN;
        raw.write(h.Encode());
        QVERIFY(raw.waitForDisconnected(10000));
    }
    QCOMPARE(r.StopConsole(), 0);
    QCOMPARE(r.Count(u"sheet"_s), 0);
    QVERIFY(r.Count(u"error"_s) > 0); // the failed store, as before

    const QString err = QString::fromUtf8(r.console.readAllStandardError());
    const QStringList lines = err.split(u'\n');
    // A line matches only when it begins with "category: " and contains every word.
    const auto has = [&](const QString &category, const QStringList &words) {
        for (const QString &l : lines) {
            if (!l.startsWith(category + u": "_s))
                continue;
            if (std::all_of(words.cbegin(), words.cend(), [&](const QString &w) { return l.contains(w); }))
                return true;
        }
        return false;
    };
    QVERIFY2(has(u"exam.console"_s, {u"exam started"_s, kClass}), qPrintable(err));
    QVERIFY2(has(u"exam.console"_s, {u"refused the login"_s, u"seat 31"_s, u"127.0.0.31"_s}),
             qPrintable(err));
    QVERIFY2(has(u"exam.console"_s, {u"could not be stored"_s, u"127.0.0.32"_s, u"学生02"_s}),
             qPrintable(err));
    QVERIFY2(has(u"exam.net"_s, {u"dropped peer"_s, u"127.0.0.33"_s, u"malformed frame"_s}), qPrintable(err));
    // A client that closes its own connection after its answer is not a dropped peer.
    QVERIFY2(!has(u"exam.net"_s, {u"dropped peer"_s, u"127.0.0.31"_s}), qPrintable(err));
    QVERIFY2(has(u"exam.console"_s, {u"exam stopped"_s}), qPrintable(err));
    // The logon password must never reach stderr.
    QVERIFY2(!err.contains(kPassword), qPrintable(err));
}

QTEST_GUILESS_MAIN(tst_ExamRun)
#include "tst_examrun.moc"
