// Paper-set speed against baselines measured in the same run:
//  1. write a paper set of 20 grades x 10 papers x 2 MiB from a folder tree and read every
//     paper back, against `gsf createole` of the same tree and `gsf cat` of each paper;
//  2. replace one 2 MiB paper inside that 400 MiB set, against writing 2 MiB to a plain file.
// Prints the times and their ratios (ours / baseline). Usage: bench_compoundfile [GRADES PAPERS MIB]
#include "Gbk.h"
#include "Papermuster.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace exam;

namespace {

// Nanoseconds of the timer as seconds.
double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Runs a program and waits without a time limit. With out, stdout is captured and stderr
// discarded; without it, stderr goes to ours and stdout is discarded. It is true only for a normal
// exit with code 0, and false if the process never finishes.
bool runQuiet(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    if (out)
        p.setStandardErrorFile(QProcess::nullDevice());
    else
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!out)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(-1))
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Random paper bytes behind a header with the paper tag and version.
void fillPaper(QRandomGenerator &rng, QByteArray &data)
{
    // Only size / 4 whole words are filled; the first eight bytes are then overwritten, so data
    // must hold at least eight bytes.
    rng.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    qToLittleEndian<quint32>(kPaperTag, data.data());
    qToLittleEndian<quint32>(kPaperVersion, data.data() + 4);
}

// Sorts a copy and takes the element at size / 2, e.g. index 7 of the 15 rounds.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int grades = args.size() > 1 ? args[1].toInt() : 20;
    const int papers = args.size() > 2 ? args[2].toInt() : 10;
    // Megabytes to bytes, computed in int before the conversion to qsizetype.
    const qsizetype paperSize = (args.size() > 3 ? args[3].toInt() : 2) * 1024 * 1024;
    if (QStandardPaths::findExecutable(QStringLiteral("gsf")).isEmpty()) {
        std::fprintf(stderr, "gsf (libgsf-bin) is needed as the baseline\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QRandomGenerator rng(42);
    std::vector<QString> gradeNames, paperNames;
    // Names are kept as Unicode for the folder tree that gsf reads and are converted to GBK only
    // when written into our set.
    for (int g = 0; g < grades; ++g)
        gradeNames.push_back(QStringLiteral("年级%1").arg(g));
    for (int p = 0; p < papers; ++p)
        paperNames.push_back(QStringLiteral("试卷%1").arg(p));
    // One buffer is refilled for every paper, so the tree holds different bytes in each file.
    QByteArray data(paperSize, Qt::Uninitialized);
    for (const QString &g : gradeNames) {
        QDir().mkpath(tree + u'/' + g);
        for (const QString &p : paperNames) {
            fillPaper(rng, data);
            QFile f(tree + u'/' + g + u'/' + p);
            if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
                return 1;
        }
    }
    std::printf("paper set: %d grades x %d papers x %lld bytes\n", grades, papers, qlonglong(paperSize));

    // 1a. Writing: ours from the folder tree, then gsf createole of the same tree.
    const QString ours = dir.filePath(QStringLiteral("ours.TX"));
    const QString theirs = dir.filePath(QStringLiteral("gsf.TX"));
    QElapsedTimer t;
    // Our write time includes reading the tree files, as gsf also has to read them; the set is
    // closed when m leaves the scope, inside the timed span.
    t.start();
    {
        TPaperMuster m;
        if (!m.CreateFile(ours))
            return 1;
        for (const QString &g : gradeNames) {
            const QByteArray gradeName = ToGbk(g);
            if (!m.CreateGrade(gradeName) || !m.SelectGrade(gradeName))
                return 1;
            for (const QString &p : paperNames) {
                QFile f(tree + u'/' + g + u'/' + p);
                if (!f.open(QIODevice::ReadOnly))
                    return 1;
                const QByteArray content = f.readAll();
                if (!m.CreatePaper(ToGbk(p)) || !m.WritePaper(content.constData(), content.size()))
                    return 1;
            }
        }
    }
    const double oursWrite = seconds(t);
    t.restart();
    if (!runQuiet(QStringLiteral("gsf"), {QStringLiteral("createole"), theirs, tree}))
        return 1;
    const double gsfWrite = seconds(t);

    // 1b. Reading every paper: ours through the paper set, gsf cat of each paper.
    t.restart();
    qint64 total = 0;
    {
        TPaperMuster m;
        if (!m.OpenFile(ours, false))
            return 1;
        QByteArray out;
        for (const QString &g : gradeNames) {
            if (!m.SelectGrade(ToGbk(g)))
                return 1;
            for (const QString &p : paperNames) {
                qint64 size = 0;
                // A first ReadPaper with nullptr only reports the size; the buffer is sized from
                // it, and the second call reads the bytes.
                if (!m.SelectPaper(ToGbk(p)) || !m.ReadPaper(nullptr, size))
                    return 1;
                out.resize(qsizetype(size));
                if (!m.ReadPaper(out.data(), size))
                    return 1;
                total += size;
            }
        }
    }
    const double oursRead = seconds(t);
    t.restart();
    qint64 gsfTotal = 0;
    for (const QString &g : gradeNames)
        for (const QString &p : paperNames) {
            QByteArray out;
            // gsf keeps the tree folder's name as the top entry, hence the "tree/" prefix. One
            // process per paper, so gsf's read time includes 200 process starts at the defaults.
            if (!runQuiet(QStringLiteral("gsf"), {QStringLiteral("cat"), theirs, QStringLiteral("tree/") + g + u'/' + p},
                          &out))
                return 1;
            gsfTotal += out.size();
        }
    const double gsfRead = seconds(t);
    // Both sides must have read the same number of bytes, or the timings aren't comparable.
    if (total != gsfTotal) {
        std::fprintf(stderr, "read sizes differ: %lld vs %lld\n", qlonglong(total), qlonglong(gsfTotal));
        return 1;
    }

    // 2. Replacing one paper inside the whole set vs writing the same bytes to a plain file.
    const int rounds = 15;
    std::vector<double> replace, plain;
    {
        TPaperMuster m;
        // Opened with true, unlike the read pass, so papers can be replaced in place.
        if (!m.OpenFile(ours, true))
            return 1;
        for (int r = 0; r < rounds; ++r) {
            // New bytes are made before the timer restarts, so generating them isn't timed.
            fillPaper(rng, data);
            const QString g = gradeNames[size_t(r) % gradeNames.size()];
            // With 20 grades and 10 papers, rounds 0..14 replace papers 0, 7, 4, 1, 8, 5, 2, 9, 6,
            // 3, 0, 7, 4, 1, 8 in grades 0..14, so no paper is hit twice in a row.
            const QString p = paperNames[size_t(r * 7) % paperNames.size()];
            t.restart();
            if (!m.SelectGrade(ToGbk(g)) || !m.SelectPaper(ToGbk(p)) || !m.WritePaper(data.constData(), data.size()))
                return 1;
            // Closing the paper is inside the timed span, so its cost counts toward the replace.
            m.ClosePaper();
            replace.push_back(seconds(t));
            t.restart();
            // The baseline truncates, writes and closes a plain file, with no explicit sync.
            QFile f(dir.filePath(QStringLiteral("plain.bin")));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
                return 1;
            f.close();
            plain.push_back(seconds(t));
        }
    }

    std::printf("write set:    ours %.3f s, gsf createole %.3f s, ratio %.2fx (target <= 1.0)\n", oursWrite,
                gsfWrite, oursWrite / gsfWrite);
    std::printf("read papers:  ours %.3f s, gsf cat %.3f s, ratio %.3fx (target <= 1.0)\n", oursRead, gsfRead,
                oursRead / gsfRead);
    std::printf("replace one:  ours %.2f ms, plain file write %.2f ms (medians of %d), ratio %.2fx (target <= 5)\n",
                median(replace) * 1e3, median(plain) * 1e3, rounds, median(replace) / median(plain));
    // Shows how much space each format uses for the same papers.
    std::printf("file sizes:   ours %lld bytes, gsf %lld bytes\n", qlonglong(QFileInfo(ours).size()),
                qlonglong(QFileInfo(theirs).size()));
    return 0;
}
