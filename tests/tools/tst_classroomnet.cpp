// Exams on a classroom network of network namespaces (tests/support/Classroomnet.h):
// consoles and pupils' PCs in namespaces of their own, plugged into the switch of their
// room, finding each other by real broadcast. Needs root; skipped with the reason when
// the kernel or the user cannot make namespaces, bridges or veth pairs.
#include "../console/Sessionfixture.h"

#include "Accounts.h"
#include "Childprocess.h"
#include "Classroomnet.h"
#include "Consoleevents.h"
#include "Xsession.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <csignal>

using namespace exam;
using namespace fixture;
using namespace Qt::StringLiterals;

namespace
{

const QString kPassword = u"Prüfung-42"_s;

// One console with its own installation root, database and paper set.
class TDesk
{
public:
    // `paperFiles`: bytes of files attached to the paper (its download takes that long).
    bool Prepare(const QString &root, int students, qint64 paperFiles = 0)
    {
        tools = qEnvironmentVariable("EXAM_TOOLS_DIR");
        env = QProcessEnvironment::systemEnvironment();
        // The classroom is the real thing: default ports, probes to the broadcast address.
        env.remove(u"EXAM_DISCOVERY_ADDR"_s);
        env.remove(u"EXAM_PORT_OFFSET"_s);
        env.remove(u"EXAM_BIND_ADDR"_s);
        env.insert(u"EXAM_ROOT"_s, root);
        env.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
        env.insert(u"ROOMDESK_PASSWORD"_s, kPassword);
        // A runtime folder of its own: two consoles run on this machine.
        const QString runtime = root + u"/run"_s;
        if (!QDir().mkpath(runtime) ||
            !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return false;
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        const auto tool = [&](const QStringList &args) {
            return test::RunProgram(tools + u"/examtool"_s, args, env).code;
        };
        if (tool({u"db"_s, u"init"_s}) != 0 ||
            tool({u"db"_s, u"addclass"_s, kSchool, kGrade, kClass, QString::number(students)}) != 0)
            return false;
        qputenv("EXAM_ROOT", root.toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + u"/config"_s).toUtf8());
        auto conn = TDbConnection::Open(TDbSettings::Read());
        if (!conn)
            return false;
        TUserAccounts users(conn->Database());
        if (!users.Refresh() || users.AddUser(u"考务"_s, kPassword, kPassword) != TUserAccounts::NewUser::Ok)
            return false;
        paperSet = root + u"/papers.TX"_s;
        QByteArray paper = Paper(u"期中"_s);
        if (paperFiles > 0) {
            // The paper's files: loading releases the paper into the folder (emptying it),
            // saving packs the folder.
            const QString files = root + u"/paperfiles"_s;
            TSubjects s(nullptr, files);
            s.Load(paper);
            // Random bytes: the packer compresses.
            QByteArray bytes(paperFiles / 4 * 4, Qt::Uninitialized);
            QRandomGenerator(4711).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            QFile f(files + u"/素材.dat"_s);
            if (!QDir().mkpath(files) || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return false;
            f.close();
            if (!s.Save(paper).Ok || paper.size() < bytes.size())
                return false;
        }
        TPaperMuster m;
        if (!m.CreateFile(paperSet) || !m.CreateGrade(ToGbk(kGrade)) || !m.SelectGrade(ToGbk(kGrade)) ||
            !m.CreatePaper(ToGbk(u"期中"_s)) || !m.WritePaper(paper.constData(), paper.size()))
            return false;
        m.CloseFile();
        return true;
    }

    // Starts the console on a PC of the network; true once it said ready.
    bool Start(test::TClassroomNet &net, const QString &room, const QString &host)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { test::ReadEvents(process, events); });
        net.Start(process, room, host, tools + u"/roomdesk"_s,
                  {u"--headless"_s, u"--paper-set"_s, paperSet, u"--school"_s, kSchool, u"--user"_s, u"考务"_s,
                   u"--invigilator"_s, u"王老师"_s, u"--class"_s, kGrade, kClass, u"--paper"_s, u"期中"_s},
                  env);
        return test::AwaitReady(process, events, 30000);
    }

    int Stop() { return test::TerminateConsole(process, events); }

    ~TDesk()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    int Count(const QString &event) const { return test::CountEvents(events, event); }

    QString tools, paperSet;
    QProcessEnvironment env;
    QProcess process;
    QList<QJsonObject> events;
};

// Starts examload on a PC of the network: `clients` pupils from `firstAddress` on, each
// handing in a folder of `folderBytes`.
void StartPupils(QProcess &p, test::TClassroomNet &net, const TDesk &desk, const QString &room,
                 const QString &host, const QString &firstAddress, int clients, int folderBytes = 20000,
                 const QStringList &more = {})
{
    p.setProcessChannelMode(QProcess::MergedChannels);
    net.Start(p, room, host, desk.tools + u"/examload"_s,
              QStringList{u"--clients"_s, QString::number(clients), u"--first-address"_s, firstAddress,
                          u"--discovery"_s, u"--class"_s, kGrade, kClass, u"--first-seat"_s, u"1"_s, u"--school"_s,
                          kSchool, u"--folder-bytes"_s, QString::number(folderBytes), u"--timeout"_s, u"120"_s} +
                  more,
              desk.env);
}

// examload on a PC of the network, run to its end; its report (stdout and stderr).
QByteArray Pupils(test::TClassroomNet &net, const TDesk &desk, const QString &room, const QString &host,
                  const QString &firstAddress, int clients, int *code)
{
    QProcess p;
    StartPupils(p, net, desk, room, host, firstAddress, clients);
    if (!test::AwaitEnd(p, 120000)) {
        p.kill();
        p.waitForFinished();
        *code = -1;
    } else {
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    return p.readAll();
}

// "a.b.c.N/24" for N = first .. first + count - 1.
QStringList Addresses(const QString &net, int first, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << u"%1.%2/24"_s.arg(net).arg(first + i);
    return out;
}

} // namespace

class tst_ClassroomNet : public QObject
{
    Q_OBJECT
private slots:
    void discoveryByBroadcast();
    void cablePulled_data();
    void cablePulled();
    void consoleCableOutDuringExam();
    void seatclientByBroadcast();
};

void tst_ClassroomNet::discoveryByBroadcast()
{
    test::TClassroomNet net;
    if (!net.Missing().isEmpty())
        QSKIP(qPrintable(u"no classroom network here: "_s + net.Missing()));
    QTemporaryDir dir;
    // Room a: a console and 30 pupils on one PC with an address each; room b, on a switch
    // of its own, has its console and one pupil.
    QVERIFY(net.Room(u"a"_s) && net.Room(u"b"_s));
    QVERIFY(net.Host(u"a"_s, u"desk"_s, {u"10.201.1.1/24"_s}));
    QVERIFY(net.Host(u"a"_s, u"pupils"_s, Addresses(u"10.201.1"_s, 10, 30)));
    QVERIFY(net.Host(u"b"_s, u"desk"_s, {u"10.201.2.1/24"_s}));
    QVERIFY(net.Host(u"b"_s, u"pupils"_s, Addresses(u"10.201.2"_s, 10, 1)));
    TDesk a, b;
    QVERIFY(a.Prepare(dir.filePath(u"a"_s), 30));
    QVERIFY(b.Prepare(dir.filePath(u"b"_s), 30));
    QVERIFY(a.Start(net, u"a"_s, u"desk"_s));
    QVERIFY(b.Start(net, u"b"_s, u"desk"_s));

    int code = 0;
    const QByteArray roomA = Pupils(net, a, u"a"_s, u"pupils"_s, u"10.201.1.10"_s, 30, &code);
    QVERIFY2(code == 0, roomA.constData());
    // Every pupil of room a found its own console, none the other room's, within the first
    // probe period (the first probe goes 500 ms after the start, the next 10 s later).
    QVERIFY2(roomA.contains("clients 30 acknowledged 30"), roomA.constData());
    QVERIFY2(roomA.contains("consoles 10.201.1.1 30\n"), roomA.constData());
    const auto m = QRegularExpression(u"discovery ms: n (\\d+) .* max (\\d+)"_s).match(QString::fromUtf8(roomA));
    QVERIFY2(m.hasMatch(), roomA.constData());
    QCOMPARE(m.captured(1).toInt(), 30);
    QVERIFY2(m.captured(2).toInt() < 10500, roomA.constData());
    qInfo().noquote() << "room a, 30 pupils by broadcast:" << m.captured(0);

    // Room b's console answers its own pupil (so it was there to be found).
    const QByteArray roomB = Pupils(net, b, u"b"_s, u"pupils"_s, u"10.201.2.10"_s, 1, &code);
    QVERIFY2(code == 0 && roomB.contains("consoles 10.201.2.1 1\n"), roomB.constData());

    QCOMPARE(a.Stop(), 0);
    QCOMPARE(b.Stop(), 0);
    QCOMPARE(a.Count(u"sheet"_s), 30);
    QCOMPARE(b.Count(u"sheet"_s), 1);
}

void tst_ClassroomNet::cablePulled_data()
{
    QTest::addColumn<QString>("pulled"); // the PC whose cable is pulled
    QTest::addColumn<QString>("during"); // "download" or "hand-in"
    QTest::addColumn<int>("clients");
    QTest::addColumn<int>("bytes"); // of the paper's files (download) or each student folder
    QTest::newRow("a pupil's cable during the paper download") << u"pupils"_s << u"download"_s << 1 << 1500000;
    QTest::newRow("a pupil's cable during his hand-in") << u"pupils"_s << u"hand-in"_s << 1 << 1500000;
    QTest::newRow("the console's cable during 30 hand-ins") << u"desk"_s << u"hand-in"_s << 30 << 50000;
}

// A cable pulled while papers or sheets travel and plugged in again. The console closes a
// connection that stalls in the middle of a message (by default after 10 to 120 s; here
// its limits are set to 2 to 3 s, so that a pull of EXAM_TEST_CABLE_SECS seconds, default 5,
// takes the road a pull of a minute takes with the defaults): each client finds its
// connection gone once the cable is back, connects again, re-identifies and repeats its
// paper request or its hand-in. Every sheet arrives once and whole, the roster ends with
// everyone handed in. The pupils' PC sends (or receives) at 4 Mbit/s so that the transfers
// last longer than the pull.
void tst_ClassroomNet::cablePulled()
{
    QFETCH(QString, pulled);
    QFETCH(QString, during);
    QFETCH(int, clients);
    QFETCH(int, bytes);
    const bool download = during == u"download";
    const int folderBytes = download ? 20000 : bytes;
    test::TClassroomNet net;
    if (!net.Missing().isEmpty())
        QSKIP(qPrintable(u"no classroom network here: "_s + net.Missing()));
    const int pullSecs = qEnvironmentVariableIntValue("EXAM_TEST_CABLE_SECS");
    const int pullMs = 1000 * (pullSecs > 0 ? pullSecs : 5);
    QTemporaryDir dir;
    QVERIFY(net.Room(u"a"_s));
    QVERIFY(net.Host(u"a"_s, u"desk"_s, {u"10.201.1.1/24"_s}));
    QVERIFY(net.Host(u"a"_s, u"pupils"_s, Addresses(u"10.201.1"_s, 10, clients)));
    if (!net.Shape(u"a"_s, u"pupils"_s, u"4mbit"_s, download))
        QSKIP("no traffic shaping here (tc tbf)");
    TDesk desk;
    QVERIFY(desk.Prepare(dir.filePath(u"a"_s), 30, download ? bytes : 0));
    {
        QSettings limits(dir.filePath(u"a/config/VOZurudi.conf"_s), QSettings::IniFormat);
        limits.setValue(u"TcpReadTimeout"_s, 3000);
        limits.setValue(u"TcpWriteTimeout"_s, 3000);
        limits.setValue(u"TcpMinProgressTime"_s, 2000);
        limits.setValue(u"TcpMinProgressBytes"_s, 4096);
    }
    QVERIFY(desk.Start(net, u"a"_s, u"desk"_s));

    QProcess load;
    StartPupils(load, net, desk, u"a"_s, u"pupils"_s, u"10.201.1.10"_s, clients, folderBytes, {u"--rejoin"_s});
    // Once every pupil is in the exam his hand-in follows at once; the cable goes a moment later.
    const auto inExam = [&] {
        QSet<int> seats;
        for (const QJsonObject &e : std::as_const(desk.events))
            if (e.value(u"event"_s) == u"roster"_s && e.value(u"state"_s).toInt() == ssInExam)
                seats.insert(e.value(u"seat"_s).toInt());
        return int(seats.size());
    };
    QElapsedTimer t;
    t.start();
    while (inExam() < clients && t.elapsed() < 60000 && load.state() != QProcess::NotRunning)
        desk.process.waitForReadyRead(50);
    QCOMPARE(inExam(), clients);
    QTest::qWait(500);
    QVERIFY(net.Cable(u"a"_s, pulled, false));
    QTest::qWait(pullMs);
    QVERIFY(net.Cable(u"a"_s, pulled, true));
    QVERIFY(test::AwaitEnd(load, 180000));
    const QByteArray report = load.readAll();
    QVERIFY2(report.contains(u"clients %1 acknowledged %1"_s.arg(clients).toUtf8()), report.constData());
    // The console had closed the stalled connections: the clients came back.
    const auto rejoined = QRegularExpression(u"rejoined (\\d+)"_s).match(QString::fromUtf8(report));
    QVERIFY2(rejoined.hasMatch() && rejoined.captured(1).toInt() >= 1, report.constData());
    // The downloads or hand-ins were under way while the cable was out.
    const auto m = QRegularExpression(during + u" ms: n \\d+ p50 (\\d+)"_s).match(QString::fromUtf8(report));
    QVERIFY2(m.hasMatch() && m.captured(1).toInt() > pullMs, report.constData());
    qInfo().noquote() << pulled << "cable out for" << pullMs << "ms:" << m.captured(0);

    QCOMPARE(desk.Stop(), 0);
    QCOMPARE(desk.Count(u"sheet"_s), clients);
    QCOMPARE(desk.Count(u"error"_s), 0);
    QSet<QString> paths;
    for (const QJsonObject &e : std::as_const(desk.events)) {
        if (e.value(u"event"_s) != u"sheet"_s)
            continue;
        const QString path = e.value(u"path"_s).toString();
        paths.insert(path);
        QCOMPARE(QFileInfo(path).size(), e.value(u"bytes"_s).toInteger());
        QVERIFY(e.value(u"bytes"_s).toInteger() > folderBytes);
    }
    QCOMPARE(int(paths.size()), clients); // each sheet stored once
    // Nothing but the sheets in the store.
    QDirIterator it(dir.filePath(u"a/学生答卷"_s), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QVERIFY2(paths.contains(it.next()), qPrintable(it.filePath()));
        ++files;
    }
    QCOMPARE(files, clients);
    for (int seat = 1; seat <= clients; ++seat) {
        int state = -1;
        for (const QJsonObject &e : std::as_const(desk.events))
            if (e.value(u"event"_s) == u"roster"_s && e.value(u"seat"_s).toInt() == seat)
                state = e.value(u"state"_s).toInt();
        QCOMPARE(state, int(ssHandedIn));
    }
}

// The console's cable pulled for a minute (EXAM_TEST_CONSOLE_CABLE_SECS, default 60) while
// 30 pupils sit the exam with their papers: the pupils go on answering without the
// network and hand in after the cable is back. The console's keep-alive probes have closed
// the silent connections by then (after about a minute, with its default limits), so each
// client finds its connection gone when it hands in, connects again, re-identifies and
// hands in. Every sheet arrives once, the roster ends with everyone handed in.
void tst_ClassroomNet::consoleCableOutDuringExam()
{
    test::TClassroomNet net;
    if (!net.Missing().isEmpty())
        QSKIP(qPrintable(u"no classroom network here: "_s + net.Missing()));
    const int knob = qEnvironmentVariableIntValue("EXAM_TEST_CONSOLE_CABLE_SECS");
    const int pullSecs = knob > 0 ? knob : 60;
    constexpr int kClients = 30;
    QTemporaryDir dir;
    QVERIFY(net.Room(u"a"_s));
    QVERIFY(net.Host(u"a"_s, u"desk"_s, {u"10.201.1.1/24"_s}));
    QVERIFY(net.Host(u"a"_s, u"pupils"_s, Addresses(u"10.201.1"_s, 10, kClients)));
    TDesk desk;
    QVERIFY(desk.Prepare(dir.filePath(u"a"_s), kClients));
    QVERIFY(desk.Start(net, u"a"_s, u"desk"_s));

    // Each pupil answers for the pull and 10 s more after his paper came.
    QProcess load;
    StartPupils(load, net, desk, u"a"_s, u"pupils"_s, u"10.201.1.10"_s, kClients, 20000,
                {u"--rejoin"_s, u"--answer-secs"_s, QString::number(pullSecs + 10), u"--timeout"_s,
                 QString::number(pullSecs + 120)});
    const auto seatsIn = [&](int state) {
        QSet<int> seats;
        for (const QJsonObject &e : std::as_const(desk.events))
            if (e.value(u"event"_s) == u"roster"_s && e.value(u"state"_s).toInt() == state)
                seats.insert(e.value(u"seat"_s).toInt());
        return int(seats.size());
    };
    QVERIFY(QTest::qWaitFor([&] { return seatsIn(ssInExam) == kClients || load.state() == QProcess::NotRunning; },
                            60000));
    QCOMPARE(seatsIn(ssInExam), kClients);
    QTest::qWait(3000); // the papers (20 kB each) are on the PCs
    const qsizetype eventsBefore = desk.events.size();
    QVERIFY(net.Cable(u"a"_s, u"desk"_s, false));
    QTest::qWait(pullSecs * 1000);
    QVERIFY(net.Cable(u"a"_s, u"desk"_s, true));
    QVERIFY(test::AwaitEnd(load, (pullSecs + 150) * 1000));
    const QByteArray report = load.readAll();
    qInfo().noquote() << "the console's cable out for" << pullSecs << "s:" << report;
    QVERIFY2(report.contains(u"clients %1 acknowledged %1"_s.arg(kClients).toUtf8()), report.constData());
    // A minute's pull outlasts the console's keep-alive (30 s idle, then 3 probes 10 s
    // apart): it has closed every connection, and every client came back. A shorter pull
    // (the knob) may leave the connections open; then only the outcome is checked.
    const bool closed = pullSecs >= 60;
    const auto rejoined = QRegularExpression(u"rejoined (\\d+)"_s).match(QString::fromUtf8(report));
    QVERIFY2(rejoined.hasMatch(), report.constData());
    if (closed)
        QCOMPARE(rejoined.captured(1).toInt(), kClients);

    QCOMPARE(desk.Stop(), 0);
    QCOMPARE(desk.Count(u"error"_s), 0);
    // After the pull: each pupil's entry went back to "not logged in" when the console
    // closed his connection, into the exam again by his re-identification, then handed in.
    QMap<int, QList<int>> after;
    for (qsizetype i = eventsBefore; i < desk.events.size(); ++i) {
        const QJsonObject &e = desk.events.at(i);
        if (e.value(u"event"_s) == u"roster"_s)
            after[e.value(u"seat"_s).toInt()] << e.value(u"state"_s).toInt();
    }
    QSet<QString> paths;
    for (const QJsonObject &e : std::as_const(desk.events))
        if (e.value(u"event"_s) == u"sheet"_s)
            paths.insert(e.value(u"path"_s).toString());
    QCOMPARE(desk.Count(u"sheet"_s), kClients);
    QCOMPARE(int(paths.size()), kClients); // each sheet stored once
    for (int seat = 1; seat <= kClients; ++seat) {
        const QList<int> states = after.value(seat);
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.constLast(), int(ssHandedIn));
        if (closed) {
            QStringList seen;
            for (int v : states)
                seen << QString::number(v);
            const qsizetype out = states.indexOf(int(ssNotLoggedIn));
            QVERIFY2(out >= 0 && states.indexOf(int(ssInExam), out) > out,
                     qPrintable(u"seat %1, states after the pull: %2"_s.arg(seat).arg(seen.join(u','))));
        }
    }
}

void tst_ClassroomNet::seatclientByBroadcast()
{
    // The pupil's real client on a PC of the classroom: its window on a display of this
    // machine (reached through the display's socket file), its network the classroom's
    // only. It finds the console by broadcast and the pupil logs in by his seat.
    test::TClassroomNet net;
    if (!net.Missing().isEmpty())
        QSKIP(qPrintable(u"no classroom network here: "_s + net.Missing()));
    test::TXSession x;
    if (!x.start())
        QSKIP("no Xvfb or xdotool here");
    QTemporaryDir dir;
    QVERIFY(net.Room(u"a"_s));
    QVERIFY(net.Host(u"a"_s, u"desk"_s, {u"10.201.4.1/24"_s}));
    QVERIFY(net.Host(u"a"_s, u"pc07"_s, {u"10.201.4.27/24"_s}));
    TDesk desk;
    QVERIFY(desk.Prepare(dir.filePath(u"a"_s), 30));
    QVERIFY(desk.Start(net, u"a"_s, u"desk"_s));

    QProcessEnvironment env = x.env();
    for (const char *knob : {"EXAM_DISCOVERY_ADDR", "EXAM_PORT_OFFSET", "EXAM_BIND_ADDR"})
        env.remove(QString::fromLatin1(knob));
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    net.Start(client, u"a"_s, u"pc07"_s, desk.tools + u"/seatclient"_s, {}, env);
    QVERIFY(client.waitForStarted(10000));
    const QString login = x.waitWindow(u"《信息技术》试卷[琦渊]2.3"_s);
    QVERIFY2(!login.isEmpty(), client.readAll().constData());
    // The first probe goes 500 ms after the start, the next 10 s later: the console is
    // found within one probe period. The pupil then logs in with his seat.
    QTest::qWait(1000);
    QVERIFY(x.type(login, u"7"_s));
    QVERIFY(x.key(login, u"alt+l"_s));
    const auto loggedIn = [&] {
        for (const QJsonObject &e : std::as_const(desk.events))
            if (e.value(u"event"_s) == u"roster"_s && e.value(u"seat"_s).toInt() == 7 &&
                IsInExamState(e.value(u"state"_s).toInt()) && e.value(u"ip"_s).toString() == u"10.201.4.27"_s)
                return true;
        return false;
    };
    QVERIFY2(QTest::qWaitFor(loggedIn, 25000), client.readAll().constData());
    client.terminate();
    if (!client.waitForFinished(5000)) {
        client.kill();
        client.waitForFinished();
    }
    QCOMPARE(desk.Stop(), 0);
    QCOMPARE(desk.Count(u"error"_s), 0);
}

QTEST_GUILESS_MAIN(tst_ClassroomNet)
#include "tst_classroomnet.moc"
