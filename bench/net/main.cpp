// bench_net: 60 clients on 127.0.0.10 ... 127.0.0.69 each receive one 20 MiB message from
// the console transport and send 5 MiB back. Baseline, in the same run: the same bytes over
// 60 plain loopback TCP sockets with a minimal blocking sender and receiver per socket.
// The console runs in a child process of its own so that its memory can be measured:
// peak resident size above its size once every client is connected.
#include "Tcpclient.h"
#include "Tcpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace exam;

namespace
{

constexpr int kClients = 60;
// 20 << 20 is 20,971,520 bytes (20 MiB) and kUp's 5 << 20 is 5,242,880 bytes; both the transport
// run and the baseline use these sizes, so the two sides move identical byte counts.
constexpr qint64 kDown = 20ll << 20;
constexpr qint64 kUp = 5ll << 20;
// main keeps the fastest of these rounds for each side and the largest memory growth seen in any
// round.
constexpr int kRounds = 3;

QHostAddress ClientAddress(int i)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i));
}

// A value of /proc/self/status in KiB.
qint64 StatusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // With key "VmRSS" a line such as "VmRSS:   123456 kB" yields "123456 kB" after the prefix and
    // trimming, and the first space-separated field, 123456, is returned.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Processor time (user + system) in ms of this process or of its waited-for children.
double CpuMs(int who)
{
    // Zero-initialised so that a failed getrusage yields 0 ms rather than garbage.
    rusage u{};
    ::getrusage(who, &u);
    // Seconds and microseconds are summed separately; e.g. user 1 s 200000 us plus system 0 s
    // 300000 us gives 1000 + 500 = 1500 ms.
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Console side: waits for every client, sends the paper to all, counts the hand-ins.
int RunConsole()
{
    // Port 0 lets the system choose a free port, which is then printed so the parent can pass it
    // to every client process.
    TTCPServer server(nullptr, TTransportLimits{}, QHostAddress::LocalHost, 0);
    if (!server.IsListening())
        return 1;
    // RunTransport waits for this line and strips its first five characters, "port ", so the
    // format must stay exactly this.
    std::printf("port %u\n", unsigned(server.ServerPort()));
    std::fflush(stdout);

    int connected = 0;
    int received = 0;
    bool bad = false;
    QElapsedTimer clock;
    qint64 idleKiB = 0;
    double cpuStart = 0;
    QObject::connect(&server, &TTCPServer::ClientConnected, &server, [&](const QString &) {
        if (++connected != kClients)
            return;
        // The resident size is read before the peak is reset, so the reported peak minus this
        // value is the growth caused by the transfer alone.
        idleKiB = StatusKiB("VmRSS");
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // the peak size starts again from here
        clock.start();
        cpuStart = CpuMs(RUSAGE_SELF);
        const QByteArray paper(kDown, 'P'); // held once for every client
        for (int i = 0; i < kClients; ++i)
            bad |= !server.SendTo(ClientAddress(i).toString(), 51, paper);
    });
    QObject::connect(&server, &TTCPServer::MessageReceived, &server,
                     [&](const QString &, qint32 code, const QByteArray &body) {
                         // Every hand-in must carry code 52 and exactly kUp bytes, otherwise the
                         // bad flag, the fourth printed field, becomes 1.
                         bad |= code != 52 || body.size() != kUp;
                         if (++received != kClients)
                             return;
                         const qint64 ms = clock.elapsed();
                         // Prints "done ms idleKiB peakKiB bad cpuMs", six fields that
                         // RunTransport parses by position; changing the order breaks that parser.
                         std::printf("done %lld %lld %lld %d %.0f\n", qlonglong(ms), qlonglong(idleKiB),
                                     qlonglong(StatusKiB("VmHWM")), bad ? 1 : 0,
                                     CpuMs(RUSAGE_SELF) - cpuStart);
                         std::fflush(stdout);
                         // Ends exec, so the console process exits and closes every connection,
                         // which in turn lets the client processes quit.
                         QCoreApplication::quit();
                     });
    return QCoreApplication::exec();
}

// One client process: clients first .. first+count-1 connect, take the paper and hand in.
int RunClients(int first, int count, quint16 port)
{
    const QByteArray handIn(kUp, 'S'); // one sheet, shared by every client's send
    std::vector<std::unique_ptr<TTCPClient>> clients;
    int wrong = 0;
    int lost = 0;
    for (int i = first; i < first + count; ++i) {
        auto client = std::make_unique<TTCPClient>(nullptr, ClientAddress(i), port);
        // A failed connection ends the process at once with exit code 1, which RunTransport counts
        // as a client failure.
        if (!client->Connect(QStringLiteral("127.0.0.1")))
            return 1;
        TTCPClient *c = client.get();
        QObject::connect(c, &TTCPClient::MessageReceived, c,
                         [c, &handIn, &wrong](qint32 code, const QByteArray &body) {
                             // A wrong paper is only counted; the hand-in is still sent so the
                             // console's count reaches kClients and the run finishes.
                             if (code != 51 || body.size() != kDown || body.at(kDown - 1) != 'P')
                                 ++wrong;
                             c->Send(52, handIn);
                         });
        // The console closes every connection when it ends.
        QObject::connect(c, &TTCPClient::ConnectionLost, c, [&lost, count] {
            // The process quits only after all of its clients have lost their connections; with
            // one client per process, that is after the first loss.
            if (++lost == count)
                QCoreApplication::quit();
        });
        clients.push_back(std::move(client));
    }
    QCoreApplication::exec();
    // A nonzero exit code here marks the whole transport run as failed.
    return wrong ? 1 : 0;
}

struct TConsoleRun {
    double ms = -1;
    qint64 idleKiB = 0;
    qint64 peakKiB = 0;
    double cpuMs = 0; // the console's processor time during the transfer
};

// One run: a console process and one process per client (the clients stand for the
// classroom's separate machines, as the baseline gives each socket end a thread of its own).
TConsoleRun RunTransport()
{
    // One client per process gives 60 client processes, started with first = 0 through 59.
    constexpr int kPerProcess = 1;
    TConsoleRun run;
    QProcess console;
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--console")});
    // If the port line does not arrive within 10 s, run.ms stays -1, which main treats as a failed
    // round.
    if (!console.waitForReadyRead(10000))
        return run;
    const QByteArray portLine = console.readLine().trimmed();
    const QString port = QString::fromLatin1(portLine.mid(5));
    std::vector<std::unique_ptr<QProcess>> clientProcesses;
    for (int first = 0; first < kClients; first += kPerProcess) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--clients"), QString::number(first), QString::number(kPerProcess), port});
        clientProcesses.push_back(std::move(p));
    }
    // Allows 120 s for the whole transfer; the console is killed after that, and its missing
    // "done" line then fails the parse below.
    if (!console.waitForFinished(120000))
        console.kill();
    const QByteArray out = console.readAllStandardOutput();
    bool clientsOk = true;
    for (auto &p : clientProcesses) {
        if (!p->waitForFinished(20000)) {
            p->kill();
            p->waitForFinished();
        }
        clientsOk &= p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    }
    const QList<QByteArray> f = out.trimmed().split(' ');
    // The run counts only if the console printed all six fields, its bad flag is "0" and every
    // client exited normally with code 0.
    if (f.size() != 6 || f[0] != "done" || f[4] != "0" || !clientsOk) {
        std::fprintf(stderr, "transport run failed: %s (clients %s)\n", out.constData(),
                     clientsOk ? "ok" : "failed");
        return run;
    }
    run.ms = f[1].toDouble();
    run.idleKiB = f[2].toLongLong();
    run.peakKiB = f[3].toLongLong();
    run.cpuMs = f[5].toDouble();
    return run;
}

// send may write fewer bytes than asked, so the loop advances until n reaches 0; a return of 0 or
// less fails the whole transfer.
bool SendAll(int fd, const char *p, qint64 n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, size_t(n), 0);
        if (w <= 0)
            return false;
        p += w;
        n -= w;
    }
    return true;
}

// recv may return partial data; a return of 0 means the peer closed early, and it fails the
// transfer just as an error does.
bool RecvAll(int fd, char *p, qint64 n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, size_t(n), 0);
        if (r <= 0)
            return false;
        p += r;
        n -= r;
    }
    return true;
}

// The same bytes with a blocking thread per socket end; timed from the first byte sent.
double RunBaseline()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding to port 0 and then calling getsockname writes the chosen port back into addr, which
    // the client threads capture by reference and connect to.
    if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 128) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return -1;
    const std::vector<char> paper(size_t(kDown), 'P');
    const std::vector<char> sheet(size_t(kUp), 'S');
    std::atomic<int> failures{0};
    std::vector<std::thread> clientThreads;
    for (int i = 0; i < kClients; ++i) {
        clientThreads.emplace_back([&, i] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            // Each baseline client binds to the same source address as its transport counterpart.
            local.sin_addr.s_addr = htonl(ClientAddress(i).toIPv4Address());
            std::vector<char> buffer(static_cast<size_t>(kDown));
            const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
                            ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0 &&
                            RecvAll(fd, buffer.data(), kDown) && SendAll(fd, sheet.data(), kUp);
            if (!ok)
                ++failures;
            ::close(fd);
        });
    }
    std::vector<int> accepted;
    for (int i = 0; i < kClients; ++i)
        accepted.push_back(::accept(listener, nullptr, nullptr));
    // The clock starts only after all 60 connections are accepted, so connection setup is
    // excluded, as it is in the console's timing.
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> serverThreads;
    for (int fd : accepted) {
        serverThreads.emplace_back([&, fd] {
            std::vector<char> buffer(static_cast<size_t>(kUp));
            if (fd < 0 || !SendAll(fd, paper.data(), kDown) || !RecvAll(fd, buffer.data(), kUp))
                ++failures;
            ::close(fd);
        });
    }
    for (auto &t : serverThreads)
        t.join();
    // t1 is taken once every server end has received its 5 MiB; the client threads are joined
    // afterwards, outside the measured time.
    const auto t1 = std::chrono::steady_clock::now();
    for (auto &t : clientThreads)
        t.join();
    ::close(listener);
    if (failures)
        return -1;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--console")))
        return RunConsole();
    if (args.size() == 5 && args[1] == QLatin1String("--clients"))
        return RunClients(args[2].toInt(), args[3].toInt(), quint16(args[4].toUInt()));

    // Starting at 1e300 makes the first round's value the minimum.
    double baseline = 1e300;
    double transport = 1e300;
    qint64 aboveIdle = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double cpu0 = CpuMs(RUSAGE_SELF);
        const double b = RunBaseline();
        // Both ends of the baseline are threads of this process, so this difference covers sender
        // and receiver, while the transport figure covers the console only.
        const double cpu1 = CpuMs(RUSAGE_SELF);
        const TConsoleRun t = RunTransport();
        if (b < 0 || t.ms < 0) {
            std::fprintf(stderr, "run %d failed\n", round);
            return 1;
        }
        std::printf(
            "round %d: baseline %.0f ms (processor, both ends: %.0f ms), transport %.0f ms (processor, "
            "console only: %.0f ms), console idle %lld KiB, peak %lld KiB\n",
            round, b, cpu1 - cpu0, t.ms, t.cpuMs, qlonglong(t.idleKiB), qlonglong(t.peakKiB));
        baseline = std::min(baseline, b);
        transport = std::min(transport, t.ms);
        // Memory uses the worst round, whereas times use the best round.
        aboveIdle = std::max(aboveIdle, t.peakKiB - t.idleKiB);
    }
    // This evaluates to 50 MiB.
    const double limitMiB = 20 + 1.5 * 20;
    std::printf("time ratio transport/baseline: %.2f (target <= 1.30; best of %d: %.0f ms vs %.0f ms)\n",
                transport / baseline, kRounds, transport, baseline);
    std::printf("console peak above idle: %.1f MiB (target <= %.0f MiB)\n", double(aboveIdle) / 1024.0,
                limitMiB);
    return 0;
}
