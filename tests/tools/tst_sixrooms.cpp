// Six exam rooms on one PostgreSQL database, through the Qt driver and through ODBC: six
// consoles, each with its own installation root and 40 examload pupils, in one unified
// exam whose tickets span the rooms (the pupils of each room are of another room's class).
// While the pupils answer, ticketgen numbers every student anew. Nothing is lost or written
// by the wrong room, every student ends with a number of his own, and a ticket that has
// handed in in one room cannot log in in another. Prints the time per hand-in and the
// database transactions per hand-in. Needs the throw-away PostgreSQL server of
// scripts/test (and its ODBC data source for the second row).
#include "../console/Sessionfixture.h"

#include "Accounts.h"
#include "Backends.h"
#include "Childprocess.h"
#include "Memcpy.h"
#include "Testports.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <array>
#include <memory>

#include <csignal>

using namespace exam;
using namespace fixture;
using namespace Qt::StringLiterals;

namespace
{

constexpr int kRooms = 6, kPupils = 40;
const QString kPassword = u"Prüfung-42"_s;

QString ClassOf(int room)
{
    return u"%1班"_s.arg(room + 1);
}
QString Ticket(int klass, int seat)
{
    return u"9%1%2"_s.arg(klass + 1).arg(seat, 3, 10, QLatin1Char('0'));
}

struct TRoom {
    QString root;
    QProcessEnvironment env;
    std::unique_ptr<test::TPortOffset> ports;
    std::unique_ptr<QProcess> console, load;
    QList<QJsonObject> events;
    QByteArray report;

    int Count(const QString &event) const
    {
        int n = 0;
        for (const QJsonObject &e : events)
            n += e.value(u"event"_s).toString() == event;
        return n;
    }
    void Read()
    {
        while (console->canReadLine())
            events.append(QJsonDocument::fromJson(console->readLine()).object());
    }
    QStringList args;
    QByteArray log; // the console's standard error
    void Start(const QString &tools)
    {
        console = std::make_unique<QProcess>();
        console->setProcessEnvironment(env);
        // The console's output is read as it comes: a console whose event stream fills
        // its pipe (64 KiB) blocks in the write and answers no client until it is read.
        QObject::connect(console.get(), &QProcess::readyReadStandardOutput, [this] { Read(); });
        QObject::connect(console.get(), &QProcess::readyReadStandardError,
                         [this] { log += console->readAllStandardError(); });
        console->start(tools + u"/roomdesk"_s, args);
    }
    // Until the console has said ready `times` times in all.
    bool WaitReady(int times)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && console->state() != QProcess::NotRunning && Count(u"ready"_s) < times) {
            console->waitForReadyRead(100);
            Read();
        }
        return Count(u"ready"_s) == times;
    }
    int Stop()
    {
        ::kill(pid_t(console->processId()), SIGTERM);
        if (!test::AwaitEnd(*console, 60000))
            return -1;
        Read();
        return console->exitStatus() == QProcess::NormalExit ? console->exitCode() : -1;
    }
};

// A relay between the consoles and the PostgreSQL server, on a thread of its own, that
// counts the round trips: the server ends every exchange that a client waits for with one
// ReadyForQuery message ('Z'), so their number is the number of round trips. Messages are
// a type byte and a 4-byte big-endian length that counts itself; before the first of them
// the server may answer an encryption request with the single byte 'N'.
class TPgRelay : public QObject
{
public:
    TPgRelay(const QString &host, int port) : FHost(host), FPort(quint16(port))
    {
        moveToThread(&FThread);
        FThread.start();
        QMetaObject::invokeMethod(
            this,
            [this] {
                FServer = new QTcpServer(this);
                connect(FServer, &QTcpServer::newConnection, this, &TPgRelay::accept);
                FServer->listen(QHostAddress::LocalHost);
                FListenPort = FServer->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~TPgRelay() override
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                delete FServer;
                FServer = nullptr;
                const auto sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
                for (QTcpSocket *socket : sockets)
                    QObject::disconnect(socket, nullptr, this, nullptr);
                qDeleteAll(sockets);
            },
            Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    quint16 Port() const { return FListenPort; }
    qint64 RoundTrips() const { return FRoundTrips.loadAcquire(); }

private:
    struct TLink {
        QTcpSocket *client, *server;
        QByteArray pending; // the server's bytes not yet parsed
        bool framed = false;
    };
    void accept()
    {
        while (QTcpSocket *client = FServer->nextPendingConnection()) {
            auto *server = new QTcpSocket(this);
            auto link = std::make_shared<TLink>(TLink{client, server});
            connect(client, &QTcpSocket::readyRead, this, [link] { link->server->write(link->client->readAll()); });
            connect(server, &QTcpSocket::readyRead, this, [this, link] {
                const QByteArray bytes = link->server->readAll();
                link->client->write(bytes);
                count(*link, bytes);
            });
            const auto close = [link] {
                link->client->disconnectFromHost();
                link->server->disconnectFromHost();
            };
            connect(client, &QTcpSocket::disconnected, this, close);
            connect(server, &QTcpSocket::disconnected, this, close);
            client->setParent(this);
            server->connectToHost(FHost, FPort);
        }
    }
    void count(TLink &link, const QByteArray &bytes)
    {
        link.pending += bytes;
        qsizetype at = 0;
        for (;;) {
            if (!link.framed) {
                if (at >= link.pending.size())
                    break;
                if (link.pending.at(at) == 'N') { // no encryption: the client goes on in clear
                    ++at;
                    continue;
                }
                link.framed = true;
            }
            if (link.pending.size() - at < 5)
                break;
            const qint64 length = qFromBigEndian<quint32>(link.pending.constData() + at + 1);
            if (link.pending.size() - at < 1 + length)
                break;
            if (link.pending.at(at) == 'Z')
                FRoundTrips.fetchAndAddRelease(1);
            at += 1 + length;
        }
        link.pending.remove(0, at);
    }

    QThread FThread;
    QString FHost;
    quint16 FPort;
    QTcpServer *FServer = nullptr;
    quint16 FListenPort = 0;
    QAtomicInteger<qint64> FRoundTrips{0};
};

// The database settings of one installation: the server directly, or the ODBC data source.
void WriteDbSettings(QSettings &s, const TDbSettings &server)
{
    s.setValue(u"DbDriver"_s, server.driver);
    s.setValue(u"DbName"_s, server.database);
    if (!server.host.isEmpty())
        s.setValue(u"DbHost"_s, server.host);
    if (server.port > 0)
        s.setValue(u"DbPort"_s, server.port);
    s.setValue(u"DbUser"_s, server.user);
    s.setValue(u"DbPassword"_s, server.password);
    s.sync();
}

qint64 Committed(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(u"SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()"_s) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace

class tst_SixRooms : public QObject
{
    Q_OBJECT
private slots:
    void unifiedExamOnOneServer_data();
    void unifiedExamOnOneServer();
};

void tst_SixRooms::unifiedExamOnOneServer_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("PostgreSQL") << u"postgres"_s;
    QTest::newRow("ODBC to PostgreSQL") << u"odbc-postgres"_s;
}

void tst_SixRooms::unifiedExamOnOneServer()
{
    QFETCH(QString, backend);
    if (backend.startsWith(u"odbc"_s) && !QSqlDatabase::isDriverAvailable(u"QODBC"_s))
        QSKIP("the Qt driver QODBC is not installed");
    testdb::TFreshDb fresh(backend);
    if (fresh.skipped())
        QSKIP(qPrintable(fresh.error()));
    QVERIFY2(fresh.ok(), qPrintable(fresh.error()));
    const TDbSettings server = fresh.settings();
    // The consoles reach the server through the relay that counts the round trips.
    TPgRelay relay(qEnvironmentVariable("EXAM_TEST_PGHOST"), qEnvironmentVariableIntValue("EXAM_TEST_PGPORT"));
    QVERIFY(relay.Port() != 0);
    TDbSettings relayed = server;
    if (server.driver == u"QODBC"_s) {
        relayed.database += u";Port=%1"_s.arg(relay.Port());
    } else {
        relayed.host = u"127.0.0.1"_s;
        relayed.port = relay.Port();
    }
    QTemporaryDir dir;
    const QString tools = qEnvironmentVariable("EXAM_TOOLS_DIR");

    // One school, the classes 1班..6班 of 初一 with 40 pupils each and tickets 9CSSS.
    QMap<int, int> classIds;
    {
        TExamDb db(fresh.db());
        for (int room = 0; room < kRooms; ++room) {
            const auto id = db.AddClass(kSchool, kGrade, ClassOf(room));
            QVERIFY(id);
            classIds.insert(room, *id);
            QList<TStudentRow> rows;
            for (int seat = 1; seat <= kPupils; ++seat)
                rows << TStudentRow{*id, seat, u"学生%1-%2"_s.arg(room + 1).arg(seat), Ticket(room, seat), 1};
            QVERIFY(db.AddStudents(rows));
        }
        TUserAccounts users(fresh.db());
        QVERIFY(users.Refresh());
        QCOMPARE(users.AddUser(u"考务"_s, kPassword, kPassword), TUserAccounts::NewUser::Ok);
    }

    std::array<TRoom, kRooms> rooms;
    const QByteArray paper = Paper(u"期中"_s);
    for (int r = 0; r < kRooms; ++r) {
        TRoom &room = rooms[r];
        room.root = dir.filePath(u"room%1"_s.arg(r + 1));
        QVERIFY(QDir().mkpath(room.root + u"/config"_s) && QDir().mkpath(room.root + u"/run"_s));
        QFile::setPermissions(room.root + u"/run"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        {
            QSettings s(room.root + u"/config/VOZurudi.conf"_s, QSettings::IniFormat);
            WriteDbSettings(s, relayed);
            QCOMPARE(s.status(), QSettings::NoError);
        }
        TPaperMuster m;
        QVERIFY(m.CreateFile(room.root + u"/papers.TX"_s));
        QVERIFY(m.CreateGrade(ToGbk(kGrade)) && m.SelectGrade(ToGbk(kGrade)));
        QVERIFY(m.CreatePaper(ToGbk(u"期中"_s)) && m.WritePaper(paper.constData(), paper.size()));
        m.CloseFile();
        // The pupils of room r are those of the next room's class.
        QFile tickets(room.root + u"/tickets.txt"_s);
        QVERIFY(tickets.open(QIODevice::WriteOnly));
        for (int seat = 1; seat <= kPupils; ++seat)
            tickets.write(Ticket((r + 1) % kRooms, seat).toUtf8() + '\n');
        tickets.close();

        room.ports = std::make_unique<test::TPortOffset>();
        QVERIFY(room.ports->isValid());
        room.env = QProcessEnvironment::systemEnvironment();
        room.env.insert(u"EXAM_ROOT"_s, room.root);
        room.env.insert(u"XDG_CONFIG_HOME"_s, room.root + u"/config"_s);
        room.env.insert(u"XDG_RUNTIME_DIR"_s, room.root + u"/run"_s);
        room.env.insert(u"EXAM_PORT_OFFSET"_s, QString::number(room.ports->offset()));
        room.env.insert(u"EXAM_DISCOVERY_ADDR"_s, u"127.0.0.1"_s);
        room.env.insert(u"ROOMDESK_PASSWORD"_s, kPassword);
        room.args = QStringList{u"--headless"_s, u"--paper-set"_s, room.root + u"/papers.TX"_s, u"--school"_s,
                                kSchool, u"--user"_s, u"考务"_s, u"--invigilator"_s, u"王老师%1"_s.arg(r + 1),
                                u"--listen"_s, u"127.0.0.1"_s, u"--unified"_s};
        room.Start(tools);
    }
    for (TRoom &room : rooms)
        QVERIFY2(room.WaitReady(1), room.console->readAllStandardError().constData());

    // All rooms at once.
    const qint64 before = Committed(fresh.db());
    const qint64 tripsBefore = relay.RoundTrips();
    for (int r = 0; r < kRooms; ++r) {
        TRoom &room = rooms[r];
        room.load = std::make_unique<QProcess>();
        room.load->setProcessEnvironment(room.env);
        room.load->setProcessChannelMode(QProcess::MergedChannels);
        room.load->start(tools + u"/examload"_s,
                         {u"--console"_s, u"127.0.0.1"_s, u"--first-address"_s, u"127.0.%1.10"_s.arg(r + 1),
                          u"--clients"_s, QString::number(kPupils), u"--tickets"_s, room.root + u"/tickets.txt"_s,
                          u"--school"_s, kSchool, u"--folder-bytes"_s, u"20000"_s, u"--timeout"_s, u"120"_s,
                          u"--answer-secs"_s, u"3"_s});
    }
    // Once every pupil is in the exam, ticketgen numbers every student anew while the
    // pupils answer and hand in: its one transaction over all rows meets the consoles'
    // writes of the states.
    const auto inExam = [&rooms] {
        int n = 0;
        for (const TRoom &room : rooms) {
            QSet<int> seats;
            for (const QJsonObject &e : room.events)
                if (e.value(u"event"_s) == u"roster"_s && e.value(u"state"_s).toInt() == ssInExam)
                    seats.insert(e.value(u"seat"_s).toInt());
            n += int(seats.size());
        }
        return n;
    };
    QVERIFY(QTest::qWaitFor([&] { return inExam() == kRooms * kPupils; }, 120000));
    const qint64 tripsInExam = relay.RoundTrips();
    {
        const QString root = dir.filePath(u"tickets"_s);
        QVERIFY(QDir().mkpath(root + u"/config"_s) && QDir().mkpath(root + u"/run"_s));
        QFile::setPermissions(root + u"/run"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSettings s(root + u"/config/VOZurudi.conf"_s, QSettings::IniFormat);
        WriteDbSettings(s, server);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"EXAM_ROOT"_s, root);
        env.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, root + u"/run"_s);
        env.insert(u"TICKETGEN_PASSWORD"_s, kPassword);
        QElapsedTimer t;
        t.start();
        const test::TRunResult gen = test::RunProgram(
            tools + u"/ticketgen"_s,
            {u"--headless"_s, u"--generate"_s, u"random"_s, u"--digits"_s, u"6"_s, u"--user"_s, u"考务"_s}, env);
        QVERIFY2(gen.code == 0, QByteArray(gen.out + gen.err).constData());
        qInfo().noquote() << "ticketgen numbered" << kRooms * kPupils << "students during the exam in" << t.elapsed()
                          << "ms";
    }
    for (TRoom &room : rooms) {
        QVERIFY(test::AwaitEnd(*room.load, 180000));
        room.report = room.load->readAll();
    }
    const qint64 tripsAfter = relay.RoundTrips();
    // Each hand-in comes 3 s after its paper; one that came before the last pupil was in
    // the exam counts with the logins.
    qInfo().noquote() << "database round trips per pupil: login and paper"
                      << QString::number(double(tripsInExam - tripsBefore) / (kRooms * kPupils), 'f', 1)
                      << "hand-in" << QString::number(double(tripsAfter - tripsInExam) / (kRooms * kPupils), 'f', 1);
    for (int r = 0; r < kRooms; ++r) {
        QVERIFY2(rooms[r].report.contains("clients 40 acknowledged 40"), rooms[r].report.constData());
        const auto handIn = QRegularExpression(u"hand-in ms: [^\\n]*"_s).match(QString::fromUtf8(rooms[r].report));
        qInfo().noquote() << "room" << r + 1 << handIn.captured(0);
    }

    // A ticket that has handed in in one room cannot log in in another.
    {
        QFile tickets(dir.filePath(u"again.txt"_s));
        QVERIFY(tickets.open(QIODevice::WriteOnly));
        const auto first = TExamDb(fresh.db()).StudentsOfClass(classIds.value(0));
        QVERIFY(first && !first->isEmpty() && first->constFirst().seat == 1);
        tickets.write(first->constFirst().allowId.toUtf8() + '\n'); // handed in in the last room
        tickets.close();
        QProcess again;
        again.setProcessEnvironment(rooms[1].env);
        again.setProcessChannelMode(QProcess::MergedChannels);
        again.start(tools + u"/examload"_s,
                    {u"--console"_s, u"127.0.0.1"_s, u"--first-address"_s, u"127.0.9.10"_s, u"--clients"_s,
                     u"1"_s, u"--tickets"_s, tickets.fileName(), u"--school"_s, kSchool, u"--timeout"_s, u"30"_s});
        QVERIFY(test::AwaitEnd(again, 60000));
        const QByteArray out = again.readAll();
        QVERIFY2(again.exitCode() == 1 && out.contains("reply 13"),
                 QByteArray(out + "\nroom 2's console said:\n" + rooms[1].log.right(4000)).constData());
    }

    for (TRoom &room : rooms) {
        QCOMPARE(room.Stop(), 0);
        QCOMPARE(room.Count(u"sheet"_s), kPupils);
        QCOMPARE(room.Count(u"error"_s), 0);
    }
    // The server counts a console's transactions once its connection has ended. Each
    // statement outside a transaction is one; the second pupil below adds a login.
    const qint64 after = Committed(fresh.db());
    qInfo().noquote() << "database transactions per pupil (login, paper and hand-in of" << kRooms * kPupils
                      << "pupils, read statements included):"
                      << QString::number(double(after - before) / (kRooms * kPupils), 'f', 1);

    // Every row handed in once, each sheet in the store of the room its pupil sat in, with
    // that room's invigilator, and in no other store.
    TExamDb db(fresh.db());
    QSet<QString> numbers; // ticketgen's, one per student
    for (int klass = 0; klass < kRooms; ++klass) {
        const auto rows = db.StudentsOfClass(classIds.value(klass));
        QVERIFY(rows);
        QCOMPARE(rows->size(), kPupils);
        const int sat = (klass + kRooms - 1) % kRooms; // the room whose pupils are this class
        for (const TStudentRow &row : *rows) {
            QCOMPARE(row.state, int(ssHandedIn));
            QVERIFY2(row.allowId.size() == 6 && !numbers.contains(row.allowId), qPrintable(row.allowId));
            numbers.insert(row.allowId);
            for (int r = 0; r < kRooms; ++r) {
                const QString sheet = u"%1/学生答卷/%2/%3/%4/%5.DJF"_s.arg(rooms[r].root, kSchool, kGrade,
                                                                         ClassOf(klass))
                                          .arg(row.seat);
                QCOMPARE(QFile::exists(sheet), r == sat);
                if (r == sat) {
                    QFile f(sheet);
                    QVERIFY(f.open(QIODevice::ReadOnly));
                    QCOMPARE(FieldText(f.read(256).constData() + htInvigilator, 20), u"王老师%1"_s.arg(r + 1));
                }
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_SixRooms)
#include "tst_sixrooms.moc"
