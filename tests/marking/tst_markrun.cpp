// Machine marking over every class: which sheets are marked, what goes back to the store
// and to the database, on every backend the tests have.
#include "Backends.h"
#include "Dbandstore.h"
#include "Djfile.h"
#include "Examdb.h"
#include "Fillin.h"
#include "Gbk.h"
#include "Markrun.h"
#include "Markstudent.h"
#include "Marksubjects.h"
#include "Testsheets.h"

#include <QTemporaryDir>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// A handed-in sheet: a choice (right or wrong), a fill-in, and an operation question
// that only the teacher can mark when `manual` is set.
QByteArray sheetBytes(int seat, const QString &grade, const QString &cls, bool rightChoice, bool manual)
{
    TMarkSubjects paper;
    test::AddChoice(paper, 2, "A", rightChoice ? "A" : "B");
    test::AddFillIn(paper, 3);
    test::AddOperate(paper, 10, "do", manual ? otManual : otNewFolder, "Sub");
    test::SetSheetHeader(paper, seat, grade, cls);
    QByteArray image;
    paper.Save(image);
    return image;
}

} // namespace

class TestMarkRun : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase() { testdb::DropPgDatabase(); }
    void markAll_data();
    void markAll();
};

void TestMarkRun::markAll_data()
{
    testdb::BackendRows();
}

void TestMarkRun::markAll()
{
    QFETCH(QString, backend);
    FRESH_DB(fresh, backend);
    testdb::TDbAndStore fx(fresh.db());
    QVERIFY(fx.ready);

    const QString school = u"一中"_s, grade = u"初一"_s, cls = u"1班"_s;
    const DbResult<int> id = fx.db.AddClass(school, grade, cls);
    QVERIFY(id);
    struct Pupil {
        int seat, state;
        bool stored, right, manual;
    };
    const Pupil pupils[] = {
        {1, 5, true, true, false},  // marked in full: state 7
        {2, 5, true, false, true},  // operation left for the teacher: state 8
        {3, 8, false, true, false}, // no sheet in the store
        {4, 3, true, true, false},  // not handed in: left alone
        {5, 5, true, true, false},  // the stored sheet belongs to another seat
    };
    for (const Pupil &p : pupils) {
        TStudentRow row;
        row.classId = *id;
        row.seat = p.seat;
        row.name = u"学生%1"_s.arg(p.seat);
        row.state = p.state;
        QVERIFY(fx.db.AddStudent(row));
        if (p.stored)
            QVERIFY(fx.store.Save({school, grade, cls, p.seat},
                                  sheetBytes(p.seat == 5 ? 6 : p.seat, grade, cls, p.right, p.manual)));
    }
    const QByteArray untouched = *fx.store.Load({school, grade, cls, 4});

    TMarkRun run(fx.db, fx.store, fx.dir.filePath(u"tmp"_s));
    run.SetMarker(u"王老师"_s);
    TMarkCounts total;
    int classes = 0;
    QVERIFY(run.MarkAll([&](const TClassRow &c, const TMarkCounts &) { classes += c.id == *id; }, total));
    QCOMPARE(classes, 1);
    QCOMPARE(total.Sheets, 2);
    QCOMPARE(total.Marked, 5); // 3 + 2
    QCOMPARE(total.Left, 1);
    QCOMPARE(total.Missing, 1);
    QCOMPARE(total.Unreadable, 1);
    QCOMPARE(total.Failed, 0);

    const auto s1 = fx.db.Student(*id, 1);
    QVERIFY(s1 && *s1);
    QCOMPARE((*s1)->state, 7);
    QCOMPARE((*s1)->choice, 2);
    QCOMPARE((*s1)->fillIn, 3);
    QCOMPARE((*s1)->operation, 0); // the folder "Sub" was never made
    QCOMPARE((*s1)->total, 5);
    const auto s2 = fx.db.Student(*id, 2);
    QCOMPARE((*s2)->state, 8);
    QCOMPARE((*s2)->total, 3);
    QCOMPARE((*fx.db.Student(*id, 3))->state, 8);
    QCOMPARE((*fx.db.Student(*id, 4))->state, 3);
    QCOMPARE((*fx.db.Student(*id, 5))->state, 5);
    QCOMPARE(*fx.store.Load({school, grade, cls, 4}), untouched);

    TMarkSubjects stored;
    QCOMPARE(stored.LoadSheet(fx.store, TSeatKey{school, grade, cls, 2}, QString()), TSheetLoad::Loaded);
    QCOMPARE(stored.TotalScore, 3);
    QCOMPARE(KindOfGUID(stored.FirstUnmarked()), int(qkOperate));
    QCOMPARE(stored.HeaderText(htMarker), ToGbk(u"王老师"_s));
    QVERIFY(
        QDir(fx.dir.filePath(u"tmp"_s)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot)); // folders removed

    // A second run finds nothing new to mark and leaves the rows as they are.
    TMarkCounts again;
    QVERIFY(run.MarkAll({}, again));
    QCOMPARE(again.Sheets, 1); // only the partly marked sheet is looked at again
    QCOMPARE(again.Marked, 0);
    QCOMPARE(again.Left, 1);
    QCOMPARE((*fx.db.Student(*id, 2))->total, 3);
}

QTEST_GUILESS_MAIN(TestMarkRun)
#include "tst_markrun.moc"
