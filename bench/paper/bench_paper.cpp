// Benchmark of the paper stream and its attached files. Every figure is a ratio against
// a baseline measured in the same run:
//   pack    : Save (list the folder, write the questions, read the files into place) of a
//             ~60 MiB folder of ~1000 files, written to disk, vs tar -cf
//   release : Load with release into an empty folder vs tar -xf of the same folder
// Pack and release print the parts of their time beside the ratio.
//   memory  : peak resident growth of Scan + Pack + Save vs the packed size (child process)
//   scale   : Save and Load of 50 000 vs 5 000 questions (ratio; MB/s)
#include "Enumfile.h"
#include "Subjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace exam;

namespace
{

qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return -1;
}

void generate(const QString &top, qint64 budget)
{
    QRandomGenerator rng(20261212);
    QByteArray chunk(1 << 20, '\0');
    for (char &c : chunk)
        c = char(rng.generate());
    qint64 used = 0;
    int n = 0;
    while (used < budget) {
        const QString dir = top + QStringLiteral("/d%1/s%2").arg(n % 16).arg(n % 5) +
                            (n % 3 ? QStringLiteral("/t") : QString());
        QDir().mkpath(dir);
        // Mixed sizes: mostly small, some medium, a few large.
        const int pick = int(rng.bounded(100));
        qint64 size = pick < 75   ? rng.bounded(1, 16 * 1024)
                      : pick < 97 ? rng.bounded(16 * 1024, 256 * 1024)
                                  : rng.bounded(256 * 1024, 1 << 20);
        size = std::min(size, budget - used);
        QFile f(dir + QStringLiteral("/file%1.dat").arg(n));
        f.open(QIODevice::WriteOnly);
        f.write(chunk.constData() + rng.bounded(qint64(chunk.size()) - size + 1), size);
        used += size + 64;
        ++n;
    }
    std::printf("generated %d files, %.1f MiB\n", n, double(used) / 1048576.0);
}

qint64 runTar(const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    if (QProcess::execute(QStringLiteral("tar"), args) != 0)
        std::printf("tar failed\n");
    return t.nsecsElapsed();
}

// One pack or release with the parts of its time.
struct Run {
    qint64 total = 0;
    qint64 a = 0, b = 0, c = 0, d = 0; // pack: listing, questions, reading, writing;
                                       // release: reading the file, preparing, releasing, rest
};

Run packToFile(const QString &folder, const QString &file)
{
    Run r;
    QElapsedTimer t;
    t.start();
    QByteArray stream;
    {
        TSubjects paper(nullptr, folder);
        const TSaveResult saved = paper.Save(stream);
        r.a = saved.ListingNs;
        r.b = saved.QuestionsNs;
        r.c = saved.ReadingNs;
        paper.StudentDir.clear();
    }
    QElapsedTimer w;
    w.start();
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    f.write(stream);
    f.close();
    r.d = w.nsecsElapsed();
    r.total = t.nsecsElapsed();
    return r;
}

Run releaseFromFile(const QString &file, const QString &folder)
{
    Run r;
    QElapsedTimer t;
    t.start();
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    r.a = t.nsecsElapsed();
    TSubjects paper(nullptr, folder);
    const TLoadResult loaded = paper.Load(bytes);
    r.b = loaded.PreparingNs;
    r.c = loaded.ReleasingNs;
    paper.StudentDir.clear();
    r.total = t.nsecsElapsed();
    r.d = r.total - r.a - r.b - r.c;
    return r;
}

Run bestRun(const QList<Run> &v)
{
    return *std::min_element(v.begin(), v.end(),
                             [](const Run &x, const Run &y) { return x.total < y.total; });
}

qint64 best(QList<qint64> v)
{
    return *std::min_element(v.begin(), v.end());
}

void fillPaper(TSubjects &paper, int count, qsizetype pictureBytes)
{
    const QByteArray text(40, 'x'), mother(300, 'm'), picture(pictureBytes, 'p');
    for (int i = 0; i < count; ++i) {
        const int kind = kDisplayOrder[i % 4];
        TSubject *q = paper.AddQuestion(kind, GroupGUID(kind) + i + 1);
        if (auto *c = dynamic_cast<TChoice *>(q))
            c->Subject = c->Option1 = c->Option2 = c->Option3 = c->Option4 = text;
        else if (auto *b = dynamic_cast<TFillIn *>(q))
            b->Subject = b->Result = text;
        else if (auto *t = dynamic_cast<TTypped *>(q))
            t->Mother = mother;
        else if (auto *o = dynamic_cast<TOperate *>(q)) {
            o->Subject = o->Result = text;
            o->Picture = picture;
        }
    }
}

struct Scale {
    double saveNs, loadNs;
    qsizetype bytes;
    double resaveNs;
};

Scale measureScale(int count, bool warm, qsizetype pictureBytes)
{
    TSubjects paper;
    fillPaper(paper, count, pictureBytes);
    QByteArray stream;
    QList<qint64> saves, loads;
    // warm: the stream buffer and the heap of the loaded papers are reused between
    // repetitions (a program that saves and loads again); cold: every repetition takes
    // fresh memory from the system.
    for (int rep = 0; rep < 7; ++rep) {
        if (!warm)
            stream = QByteArray();
        QElapsedTimer t;
        t.start();
        paper.Save(stream);
        saves << t.nsecsElapsed();
    }
    std::vector<std::unique_ptr<TSubjects>> loaded;
    for (int rep = 0; rep < 7; ++rep) {
        if (warm)
            loaded.clear();
        loaded.push_back(std::make_unique<TSubjects>());
        QElapsedTimer t;
        t.start();
        loaded.back()->Load(stream);
        loads << t.nsecsElapsed();
    }
    // The same paper saved again after it was loaded: its questions now lie in memory in
    // written order, as in the programs that load papers and save them again.
    QList<qint64> resaves;
    QByteArray again;
    for (int rep = 0; rep < 7; ++rep) {
        QElapsedTimer t;
        t.start();
        loaded.back()->Save(again);
        resaves << t.nsecsElapsed();
    }
    return {double(best(saves)), double(best(loads)), stream.size(), double(best(resaves))};
}

int memoryChild(const QString &folder)
{
    const qint64 before = statusKb("VmRSS:");
    QByteArray stream;
    TSubjects paper(nullptr, folder);
    paper.Save(stream);
    paper.StudentDir.clear();
    const qint64 peak = statusKb("VmHWM:");
    std::printf("%lld %lld %lld\n", before, peak, qlonglong(stream.size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--memory-child"))
        return memoryChild(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("--scale")) { // for profiling one size
        const Scale s = measureScale(args.at(2).toInt(), true, 0);
        std::printf("save %.2f ms, load %.2f ms, save after load %.2f ms, %lld bytes\n", s.saveNs / 1e6,
                    s.loadNs / 1e6, s.resaveNs / 1e6, qlonglong(s.bytes));
        return 0;
    }

    QTemporaryDir tmp(args.size() > 1 ? args.at(1) + QStringLiteral("/bench_paper-XXXXXX") : QString());
    const QString src = tmp.filePath(QStringLiteral("src"));
    generate(src, 60 * 1024 * 1024);

    // Pack vs tar -cf (both write their result to the same disk; best of 5 after a warm-up).
    const QString paperFile = tmp.filePath(QStringLiteral("p.paper"));
    const QString tarFile = tmp.filePath(QStringLiteral("p.tar"));
    packToFile(src, paperFile);
    runTar({QStringLiteral("-cf"), tarFile, QStringLiteral("-C"), src, QStringLiteral(".")});
    QList<Run> pack;
    QList<qint64> tarc;
    for (int i = 0; i < 5; ++i) {
        pack << packToFile(src, paperFile);
        tarc << runTar({QStringLiteral("-cf"), tarFile, QStringLiteral("-C"), src, QStringLiteral(".")});
    }
    const Run p = bestRun(pack);
    std::printf("pack    : paper %.1f ms = listing %.1f + questions %.1f + reading %.1f + writing %.1f ms\n",
                p.total / 1e6, p.a / 1e6, p.b / 1e6, p.c / 1e6, p.d / 1e6);
    std::printf("pack    : paper %.1f ms, tar -cf %.1f ms, ratio %.2f (target <= 1.2)\n", p.total / 1e6,
                best(tarc) / 1e6, double(p.total) / double(best(tarc)));

    // Release vs tar -xf into an empty folder.
    QList<Run> rel;
    QList<qint64> tarx;
    for (int i = 0; i < 5; ++i) {
        const QString a = tmp.filePath(QStringLiteral("rel%1").arg(i));
        const QString b = tmp.filePath(QStringLiteral("tar%1").arg(i));
        QDir().mkpath(b);
        rel << releaseFromFile(paperFile, a);
        tarx << runTar({QStringLiteral("-xf"), tarFile, QStringLiteral("-C"), b});
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
    }
    const Run r = bestRun(rel);
    std::printf(
        "release : paper %.1f ms = reading the paper %.1f + preparing the folder %.1f + writing the files "
        "%.1f + questions %.1f ms\n",
        r.total / 1e6, r.a / 1e6, r.b / 1e6, r.c / 1e6, r.d / 1e6);
    std::printf("release : paper %.1f ms, tar -xf %.1f ms, ratio %.2f (target <= 1.2)\n", r.total / 1e6,
                best(tarx) / 1e6, double(r.total) / double(best(tarx)));

    // Peak memory of Scan + Pack + Save in a fresh process.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-child"), src});
    child.waitForFinished(-1);
    const QList<QByteArray> m = child.readAllStandardOutput().trimmed().split(' ');
    if (m.size() == 3) {
        const double beforeKb = m[0].toDouble(), peakKb = m[1].toDouble(), packed = m[2].toDouble();
        std::printf("memory  : peak %.1f MiB (start %.1f MiB), paper %.1f MiB, growth/paper %.2f, "
                    "peak/paper %.2f (target <= 2.2)\n",
                    peakKb / 1024, beforeKb / 1024, packed / 1048576, (peakKb - beforeKb) * 1024 / packed,
                    peakKb * 1024 / packed);
    }

    // Save/Load growth from 5 000 to 50 000 questions: texts only (the small paper fits in
    // the processor caches, the large one does not), and with a 7.5 KiB picture in every
    // operation question (both sizes well beyond the caches). Buffers reused ("warm").
    for (const qsizetype picture : {qsizetype(0), qsizetype(7680)}) {
        const char *mode = picture ? "pictures" : "texts";
        const Scale small = measureScale(5000, true, picture), large = measureScale(50000, true, picture);
        std::printf("scale   : %-8s save 5k %.2f ms (%.0f MB/s), 50k %.2f ms (%.0f MB/s), ratio %.2f (target "
                    "<= 12)\n",
                    mode, small.saveNs / 1e6, small.bytes / small.saveNs * 1e3, large.saveNs / 1e6,
                    large.bytes / large.saveNs * 1e3, large.saveNs / small.saveNs);
        std::printf("scale   : %-8s load 5k %.2f ms (%.0f MB/s), 50k %.2f ms (%.0f MB/s), ratio %.2f (target "
                    "<= 12)\n",
                    mode, small.loadNs / 1e6, small.bytes / small.loadNs * 1e3, large.loadNs / 1e6,
                    large.bytes / large.loadNs * 1e3, large.loadNs / small.loadNs);
    }
    return 0;
}
