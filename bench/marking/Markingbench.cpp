// markingbench [SHEETS] [fdatasync]: the mark-all run over SHEETS generated answer sheets
// (default 2 000) of 40 questions each, every sheet carrying a 1 MiB attached folder,
// against reading the same sheet files with `cat` in the same run. Prints both times, the
// sheets per second, the ratio, the parts of the time (reading, marking, writing, syncs,
// rows, and the parts of the store's commits: journals, overwriting in place, flushing,
// journal removal, temporaries and renames), and the floor: the same sheets rewritten
// whole in the same class batches without marking. With "fdatasync" the sheets overwritten
// in place are flushed file by file instead of by one file-system flush per class (syncfs).
#include "Classbatch.h"
#include "Connection.h"
#include "Djfile.h"
#include "Enumfile.h"
#include "Examdb.h"
#include "Fillin.h"
#include "Gbk.h"
#include "Markrun.h"
#include "Marksubjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

constexpr int kPerClass = 50;
constexpr int kSeatOffset = 112;
constexpr int kClassOffset = 136;

// One sheet of 10 choice, 15 fill-in and 15 operation questions with a 1 MiB file in its
// attached folder.
QByteArray makeSheet(const QString &work)
{
    PrepareFolder(work);
    QFile big(work + u"/work.bin"_s);
    big.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    big.write(block);
    big.close();
    TMarkSubjects paper(nullptr, work);
    for (int i = 0; i < 10; ++i) {
        const qint32 g = paper.NewGUID(qkChoice);
        paper.AddQuestion(qkChoice, g);
        paper.SetChoice(g, 2, "question", "a", "b", "c", "d", "B");
        static_cast<TChoice *>(paper.FindQuestion(g))->Reply = i % 2 ? "B" : "C";
    }
    for (int i = 0; i < 15; ++i) {
        const qint32 g = paper.NewGUID(qkFillIn);
        paper.AddQuestion(qkFillIn, g);
        QByteArray result, reply;
        SetAnswer(result, 1, QByteArray(QByteArray("Windows;") + ToGbk(u"视窗"_s)));
        SetAnswer(result, 2, "Word Excel");
        SetAnswer(reply, 1, " WINDOWS ");
        SetAnswer(reply, 2, "wordexcel");
        paper.SetFillIn(g, 4, "one " + BlankMarker(1, 8) + " two " + BlankMarker(2, 8), result);
        static_cast<TFillIn *>(paper.FindQuestion(g))->Reply = reply;
    }
    for (int i = 0; i < 15; ++i) {
        const qint32 g = paper.NewGUID(qkOperate);
        paper.AddQuestion(qkOperate, g);
        paper.SetOperate(g, 5, "make it", i % 2 ? otNewFile : otDelFile, "\\gone.txt", "\\work.bin", 0,
                         QByteArray(), nullptr);
    }
    paper.SetHeaderText(htGradeName, ToGbk(u"初一"_s));
    QByteArray image;
    paper.Save(image);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int sheets = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const bool syncfs = !(argc > 2 && QByteArray(argv[2]) == "fdatasync");
    TDJBatch::SetFlush(syncfs ? TDJBatch::TFlush::FileSystem : TDJBatch::TFlush::EachSheet);
    QTemporaryDir dir;
    qputenv("EXAM_ROOT", dir.path().toUtf8());
    TDbSettings settings;
    settings.database = dir.filePath(u"Exam.db"_s);
    QString error;
    auto conn = TDbConnection::Open(settings, &error);
    if (!conn) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    TExamDb db(conn->Database());
    TDJFile store;
    store.SetRoot(dir.filePath(u"store"_s));
    const QByteArray image = makeSheet(dir.filePath(u"work"_s));
    QList<TStudentRow> rows;
    QStringList files;
    int classId = 0;
    QString className;
    for (int i = 0; i < sheets; ++i) {
        if (i % kPerClass == 0) {
            className = u"%1班"_s.arg(i / kPerClass + 1);
            classId = *db.AddClass(u"一中"_s, u"初一"_s, className);
        }
        const int seat = i % kPerClass + 1;
        QByteArray sheet = image;
        qToLittleEndian<qint32>(seat, sheet.data() + kSeatOffset);
        const QByteArray cls = ToGbk(className);
        std::fill_n(sheet.data() + kClassOffset, 20, '\0');
        std::copy_n(cls.constData(), std::min<qsizetype>(cls.size(), 19), sheet.data() + kClassOffset);
        store.Save({u"一中"_s, u"初一"_s, className, seat}, sheet);
        files << store.SheetPath({u"一中"_s, u"初一"_s, className, seat});
        TStudentRow r;
        r.classId = classId;
        r.seat = seat;
        r.name = u"学生%1"_s.arg(i);
        r.state = 5;
        rows << r;
    }
    db.AddStudents(rows);

    // Baseline: cat reads every sheet (twice; the second, warm run is the one timed, as
    // the marking run also finds the files in the cache).
    auto runCat = [&] {
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        cat.start(u"cat"_s, files);
        cat.waitForFinished(-1);
        return t.nsecsElapsed() / 1e9;
    };
    runCat();
    const double catSecs = runCat();

    TMarkRun run(db, store, dir.filePath(u"tmp"_s));
    TMarkCounts total;
    QElapsedTimer t;
    t.start();
    run.MarkAll({}, total);
    const double markSecs = t.nsecsElapsed() / 1e9;
    const double markSyncSecs = TClassBatch::FlushNanosecs() / 1e9;
    std::printf("mark-all: %d sheets x 40 questions, 1 MiB attached folder each (%d marked, %d left)\n",
                total.Sheets, total.Marked, total.Left);
    std::printf("cat of the same files: %.3f s\n", catSecs);
    std::printf("mark-all:              %.3f s  (%.1f sheets/s), in syncs %.3f s, without them %.3f s\n",
                markSecs, total.Sheets / markSecs, markSyncSecs, markSecs - markSyncSecs);
    const TMarkParts &parts = TMarkRun::Parts();
    std::printf(
        "  parts: reading %.3f s, marking %.3f s, writing %.3f s, storing %.3f s (of it syncs %.3f s, "
        "rows %.3f s)\n",
        parts.Reading / 1e9, parts.Marking / 1e9, parts.Writing / 1e9, parts.Storing / 1e9, markSyncSecs,
        (parts.Storing - TClassBatch::FlushNanosecs()) / 1e9);
    const TDJBatch::TTimes commits = TDJBatch::Times();
    std::printf("  store's commits (%s): checking sheets %.3f s, journals %.3f s, overwriting in place %.3f "
                "s, flushing sheets %.3f s, "
                "removing journals %.3f s; temporaries flushed %.3f s, renamed %.3f s\n",
                syncfs ? "sheets flushed by one syncfs per class" : "sheets flushed by one fdatasync each",
                commits.Check / 1e9, commits.Journal / 1e9, commits.Overwrite / 1e9, commits.Flush / 1e9,
                commits.Remove / 1e9, commits.Temporaries / 1e9, commits.Rename / 1e9);
    std::printf("ratio mark-all / cat:  %.2f  (goal at most 2.5%s)\n", markSecs / catSecs,
                markSecs / catSecs <= 2.5 ? "" : ", MISSED");

    // The floor: the same bytes stored durably in the same class batches (one flush per
    // class), without loading, releasing or marking anything.
    QElapsedTimer f, sync, part;
    qint64 floorSyncNs = 0, floorReadNs = 0, floorWriteNs = 0;
    f.start();
    for (int first = 0; first < sheets; first += kPerClass) {
        TDJBatch batch(store);
        const QString cls = u"%1班"_s.arg(first / kPerClass + 1);
        for (int i = first; i < std::min(sheets, first + kPerClass); ++i) {
            const int seat = i % kPerClass + 1;
            const TSeatKey key{u"一中"_s, u"初一"_s, cls, seat};
            part.start();
            const QByteArray bytes = *store.Load(key);
            floorReadNs += part.nsecsElapsed();
            part.start();
            batch.Stage(key, bytes);
            floorWriteNs += part.nsecsElapsed();
        }
        sync.start();
        batch.Commit();
        floorSyncNs += sync.nsecsElapsed();
    }
    const double floorSecs = f.nsecsElapsed() / 1e9;
    std::printf("floor (the same bytes rewritten whole in the same batches, no marking): %.3f s = reading "
                "%.3f + writing %.3f + syncs %.3f s, "
                "ratio floor / cat: %.2f\n",
                floorSecs, floorReadNs / 1e9, floorWriteNs / 1e9, floorSyncNs / 1e9, floorSecs / catSecs);
    return total.Sheets == sheets ? 0 : 1;
}
