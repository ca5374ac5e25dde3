// Whole-exam benchmark: the transport-only baseline (the same clients moving the same
// bytes over the TCP transport, with no session behind it) and the real run (examload
// against roomdesk --headless), timed in the same run; the console's peak memory
// (VmHWM) against the allowance of 200 MiB plus twice the paper. The baseline with the
// durable store is measured right before and right after the exam run and the exam run is
// set against their mean, so that a load on the machine that rises or falls during the
// run weighs on both sides alike; each baseline prints its parts (transport, writing,
// syncs), the exam run examload's phases.
#include "Accounts.h"
#include "Connection.h"
#include "Durable.h"
#include "Gbk.h"
#include "Papermuster.h"
#include "Ports.h"
#include "Serverdata.h"
#include "Subject.h"
#include "Subjects.h"
#include "Tcpclient.h"
#include "Tcpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

using namespace exam;

namespace
{

// Fills the file at `path` with `bytes` of random data, refilling a 1 MiB chunk each round and
// cutting the last write short. For example, 2.5 MiB is written as 1 MiB, 1 MiB and then 0.5 MiB.
// If the file cannot be opened it returns without writing anything.
void randomFile(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    // 1 << 20 is 1 048 576 bytes, which divides by 4, so fillRange covers the whole chunk with 262
    // 144 quint32 words.
    QByteArray chunk(1 << 20, '\0');
    for (qint64 left = bytes; left > 0; left -= chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    }
}

// Transport only: every client asks, gets `down` bytes, sends `up` bytes, gets 4 bytes.
// With `store` set, each sheet is also stored durably before its acknowledgement, as
// every exam must (temporary file, flush, rename, folder flush), by a plain loop.
struct TBaseParts {
    qint64 writeNs = 0; // writing the sheets
    qint64 syncNs = 0;  // their flushes, renames and folder flushes
};

// Starts a TTCPServer on the protocol port and connects `clients` clients, each of which asks for
// the paper, hands in `up` bytes and waits for the acknowledgement. It returns the milliseconds
// from before the first connect until the last acknowledgement. It returns -1 if the server is not
// listening, if not every client is acknowledged within the 600 s cap, or if any store step
// failed. `parts` sums write and sync time over all sheets and stays zero without `store`.
qint64 baseline(int clients, const QByteArray &down, qint64 up, const QString &store = QString(),
                TBaseParts *parts = nullptr)
{
    TBaseParts own;
    // With no `parts` from the caller, the timings go into the local `own`, so the handler can
    // always write through `p`.
    TBaseParts &p = parts ? *parts : own;
    QElapsedTimer part;
    TTCPServer server(nullptr, TTransportLimits::FromSettings(), QHostAddress(QStringLiteral("127.0.0.1")),
                      ProtocolPort(kTcpPort));
    if (!server.IsListening())
        return -1;
    // Once a store step fails, `&&` keeps this false and skips every later step, including the
    // steps for later sheets. The acknowledgement is still sent, so the run completes but returns
    // -1.
    bool stored = true;
    QObject::connect(&server, &TTCPServer::MessageReceived, &server,
                     [&](const QString &peer, qint32 code, const QByteArray &body) {
                         // Only hand-ins with a store folder touch the disk; paper requests and
                         // the transport-only run are answered at once.
                         if (code == MSG_HAND_IN && !store.isEmpty()) {
                             // The final name is the peer string as given plus ".DJF", so two
                             // peers with the same string would write to the same file.
                             const QString path = store + u'/' + peer + QStringLiteral(".DJF");
                             QFile f(path + QStringLiteral(".tmp"));
                             // writeNs covers opening the temporary file and writing the body. The
                             // restart below makes syncNs cover the flush, close, rename and
                             // folder flush.
                             part.start();
                             stored = stored && f.open(QIODevice::WriteOnly) && f.write(body) == body.size();
                             p.writeNs += part.nsecsElapsed();
                             part.start();
                             stored = stored && SyncFile(f);
                             // The file is closed before it is renamed over the final name; the
                             // close is counted in syncNs.
                             f.close();
                             stored = stored && ReplaceFile(path + QStringLiteral(".tmp"), path) &&
                                      SyncFolder(store);
                             p.syncNs += part.nsecsElapsed();
                         }
                         // A paper request gets `down`, and every other code gets the hand-in
                         // acknowledgement. A client therefore counts any reply that is not a
                         // paper as done.
                         server.SendTo(peer, code == MSG_PAPER ? MSG_PAPER : MSG_HAND_IN_OK,
                                       code == MSG_PAPER ? down : HandInOkBody());
                     });
    // One sheet of `up` bytes is built once and sent by every client.
    const QByteArray sheet(up, 'x');
    // The clients live in `all` until the function returns, which keeps their connections open
    // while the loop runs.
    std::vector<std::unique_ptr<TTCPClient>> all;
    int done = 0;
    QEventLoop loop;
    QElapsedTimer t;
    // The clock starts before the first connect, so connection setup counts towards the baseline.
    t.start();
    for (int i = 0; i < clients; ++i) {
        auto c = std::make_unique<TTCPClient>(nullptr, QHostAddress(quint32(0x7f00000a + i)),
                                              ProtocolPort(kTcpPort));
        TTCPClient *p = c.get();
        QObject::connect(p, &TTCPClient::Connected, p, [p] { p->Send(MSG_PAPER, PaperRequestBody("g")); });
        // The lambda captures `done`, `loop` and `sheet` by reference, which holds because
        // loop.exec() below blocks until the run ends.
        QObject::connect(p, &TTCPClient::MessageReceived, p, [&, p](qint32 code, const QByteArray &) {
            if (code == MSG_PAPER) {
                p->Send(MSG_HAND_IN, sheet);
            } else if (++done == clients) {
                loop.quit();
            }
        });
        p->ConnectAsync(QStringLiteral("127.0.0.1"));
        all.push_back(std::move(c));
    }
    // This caps the run at 600 000 ms, ten minutes. A timeout leaves `done` below `clients`, so
    // the function returns -1.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    return done == clients && stored ? t.elapsed() : -1;
}

// Reads a line such as "VmHWM:    81234 kB" from /proc/<pid>/status and returns 81234. It skips
// the 6-character prefix, trims, and takes the first space-separated token. It returns -1 if the
// file cannot be read or has no such line.
qint64 vmHwmKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QGuiApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int clients = 60;
    qint64 paperMiB = 20, folderMiB = 5;
    const QStringList args = app.arguments();
    // Arguments are read in flag–value pairs. A trailing flag with no value is ignored, and an
    // unknown flag is skipped together with its value. A non-numeric value parses as 0 and clamps
    // to 1 client or 0 MiB.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--clients")
            clients = std::clamp(args[i + 1].toInt(), 1, 200);
        else if (args[i] == u"--paper-mib")
            paperMiB = std::clamp(args[i + 1].toLongLong(), qint64(0), qint64(30));
        else if (args[i] == u"--folder-mib")
            folderMiB = std::clamp(args[i + 1].toLongLong(), qint64(0), qint64(30));
    }
    // examtool, roomdesk and examload are started from the directory of this executable.
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root);
    // These variables are set in this process's environment, so the child processes started below
    // inherit them. The port offset falls in 30000–34999; for example, pid 12345 gives 32345.
    qputenv("EXAM_ROOT", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("EXAM_PORT_OFFSET", QByteArray::number(30000 + QCoreApplication::applicationPid() % 5000));

    // The world: one class of `clients` students, a user, a paper with its folder.
    QProcess tool;
    // Two classes of the same size are added; class 2 is used later by the reconnect storm.
    tool.start(bin + QStringLiteral("/examtool"),
               {QStringLiteral("db"), QStringLiteral("addclass"), QStringLiteral("实验中学"),
                QStringLiteral("初一"), QStringLiteral("1班"), QString::number(clients)});
    tool.waitForFinished(120000);
    tool.start(bin + QStringLiteral("/examtool"),
               {QStringLiteral("db"), QStringLiteral("addclass"), QStringLiteral("实验中学"),
                QStringLiteral("初一"), QStringLiteral("2班"), QString::number(clients)});
    tool.waitForFinished(120000);
    {
        // The block ends the connection's lifetime once the bench user is added.
        auto conn = TDbConnection::Open(TDbSettings::Read());
        TUserAccounts users(conn->Database());
        users.Refresh();
        users.AddUser(QStringLiteral("bench"), QStringLiteral("bench-pass"), QStringLiteral("bench-pass"));
    }
    const QString folder = dir.filePath(QStringLiteral("paperfolder"));
    QDir().mkpath(folder);
    // With the default 20 MiB this writes 20 971 520 random bytes into the paper's folder.
    randomFile(folder + QStringLiteral("/素材.dat"), paperMiB << 20);
    QByteArray paper;
    {
        TSubjects s(nullptr, folder);
        auto *q = static_cast<TChoice *>(s.AddQuestion(qkChoice, s.NewGUID(qkChoice)));
        q->Subject = ToGbk(QStringLiteral("计算机的核心部件是："));
        q->Result = "A";
        s.Save(paper);
    }
    const QString set = dir.filePath(QStringLiteral("papers.TX"));
    {
        // The calls run in a fixed order: create the set file, create and select the grade, then
        // create the paper and write the saved paper into it.
        TPaperMuster m;
        m.CreateFile(set);
        m.CreateGrade(ToGbk(QStringLiteral("初一")));
        m.SelectGrade(ToGbk(QStringLiteral("初一")));
        m.CreatePaper(ToGbk(QStringLiteral("期中")));
        m.WritePaper(paper.constData(), paper.size());
    }
    std::printf("clients %d, paper %.1f MiB, student folder %lld MiB\n", clients,
                double(paper.size()) / 1048576.0, folderMiB);

    // The sheet a client hands in: the paper's questions and its packed folder, which holds
    // the paper's released files and the student's own work.
    const qint64 sheetBytes = paper.size() + (folderMiB << 20);
    // The transport-only baseline runs first, with no store folder, so its parts stay zero.
    const qint64 base = baseline(clients, paper, sheetBytes);
    std::printf("baseline (transport only): %lld ms\n", base);
    const QString storeDir = dir.filePath(QStringLiteral("plainstore"));
    QDir().mkpath(storeDir);
    // The transport share is what remains of the total. For example, 5000 ms minus 800 ms of
    // writing and 1200 ms of syncs leaves 3000 ms.
    auto storeBaseline = [&](const char *when) {
        TBaseParts parts;
        const qint64 ms = baseline(clients, paper, sheetBytes, storeDir, &parts);
        std::printf(
            "baseline (transport + durable store of each sheet), %s: %lld ms = writing %.0f + syncs and "
            "renames %.0f + transport %.0f ms\n",
            when, ms, parts.writeNs / 1e6, parts.syncNs / 1e6, ms - (parts.writeNs + parts.syncNs) / 1e6);
        return ms;
    };
    const qint64 storeBefore = storeBaseline("before the exam run");

    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ROOMDESK_PASSWORD"), QStringLiteral("bench-pass"));
    console.setProcessEnvironment(env);
    const QString eventsPath = dir.filePath(QStringLiteral("events.jsonl"));
    // The console's standard output goes to the events file, which the loop below reads to see
    // when the console is ready.
    console.setStandardOutputFile(eventsPath);
    console.start(bin + QStringLiteral("/roomdesk"),
                  {QStringLiteral("--headless"), QStringLiteral("--paper-set"), set,
                   QStringLiteral("--class"), QStringLiteral("初一"), QStringLiteral("1班"),
                   QStringLiteral("--school"), QStringLiteral("实验中学"), QStringLiteral("--paper"),
                   QStringLiteral("期中"), QStringLiteral("--user"), QStringLiteral("bench"),
                   QStringLiteral("--listen"), QStringLiteral("127.0.0.1")});
    QByteArray events;
    // Polls every 100 ms, up to 300 times (about 30 s), until the events contain "ready".
    for (int i = 0; i < 300 && !events.contains("\"ready\""); ++i) {
        QThread::msleep(100);
        QFile f(eventsPath);
        if (f.open(QIODevice::ReadOnly))
            events = f.readAll();
    }
    if (!events.contains("\"ready\"")) {
        std::printf("console did not start: %s\n", events.constData());
        return 1;
    }
    QProcess load;
    load.setProcessChannelMode(QProcess::SeparateChannels);
    load.setReadChannel(QProcess::StandardOutput);
    // This clock is only a fallback total, used when examload's output has no "total s " figure.
    QElapsedTimer t;
    t.start();
    load.start(bin + QStringLiteral("/examload"),
               {QStringLiteral("--clients"), QString::number(clients), QStringLiteral("--console"),
                QStringLiteral("127.0.0.1"), QStringLiteral("--class"), QStringLiteral("初一"),
                QStringLiteral("1班"), QStringLiteral("--school"), QStringLiteral("实验中学"),
                QStringLiteral("--folder-bytes"), QString::number((paperMiB + folderMiB) << 20),
                QStringLiteral("--scratch"), dir.filePath(QStringLiteral("scratch")),
                QStringLiteral("--timeout"), QStringLiteral("600"), QStringLiteral("--prepared")});
    // There is no wait limit here; examload is given its own --timeout of 600.
    load.waitForFinished(-1);
    // The clients' own preparation (packing their folders) runs before examload's clock;
    // its own total is the exam run.
    qint64 total = t.elapsed();
    const QByteArray loadOut = load.readAllStandardOutput();
    std::fputs(loadOut.constData(), stdout);
    // The 8 characters "total s " are skipped, and the seconds that follow are converted; "total s
    // 12.345 …" gives 12345 ms.
    if (const qsizetype at = loadOut.indexOf("total s "); at >= 0)
        total = qint64(loadOut.mid(at + 8).split(' ').value(0).toDouble() * 1000.0);
    const bool ok = load.exitStatus() == QProcess::NormalExit && load.exitCode() == 0;

    // The reconnect storm: a fresh console for a second class of the same size.
    const qint64 hwm = vmHwmKiB(console.processId());
    ::kill(pid_t(console.processId()), SIGTERM);
    console.waitForFinished(30000);
    const qint64 storeAfter = storeBaseline("after the exam run");
    // The mean is taken only when both store baselines succeeded; for example, 4000 and 4400 ms
    // give 4200.
    const qint64 baseStore = storeBefore > 0 && storeAfter > 0 ? (storeBefore + storeAfter) / 2 : -1;
    qint64 stormMs = -1;
    bool stormOk = false;
    {
        QFile::remove(eventsPath);
        QProcess again;
        again.setProcessEnvironment(env);
        again.setStandardOutputFile(eventsPath);
        QStringList args2 = console.arguments();
        // The second console gets the first console's arguments with only the class changed.
        args2[args2.indexOf(QStringLiteral("1班"))] = QStringLiteral("2班");
        again.start(bin + QStringLiteral("/roomdesk"), args2);
        QByteArray ev;
        for (int i = 0; i < 300 && !ev.contains("\"ready\""); ++i) {
            QThread::msleep(100);
            QFile f(eventsPath);
            if (f.open(QIODevice::ReadOnly))
                ev = f.readAll();
        }
        QProcess load2;
        load2.start(bin + QStringLiteral("/examload"),
                    {QStringLiteral("--clients"), QString::number(clients), QStringLiteral("--console"),
                     QStringLiteral("127.0.0.1"), QStringLiteral("--class"), QStringLiteral("初一"),
                     QStringLiteral("2班"), QStringLiteral("--school"), QStringLiteral("实验中学"),
                     QStringLiteral("--folder-bytes"), QString::number((paperMiB + folderMiB) << 20),
                     QStringLiteral("--scratch"), dir.filePath(QStringLiteral("scratch2")),
                     QStringLiteral("--timeout"), QStringLiteral("600"), QStringLiteral("--prepared"),
                     QStringLiteral("--reconnect-storm")});
        load2.waitForFinished(-1);
        const QByteArray out2 = load2.readAllStandardOutput();
        stormOk = load2.exitStatus() == QProcess::NormalExit && load2.exitCode() == 0;
        // The 19 characters "reconnect storm ms " are skipped, and the integer that follows is
        // taken.
        if (const qsizetype at = out2.indexOf("reconnect storm ms "); at >= 0)
            stormMs = out2.mid(at + 19).split(' ').value(0).toLongLong();
        // examload's storm output is printed only when the storm failed.
        if (!stormOk)
            std::fputs(out2.constData(), stdout);
        ::kill(pid_t(again.processId()), SIGTERM);
        again.waitForFinished(30000);
    }
    // The allowance is 200 MiB plus twice the paper; a 20 MiB paper gives 240 MiB.
    const double allowanceMiB = 200.0 + 2.0 * double(paper.size()) / 1048576.0;
    std::printf("exam run: %lld ms, %s\n", total,
                ok ? "every sheet acknowledged" : "NOT every sheet acknowledged");
    // Each ratio is printed only when its baseline is positive, so a failed baseline of -1 yields
    // no ratio.
    if (base > 0)
        std::printf("ratio exam run / transport-only baseline: %.2f\n", double(total) / double(base));
    if (baseStore > 0)
        std::printf(
            "ratio exam run / transport+store baseline (mean of before and after, %lld ms): %.2f (goal "
            "<= 1.2%s)\n",
            baseStore, double(total) / double(baseStore),
            double(total) / double(baseStore) <= 1.2 ? "" : ", MISSED");
    std::printf("reconnect storm (%d clients drop, re-identify, hand in): %lld ms, %s\n", clients, stormMs,
                stormOk ? "every sheet acknowledged" : "NOT every sheet acknowledged");
    std::printf("console peak memory (VmHWM): %.1f MiB, allowance %.1f MiB, ratio %.2f\n",
                double(hwm) / 1024.0, allowanceMiB, double(hwm) / 1024.0 / allowanceMiB);
    // The exit code depends only on both runs acknowledging every sheet; the ratio and memory
    // figures do not affect it.
    return ok && stormOk ? 0 : 1;
}
