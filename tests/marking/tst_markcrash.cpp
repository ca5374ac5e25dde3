// A marking run killed while it stores a class: the run is a child process (this test
// binary started with "--mark") whose class batch ends the process at one step of its
// commit. Whatever the step, every sheet is its old or its new self, no row tells more
// than its stored sheet holds, and the next run completes the rows of the sheets the
// killed run had already stored. Sheets without attached files are rewritten whole;
// sheets with them are overwritten in place under the class folder's journal, which the
// next reader rolls back.
#include "Classbatch.h"
#include "Connection.h"
#include "Djfile.h"
#include "Enumfile.h"
#include "Examdb.h"
#include "Markrun.h"
#include "Markstudent.h"
#include "Marksubjects.h"
#include "Testsheets.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <unistd.h>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

const QString kSchool = u"一中"_s, kGrade = u"初一"_s, kClass = u"1班"_s;
constexpr int kSeats = 4;
constexpr int kCutExit = 42;

std::unique_ptr<TDbConnection> openDb(const QString &file)
{
    TDbSettings settings;
    settings.database = file;
    return TDbConnection::Open(settings);
}

// The child: marks every class with the commit cut at `point` after `renames` renames.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto conn = openDb(args.at(2));
    if (!conn)
        return 2;
    TExamDb db(conn->Database());
    TDJFile store;
    store.SetRoot(args.at(3));
    TClassBatch::SetCutForTest(TClassBatch::TCut(args.at(4).toInt()), args.at(5).toInt(),
                               [] { ::_exit(kCutExit); });
    TMarkRun run(db, store, args.at(6));
    TMarkCounts counts;
    return run.MarkAll({}, counts) ? 0 : 1;
}

} // namespace

class TestMarkCrash : public QObject
{
    Q_OBJECT
private slots:
    void cutRun_data();
    void cutRun();
};

void TestMarkCrash::cutRun_data()
{
    QTest::addColumn<bool>("area"); // sheets with attached files: overwritten in place
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("renames");
    QTest::addColumn<int>("stored"); // sheets new when the next reader looks
    QTest::addColumn<bool>("rows");  // rows written when the process ends
    using C = TClassBatch::TCut;
    QTest::newRow("temporaries written, none flushed") << false << int(C::Written) << 0 << 0 << false;
    QTest::newRow("temporaries flushed, none renamed") << false << int(C::Renamed) << 0 << 0 << false;
    QTest::newRow("after one rename") << false << int(C::Renamed) << 1 << 1 << false;
    QTest::newRow("after three renames") << false << int(C::Renamed) << 3 << 3 << false;
    QTest::newRow("sheets stored, rows not committed") << false << int(C::BeforeRows) << 0 << kSeats << false;
    QTest::newRow("not cut") << false << int(C::None) << 0 << kSeats << true;
    // In place, the journal's removal stores the whole class: before it, all roll back.
    QTest::newRow("in place: staged, nothing written") << true << int(C::Written) << 0 << 0 << false;
    QTest::newRow("in place: journal written, none overwritten")
        << true << int(C::Renamed) << 0 << 0 << false;
    QTest::newRow("in place: one overwritten") << true << int(C::Renamed) << 1 << 0 << false;
    QTest::newRow("in place: three overwritten") << true << int(C::Renamed) << 3 << 0 << false;
    QTest::newRow("in place: all overwritten, not flushed")
        << true << int(C::Renamed) << kSeats << 0 << false;
    QTest::newRow("in place: sheets stored, rows not committed")
        << true << int(C::BeforeRows) << 0 << kSeats << false;
    QTest::newRow("in place: not cut") << true << int(C::None) << 0 << kSeats << true;
}

void TestMarkCrash::cutRun()
{
    QFETCH(bool, area);
    QFETCH(int, point);
    QFETCH(int, renames);
    QFETCH(int, stored);
    QFETCH(bool, rows);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dbFile = dir.filePath(u"Exam.db"_s), root = dir.filePath(u"store"_s);
    auto conn = openDb(dbFile);
    QVERIFY(conn);
    TExamDb db(conn->Database());
    TDJFile store;
    QVERIFY(store.SetRoot(root));
    const int id = *db.AddClass(kSchool, kGrade, kClass);
    QList<QByteArray> olds;
    for (int seat = 1; seat <= kSeats; ++seat) {
        TStudentRow r;
        r.classId = id;
        r.seat = seat;
        r.name = u"学生%1"_s.arg(seat);
        r.state = ssHandedIn;
        QVERIFY(db.AddStudent(r));
        std::unique_ptr<TMarkSubjects> paper(test::BuildMarkingSheet(seat, kGrade, kClass, false));
        if (area) {
            const QString files = dir.filePath(u"files%1"_s.arg(seat));
            QVERIFY(PrepareFolder(files));
            QFile work(files + u"/work.txt"_s);
            QVERIFY(work.open(QIODevice::WriteOnly));
            work.write(QByteArray(5000 + seat, char('a' + seat)));
            work.close();
            paper->StudentDir = files;
        }
        olds << test::SheetImage(*paper);
        QVERIFY(store.Save({kSchool, kGrade, kClass, seat}, olds.last()));
    }

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {u"--mark"_s, dbFile, root, QString::number(point),
                                                          QString::number(renames), dir.filePath(u"tmp"_s)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), point == int(TClassBatch::TCut::None) ? 0 : kCutExit);

    // Each sheet old or new, never damaged; no row ahead of its sheet.
    int replaced = 0;
    for (int seat = 1; seat <= kSeats; ++seat) {
        const auto bytes = store.Load({kSchool, kGrade, kClass, seat});
        QVERIFY(bytes);
        TMarkSubjects sheet;
        QCOMPARE(sheet.LoadSheet(store, TSeatKey{kSchool, kGrade, kClass, seat}, QString()),
                 TSheetLoad::Loaded);
        const bool isNew = sheet.FirstUnmarked() == 0;
        QVERIFY(isNew || *bytes == olds.at(seat - 1));
        replaced += isNew ? 1 : 0;
        const int state = (*db.Student(id, seat))->state;
        QCOMPARE(state, rows ? int(ssMarked) : int(ssHandedIn));
        QVERIFY(state != ssMarked || isNew);
    }
    QCOMPARE(replaced, stored);
    if (area) // the attached files kept their place: every sheet has its old length
        for (int seat = 1; seat <= kSeats; ++seat)
            QCOMPARE(*store.GetSize({kSchool, kGrade, kClass, seat}), olds.at(seat - 1).size());

    // The next run (a new program run: its own store) marks what is left and writes the
    // rows of the sheets stored before.
    TDJFile next;
    QVERIFY(next.SetRoot(root));
    TMarkRun run(db, next, dir.filePath(u"tmp"_s));
    TMarkCounts counts;
    QVERIFY(run.MarkAll({}, counts));
    QCOMPARE(counts.Sheets, rows ? 0 : kSeats);
    QCOMPARE(counts.Marked, rows ? 0 : 2 * (kSeats - stored));
    for (int seat = 1; seat <= kSeats; ++seat) {
        const auto row = *db.Student(id, seat);
        QCOMPARE(row->state, int(ssMarked));
        QCOMPARE(row->total, 6);
        TMarkSubjects sheet;
        QCOMPARE(sheet.LoadSheet(store, TSeatKey{kSchool, kGrade, kClass, seat}, QString()),
                 TSheetLoad::Loaded);
        QCOMPARE(sheet.FirstUnmarked(), 0);
    }
    // Nothing the killed run wrote is left beside the sheets.
    const QDir folder(QFileInfo(store.SheetPath({kSchool, kGrade, kClass, 1})).absolutePath());
    QCOMPARE(folder.entryList(QDir::Files).size(), kSeats);
}

int main(int argc, char **argv)
{
    if (argc == 7 && std::strcmp(argv[1], "--mark") == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestMarkCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_markcrash.moc"
