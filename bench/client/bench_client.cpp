// Benchmark of the student client's two heavy steps, each as a ratio against a baseline
// measured in the same run, with the parts of its time:
//   hand-in : build the sheet of a paper with a ~60 MiB, ~1000-file student folder (list the
//             folder, write the questions, read the files into the sheet), keep it on disk
//             durably (write, syncs) and hand it to the sender, vs tar -cf of the folder +
//             sync FILE. The student folder is then removed in the background; that time is
//             printed beside, the pupil does not wait for it.
//   start   : read a 20 MiB paper and release its files vs tar -xf of the same files
// Both run on a worker thread as in the exam bar; the event loop's longest stall meanwhile
// is printed, and the peak resident memory above idle against the folder's size.
#include "Examrun.h"
#include "Pending.h"
#include "Subjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace exam;

namespace
{

qint64 StatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 Generate(const QString &top, qint64 budget, int files)
{
    QRandomGenerator rng(20261213);
    QByteArray chunk(1 << 20, '\0');
    for (char &c : chunk)
        c = char(rng.generate());
    qint64 used = 0;
    const qint64 each = budget / files;
    for (int n = 0; n < files; ++n) {
        const QString dir = top + QStringLiteral("/d%1").arg(n % 20);
        QDir().mkpath(dir);
        const qint64 size = std::min<qint64>(rng.bounded(each / 4, each * 7 / 4), chunk.size());
        QFile f(dir + QStringLiteral("/f%1.dat").arg(n));
        f.open(QIODevice::WriteOnly);
        f.write(chunk.constData() + rng.bounded(qint64(chunk.size()) - size + 1), size);
        used += size;
    }
    return used;
}

qint64 Tar(const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    if (QProcess::execute(QStringLiteral("tar"), args) != 0)
        std::printf("tar failed\n");
    return t.nsecsElapsed();
}

// Runs work on a worker thread while the event loop ticks every 5 ms; the longest gap.
qint64 OnWorker(const std::function<void()> &work, qint64 *stallMs)
{
    QElapsedTimer t, gap;
    t.start();
    gap.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    tick.start();
    QThread *worker = QThread::create(work);
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    *stallMs = longest;
    return t.nsecsElapsed();
}

QByteArray SmallPaper(qint32 minutes)
{
    TSubjects p;
    for (int i = 0; i < 40; ++i) {
        const int kind = kDisplayOrder[i % 4];
        TSubject *q = p.AddQuestion(kind, GroupGUID(kind) + i + 1);
        if (auto *c = dynamic_cast<TChoice *>(q))
            c->Subject = QByteArray(60, 'x');
    }
    p.SetExamTime(minutes);
    QByteArray out;
    p.Save(out);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir work(base + QStringLiteral("/bench_client-XXXXXX"));
    if (!work.isValid())
        return 1;
    const qint64 idleKb = StatusKb("VmRSS:");

    // Hand-in: 60 MiB in ~1000 files.
    const QString folder = work.filePath(QStringLiteral("student"));
    TExamRun run;
    run.NewExam(TIdentity{12, "name", "3", "1", "school", {}}, folder, false);
    run.PaperArrived(SmallPaper(30));
    if (run.Start() != TExamRun::srStarted)
        return 1;
    const qint64 folderBytes = Generate(folder, 60ll << 20, 1000);
    std::printf("student folder: %.1f MiB in 1000 files\n", double(folderBytes) / 1048576.0);
    const QString tarFile = work.filePath(QStringLiteral("hand.tar"));
    QProcess::execute(QStringLiteral("sync"), {});
    const qint64 tarPack =
        Tar({QStringLiteral("-cf"), tarFile, QStringLiteral("-C"), folder, QStringLiteral(".")});
    const qint64 tarSync = [&] {
        QElapsedTimer t;
        t.start();
        QProcess::execute(QStringLiteral("sync"), {tarFile});
        return t.nsecsElapsed();
    }();
    QProcess::execute(QStringLiteral("sync"), {});
    TPendingStore store(work.filePath(QStringLiteral("pending")));
    qint64 handStall = 0;
    std::shared_ptr<TExamRun::TSheetBuild> build = run.PrepareBuild(false);
    const qint64 buildNs = OnWorker([build] { TExamRun::BuildSheet(*build); }, &handStall);
    QElapsedTimer commit;
    commit.start();
    run.BuildFinished(*build);
    TExamRun::THandInUi ui;
    qint64 sentAtNs = 0;
    ui.Send = [&](const QByteArray &) {
        sentAtNs = commit.nsecsElapsed();
        return true;
    };
    run.CommitBuild(build, true, ui, QStringLiteral("127.0.0.1"), &store);
    const qint64 commitNs = commit.nsecsElapsed();
    QElapsedTimer removal;
    removal.start();
    run.FolderRemoval().Wait();
    const qint64 removalNs = removal.nsecsElapsed() + (commitNs - sentAtNs);
    const qint64 handIn = buildNs + commitNs;
    const TExamRun::TSheet &sheet = build->Sheet;
    const TWriteTimes kept = store.LastTimes();
    std::printf("hand-in  : build %.0f ms = listing %.0f + questions %.1f + reading into the sheet %.0f ms; "
                "kept on disk and sent %.0f ms = writing %.0f + syncs %.0f ms\n",
                buildNs / 1e6, sheet.ListingNs / 1e6, sheet.QuestionsNs / 1e6, sheet.ReadingNs / 1e6,
                commitNs / 1e6, kept.WritingNs / 1e6, kept.SyncNs / 1e6);
    std::printf(
        "hand-in  : %.0f ms vs tar -cf + sync %.0f ms (tar %.0f + sync %.0f)  ratio %.2fx (target 1.3x), "
        "longest stall %lld ms\n",
        handIn / 1e6, (tarPack + tarSync) / 1e6, tarPack / 1e6, tarSync / 1e6,
        double(handIn) / double(tarPack + tarSync), handStall);
    std::printf("hand-in  : student folder removed in the background in %.0f ms (not waited for)\n",
                removalNs / 1e6);
    const qint64 peakKb = StatusKb("VmHWM:");
    const qint64 sheetBytes = run.KeptSheet().size();
    build.reset();
    std::printf("memory   : peak above idle %.1f MiB for a %.1f MiB folder  ratio %.2fx (target <= 1.2x)\n",
                double(peakKb - idleKb) / 1024.0, double(folderBytes) / 1048576.0,
                double(peakKb - idleKb) * 1024.0 / double(folderBytes));
    run.Confirmed(&store);

    // Start: a 20 MiB paper. (The folder is made by loading an empty paper first, which
    // prepares it, and filled afterwards.)
    const QString src = work.filePath(QStringLiteral("paperfiles"));
    QByteArray paper;
    {
        TSubjects p(nullptr, src);
        p.Load(SmallPaper(30));
        Generate(src, 20ll << 20, 300);
        p.Save(paper);
        p.StudentDir.clear();
    }
    std::printf("paper    : %.1f MiB\n", double(paper.size()) / 1048576.0);
    const QString paperTar = work.filePath(QStringLiteral("paper.tar"));
    Tar({QStringLiteral("-cf"), paperTar, QStringLiteral("-C"), src, QStringLiteral(".")});
    const QString untar = work.filePath(QStringLiteral("untar"));
    QDir().mkpath(untar);
    QProcess::execute(QStringLiteral("sync"), {});
    const qint64 tarStart = Tar({QStringLiteral("-xf"), paperTar, QStringLiteral("-C"), untar});
    QProcess::execute(QStringLiteral("sync"), {});
    TExamRun second;
    second.NewExam(TIdentity{13, "name", "3", "1", "school", {}}, work.filePath(QStringLiteral("student2")),
                   false);
    second.PaperArrived(paper);
    paper.clear();
    if (second.BeginStart() != TExamRun::srStarted)
        return 1;
    qint64 startStall = 0;
    const auto load = second.PrepareLoad();
    qint64 startNs = OnWorker([load] { TExamRun::LoadPaper(*load); }, &startStall);
    QElapsedTimer finish;
    finish.start();
    second.FinishStart(load);
    startNs += finish.nsecsElapsed();
    std::printf("start    : %.0f ms = digest and check %.0f + preparing the folder %.0f + releasing %.0f ms "
                "+ questions and the rest\n",
                startNs / 1e6, load->CheckingNs / 1e6, load->Loaded.PreparingNs / 1e6,
                load->Loaded.ReleasingNs / 1e6);
    std::printf("start    : %.0f ms vs tar -xf %.0f ms  ratio %.2fx (target 1.3x), longest stall %lld ms\n",
                startNs / 1e6, tarStart / 1e6, double(startNs) / double(tarStart), startStall);
    std::printf("sheet    : %.1f MiB\n", double(sheetBytes) / 1048576.0);
    return 0;
}
