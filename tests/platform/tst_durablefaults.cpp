// Every durable write path against a failing disk: for every n, the n-th write, flush or
// rename of the path fails with ENOSPC or EIO. After each failure every file is whole (as
// it was or as it was to become), no temporary file is left, the caller says it failed,
// and a second try stores everything.
#include "Backends.h"
#include "Backuping.h"
#include "Djbackup.h"
#include "Djfile.h"
#include "Durablefault.h"
#include "Files.h"
#include "Gbk.h"
#include "Messages.h"
#include "Papermuster.h"
#include "Pending.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

QByteArray pattern(char seed, qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(seed + i * 7 + i / 251);
    return b;
}

// What a path looks like now: 0 as before, 1 as it was to become, -1 anything else.
using TStateFn = std::function<int()>;

// One durable write path: sets up the old state, runs the write, tells each tracked
// file's state, and what else may lie in the folder.
struct TPath {
    std::function<void()> prepare;
    std::function<bool()> act;
    QList<TStateFn> files;
    std::function<void()> extraCheck; // after a failure (may be empty)
};

TStateFn fileState(const QString &path, const QByteArray &before, const QByteArray &after)
{
    // An empty `before` means the file did not exist.
    return [=] {
        QFile f(path);
        if (!f.exists())
            return before.isNull() ? 0 : -1;
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray now = f.readAll();
        if (!before.isNull() && now == before)
            return 0;
        return now == after ? 1 : -1;
    };
}

const QString kSchool = u"一中"_s, kGrade = u"初一"_s, kClass = u"1班"_s;

} // namespace

class tst_DurableFaults : public QObject
{
    Q_OBJECT
private slots:
    void everyStepFails_data();
    void everyStepFails();
    void faultFromEnvironment_data();
    void faultFromEnvironment();
};

void tst_DurableFaults::everyStepFails_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    for (const char *p : {"hand-in", "marking class batch", "paper save", "restore", "client pending sheet"}) {
        QTest::addRow("%s, full disk", p) << QString::fromLatin1(p) << ENOSPC;
        QTest::addRow("%s, I/O error", p) << QString::fromLatin1(p) << EIO;
    }
}

void tst_DurableFaults::everyStepFails()
{
    QFETCH(QString, path);
    QFETCH(int, error);

    for (int n = 1;; ++n) {
        QTemporaryDir dir;
        const QString root = dir.filePath(u"store"_s);
        TDJFile store;
        QVERIFY(store.SetRoot(root));
        std::unique_ptr<testdb::TFreshDb> fresh;
        std::unique_ptr<TExamDb> db;
        TCollectingPrompter sink;
        std::unique_ptr<TBackuping> restore;
        TPendingStore pending(dir.filePath(u"pending"_s));
        TPaperMuster muster;
        TPath p;
        const QString paperFile = dir.filePath(u"set/papers.TX"_s);
        const QByteArray oldPaper = pattern('a', 9000), newPaper = pattern('b', 70000), other = pattern('c', 3000);
        const QString backup = dir.filePath(u"backup.DJB"_s);
        const QByteArray oldSheet = pattern('o', 5000), newSheet = pattern('n', 200000);
        // The rows a restore writes: never a row for a sheet that is not stored.
        int classId = 0;

        if (path == u"hand-in") {
            p.prepare = [&] { QVERIFY(store.Save({kSchool, kGrade, kClass, 7}, oldSheet)); };
            p.act = [&] {
                const QByteArray head = newSheet.first(256);
                const bool ok = store.SaveParts({kSchool, kGrade, kClass, 7},
                                                {QByteArrayView(head), QByteArrayView(newSheet).sliced(256)});
                return ok;
            };
            p.extraCheck = [&] {
                // The teacher reads why: a full disk in words, else the system's text.
                const QString why = store.LastError();
                if (error == ENOSPC)
                    QCOMPARE(why, u"磁盘已满"_s);
                else
                    QVERIFY2(!why.isEmpty() && why != u"磁盘已满"_s, qPrintable(why));
            };
            p.files << fileState(store.SheetPath({kSchool, kGrade, kClass, 7}), oldSheet, newSheet);
        } else if (path == u"marking class batch") {
            p.prepare = [&] {
                for (int seat = 1; seat <= 3; ++seat)
                    QVERIFY(store.Save({kSchool, kGrade, kClass, seat}, QByteArray(oldSheet + char(seat))));
            };
            p.act = [&] {
                TDJBatch batch(store);
                for (int seat = 1; seat <= 3; ++seat) {
                    if (!batch.Stage({kSchool, kGrade, kClass, seat}, QByteArray(newSheet + char(seat))))
                        return false;
                }
                return batch.Commit();
            };
            for (int seat = 1; seat <= 3; ++seat)
                p.files << fileState(store.SheetPath({kSchool, kGrade, kClass, seat}),
                                     QByteArray(oldSheet + char(seat)), QByteArray(newSheet + char(seat)));
        } else if (path == u"paper save") {
            p.prepare = [&] {
                QVERIFY(QDir().mkpath(QFileInfo(paperFile).path()));
                TPaperMuster m;
                QVERIFY(m.CreateFile(paperFile));
                QVERIFY(m.CreateGrade("G1"));
                QVERIFY(m.SelectGrade("G1"));
                QVERIFY(m.CreatePaper("A"));
                QVERIFY(m.WritePaper(oldPaper.constData(), oldPaper.size()));
                QVERIFY(m.CreatePaper("B"));
                QVERIFY(m.WritePaper(other.constData(), other.size()));
                m.CloseFile();
                QVERIFY(muster.OpenFile(paperFile, true));
                QVERIFY(muster.SelectGrade("G1"));
                QVERIFY(muster.SelectPaper("A"));
            };
            p.act = [&] { return muster.WritePaper(newPaper.constData(), newPaper.size()); };
            // The set as it lies on the disk: the writer lets go of it (the file is opened
            // share-exclusive) and opens it again for the next save.
            auto paper = [&](const char *name) {
                muster.CloseFile();
                QByteArray bytes;
                {
                    // The stream as stored (these bytes carry no paper header).
                    TPaperMuster m;
                    auto g = m.OpenFile(paperFile, false) ? m.OpenGrade("G1") : nullptr;
                    auto stream = g ? g->OpenStream(QString::fromLatin1(name)) : nullptr;
                    bytes = stream ? stream->ReadAll() : QByteArray("<unreadable>");
                }
                if (!muster.OpenFile(paperFile, true) || !muster.SelectGrade("G1") || !muster.SelectPaper("A"))
                    bytes = "<cannot open again>";
                return bytes;
            };
            p.files << [=] {
                const QByteArray a = paper("A");
                return a == oldPaper ? 0 : a == newPaper ? 1 : -1;
            };
            p.files << [=] { return paper("B") == other ? 1 : -1; }; // the other paper never changes
        } else if (path == u"restore") {
            fresh = std::make_unique<testdb::TFreshDb>(u"sqlite"_s);
            QVERIFY2(fresh->ok(), qPrintable(fresh->error()));
            db = std::make_unique<TExamDb>(fresh->db());
            p.prepare = [&] {
                const auto id = db->AddClass(kSchool, kGrade, kClass);
                QVERIFY(id);
                classId = *id;
                TDJBackup file;
                QVERIFY(file.Create(backup));
                QVERIFY(file.OpenStudents());
                for (int seat = 1; seat <= 2; ++seat) {
                    QVERIFY(db->AddStudent(testdb::StudentRow(classId, seat, u"学生"_s, u"T%1"_s.arg(seat), 5)));
                    QVERIFY(store.Save({kSchool, kGrade, kClass, seat}, QByteArray(oldSheet + char(seat))));
                    TDJStudent rec{ToGbk(kSchool), ToGbk(kGrade), ToGbk(kClass), seat, ToGbk(u"学生"_s),
                                   "T" + QByteArray::number(seat), 7, 40 + seat, 10, 10, 10, 10 + seat};
                    QVERIFY(file.WriteStudent(rec));
                    QVERIFY(file.WriteSheet(rec.school, rec.grade, rec.className, seat, QByteArray(newSheet + char(seat))));
                }
                file.Close();
                restore = std::make_unique<TBackuping>(*db, store.Root(), &sink);
                restore->SetStore(&store);
            };
            p.act = [&] { return restore->Restore(backup); };
            for (int seat = 1; seat <= 2; ++seat)
                p.files << fileState(store.SheetPath({kSchool, kGrade, kClass, seat}),
                                     QByteArray(oldSheet + char(seat)), QByteArray(newSheet + char(seat)));
            p.extraCheck = [&] {
                // A row tells the marks of a restored sheet only once that sheet is stored.
                for (int seat = 1; seat <= 2; ++seat) {
                    const auto row = db->Student(classId, seat);
                    QVERIFY(row && *row);
                    const bool sheetRestored = store.Load({kSchool, kGrade, kClass, seat}) ==
                                               std::optional(QByteArray(newSheet + char(seat)));
                    if (!sheetRestored)
                        QCOMPARE((*row)->state, 5);
                }
            };
        } else {
            p.prepare = [] {};
            p.act = [&] { return pending.Write({newSheet, u"10.0.0.1"_s, QDateTime::currentDateTimeUtc()}); };
            p.files << fileState(pending.SheetPath(), QByteArray(), newSheet);
        }

        p.prepare();
        if (QTest::currentTestFailed())
            return;
        const QStringList before = test::FilesBelow(dir.path());
        SetDurableFaultForTest(n, error);
        bool ok = false;
        try {
            ok = p.act();
        } catch (const std::exception &e) {
            SetDurableFaultForTest(0, 0);
            QFAIL(qPrintable(u"step %1 failing: the write threw \"%2\" instead of failing"_s.arg(n).arg(
                QString::fromUtf8(e.what()))));
        }
        const bool hit = DurableFaultHitForTest();
        SetDurableFaultForTest(0, 0);
        if (QTest::currentTestFailed())
            return;
        if (!hit) {
            // n is past the last step: the path ran whole.
            QVERIFY2(ok, qPrintable(u"step %1 was not reached, yet the write failed"_s.arg(n)));
            QVERIFY2(n > 2, "the path took fewer than two durable steps");
            for (const TStateFn &state : std::as_const(p.files))
                QCOMPARE(state(), 1);
            return;
        }
        const QString where = u"step %1 failing"_s.arg(n);
        QVERIFY2(!ok, qPrintable(where + u": the caller was told it worked"_s));
        for (const TStateFn &state : std::as_const(p.files))
            QVERIFY2(state() >= 0, qPrintable(where + u": a file is neither old nor new"_s));
        // Nothing but the files that were there and the files being written.
        const QStringList after = test::FilesBelow(dir.path());
        for (const QString &f : after)
            QVERIFY2(before.contains(f) || f == u"pending/pending.ini"_s || f == u"pending/pending.DJF"_s,
                     qPrintable(where + u": left behind "_s + f));
        if (p.extraCheck) {
            p.extraCheck();
            if (QTest::currentTestFailed())
                return;
        }
        // The second try stores everything.
        QVERIFY2(p.act(), qPrintable(where + u": the second try failed"_s));
        for (const TStateFn &state : std::as_const(p.files))
            QVERIFY2(state() == 1, qPrintable(where + u": the second try did not store everything"_s));
        QCOMPARE(test::FilesBelow(dir.path()).size() - before.size(),
                 qsizetype(path == u"client pending sheet" ? 2 : 0));
    }
}

void tst_DurableFaults::faultFromEnvironment_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("saved");
    QTest::newRow("first step, full disk") << u"1:ENOSPC"_s << false;
    QTest::newRow("fourth step, I/O error") << u"4:EIO"_s << false;
    QTest::newRow("a step past the save") << u"100000:EIO"_s << true;
    QTest::newRow("not a fault") << u"x:ENOSPC"_s << true;
}

// A program of the test build reads the fault from its environment: examtool adding a
// paper to a set fails as the disk would make it fail, and the set keeps its paper.
void tst_DurableFaults::faultFromEnvironment()
{
    QFETCH(QString, fault);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString tool = qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/examtool"_s;
    const QString set = dir.filePath(u"set.TX"_s);
    const QByteArray first = pattern('a', 5000), second = pattern('b', 80000);
    for (const auto &[name, bytes] : {std::pair{u"a.bin"_s, first}, std::pair{u"b.bin"_s, second}}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    auto run = [&](const QStringList &args, const QString &plan = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"EXAM_DURABLE_FAULT"_s);
        if (!plan.isEmpty())
            env.insert(u"EXAM_DURABLE_FAULT"_s, plan);
        p.setProcessEnvironment(env);
        p.start(tool, args);
        if (!p.waitForFinished(60000))
            return std::pair{-1, QByteArray()};
        return std::pair{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, p.readAllStandardOutput()};
    };
    QCOMPARE(run({u"paperset"_s, u"new"_s, set}).first, 0);
    QCOMPARE(run({u"paperset"_s, u"add"_s, set, u"G1"_s, u"A"_s, dir.filePath(u"a.bin"_s)}).first, 0);
    const int code = run({u"paperset"_s, u"add"_s, set, u"G1"_s, u"B"_s, dir.filePath(u"b.bin"_s)}, fault).first;
    QCOMPARE(code == 0, saved);
    QCOMPARE(run({u"paperset"_s, u"cat"_s, set, u"G1"_s, u"A"_s}).second, first);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3); // no temporary beside the set
    if (!saved) // the second try
        QCOMPARE(run({u"paperset"_s, u"add"_s, set, u"G1"_s, u"B"_s, dir.filePath(u"b.bin"_s)}).first, 0);
    QCOMPARE(run({u"paperset"_s, u"cat"_s, set, u"G1"_s, u"B"_s}).second, second);
}

QTEST_GUILESS_MAIN(tst_DurableFaults)
#include "tst_durablefaults.moc"
