// Saving a paper in the authoring window's core: a large paper set and a paper with a large
// student folder. The save (store the questions, pack the folder, write the paper into the
// set crash-safely, sync) is timed against the baseline of reading the same files and
// writing their bytes to a plain file with one fsync. Prints the ratio with the parts of
// both times, the peak memory above idle, and the set's size after ten saves.
//   bench_authoring [GRADES PAPERS PAPER_MIB FOLDER_MIB FILES]   (default 20 10 2 60 1000)
#include "Authoring.h"
#include "Durable.h"
#include "Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace exam;

namespace
{

// Returns the number after "key:" in /proc/self/status, or -1 if the file can't be opened or no
// line has that key. The colon is appended so a key can't match a longer name that starts with the
// same letters.
qint64 StatusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Writing "5" to clear_refs resets the kernel's peak resident size (VmHWM) to the current size, so
// a later VmHWM covers only what follows. If the file can't be opened, the peak stays the whole
// process's peak.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The same seed always gives the same bytes, so papers and folder files repeat across runs, and
// random content can't be shrunk by packing.
QByteArray noise(qsizetype n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    g.fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
    return b;
}

// Lets the save run without dialogs: messages go to stderr, and every question is answered No.
class TQuietUi : public TAuthorUi
{
public:
    void Show(QWidget *, const QString &text, const QString &, MsgIcon) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    TButton Ask(QWidget *, const QString &, const QString &, TButton) override { return TButton::No; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const int grades = a.value(1, QStringLiteral("20")).toInt();
    const int papers = a.value(2, QStringLiteral("10")).toInt();
    // The shift turns MiB into bytes, e.g. 2 << 20 = 2097152.
    const qint64 paperBytes = a.value(3, QStringLiteral("2")).toLongLong() << 20;
    const qint64 folderBytes = a.value(4, QStringLiteral("60")).toLongLong() << 20;
    const int files = a.value(5, QStringLiteral("1000")).toInt();

    QTemporaryDir dir;
    // Points the config location into the temporary directory, so settings written during the run
    // land there and are removed with it.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString set = dir.filePath(QStringLiteral("set.TX"));
    {
        // m lives only in this scope, so it is gone before the authoring core opens the same set.
        TPaperMuster m;
        if (!m.CreateFile(set))
            return 1;
        for (int g = 0; g < grades; ++g) {
            const QByteArray grade = "G" + QByteArray::number(g);
            m.CreateGrade(grade);
            m.SelectGrade(grade);
            for (int p = 0; p < papers; ++p) {
                // g * 1000 + p gives each paper its own seed while there are fewer than 1000
                // papers per grade.
                const QByteArray bytes = noise(paperBytes, quint32(g * 1000 + p));
                m.CreatePaper("P" + QByteArray::number(p));
                if (!m.WritePaper(bytes.constData(), bytes.size()))
                    return 1;
            }
        }
        m.SelectGrade("G0");
        // The empty paper that the authoring core opens, fills and saves.
        m.CreatePaper("target");
    }
    std::printf("set: %d grades x %d papers x %lld MiB = %lld MiB\n", grades, papers,
                qlonglong(paperBytes >> 20), qlonglong(QFileInfo(set).size() >> 20));

    TQuietUi ui;
    TAuthoring author(&ui);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    author.SetStudentDir(folder);
    if (!author.OpenFile(set) || !author.OpenPaper(QStringLiteral("G0"), QStringLiteral("target")))
        return 1;
    // Integer division, e.g. 60 MiB / 1000 = 62914 bytes per file, so the folder can be slightly
    // smaller than asked.
    const qint64 perFile = folderBytes / files;
    for (int i = 0; i < files; ++i) {
        // Files are spread over 20 subfolders d0..d19 by i % 20; with 1000 files that is 50 each.
        const QString sub = folder + QStringLiteral("/d%1").arg(i % 20);
        QDir().mkpath(sub);
        QFile f(sub + QStringLiteral("/f%1.bin").arg(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(noise(perFile, quint32(i))) != perFile)
            return 1;
    }
    // Fifty choice questions give the save questions to store besides the folder.
    author.SetCurrentKind(qkChoice);
    for (int i = 0; i < 50; ++i)
        author.AddQuestion();

    // Baseline: the folder's bytes read and written to a plain file, one fsync.
    QElapsedTimer t;
    t.start();
    qint64 baseRead = 0, baseWrite = 0, baseSync = 0;
    {
        QElapsedTimer part;
        QFile out(dir.filePath(QStringLiteral("plain.bin")));
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        // Each file is read whole as a separate step, then appended to one output file, so the
        // baseline has the same read and write stages as the save.
        for (int i = 0; i < files; ++i) {
            part.start();
            QFile f(folder + QStringLiteral("/d%1/f%2.bin").arg(i % 20).arg(i));
            if (!f.open(QIODevice::ReadOnly))
                return 1;
            const QByteArray bytes = f.readAll();
            baseRead += part.nsecsElapsed();
            part.start();
            out.write(bytes);
            baseWrite += part.nsecsElapsed();
        }
        part.start();
        SyncFile(out);
        baseSync = part.nsecsElapsed();
    }
    // At least 1 ms, so the ratio below never divides by zero.
    const qint64 baseMs = std::max<qint64>(t.elapsed(), 1);

    // Where the time goes: packing alone (the questions and the folder into one buffer).
    t.restart();
    {
        QByteArray packed;
        // Packs into a memory buffer only, with no file written, to show how much of the save is
        // packing.
        author.Paper().Save(packed);
    }
    const qint64 packMs = t.elapsed();

    // Idle size is taken before the peak reset, so peak minus idle is the extra memory of the
    // first save.
    const qint64 idle = StatusKiB("VmRSS");
    resetPeak();
    t.restart();
    author.Touch();
    if (!author.Save())
        return 1;
    const qint64 saveMs = t.elapsed();
    const TAuthoring::TSaveTimes parts = author.LastSaveTimes();
    const qint64 peak = StatusKiB("VmHWM");
    // Sizes after one and after ten saves; the difference shows how much each repeated save of the
    // same paper adds to the set.
    const qint64 sizeAfterOne = QFileInfo(set).size();
    for (int i = 1; i < 10; ++i) {
        author.Touch();
        if (!author.Save())
            return 1;
    }
    const qint64 sizeAfterTen = QFileInfo(set).size();
    // The folder's size in MiB is the denominator for peak memory, e.g. 150 MiB above idle for a
    // 60 MiB folder prints 2.50.
    const double paperMiB = double(folderBytes) / (1 << 20);
    std::printf("save %lld ms, baseline (read + write + fsync) %lld ms, ratio %.2f (target <= 1.5)\n",
                qlonglong(saveMs), qlonglong(baseMs), double(saveMs) / double(baseMs));
    std::printf("parts: listing %.1f + questions %.1f + reading the files %.1f + writing into the set (write "
                "and syncs) %.1f + listing again %.1f ms\n",
                parts.ListingNs / 1e6, parts.QuestionsNs / 1e6, parts.ReadingNs / 1e6, parts.WritingNs / 1e6,
                parts.RelistingNs / 1e6);
    std::printf("baseline parts: reading %.1f + writing %.1f + fsync %.1f ms\n", baseRead / 1e6,
                baseWrite / 1e6, baseSync / 1e6);
    std::printf("packing alone, before the save (store and pack, no write) %lld ms\n", qlonglong(packMs));
    std::printf("peak memory above idle %.1f MiB = %.2f x paper (target <= 2.5)\n",
                double(peak - idle) / 1024, double(peak - idle) / 1024 / paperMiB);
    std::printf("set size after 1 save %lld MiB, after 10 saves %lld MiB (growth %lld KiB)\n",
                qlonglong(sizeAfterOne >> 20), qlonglong(sizeAfterTen >> 20),
                qlonglong((sizeAfterTen - sizeAfterOne) >> 10));
    author.Close();
    return 0;
}
