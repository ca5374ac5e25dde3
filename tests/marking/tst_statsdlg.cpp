// The statistics window offscreen: the groups it offers, the summary at the pass mark, the
// charts' bars, the per-question table, and the charts saved as PNG.
#include "Backends.h"
#include "Dbandstore.h"
#include "Djfile.h"
#include "Markstudent.h"
#include "Statistics.h"
#include "Testsheets.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Reads the first bar set of a chart that holds exactly one series; otherwise returns an empty
// list. The cast assumes that series is a bar series, and value(0) gives null when there is no
// set, which ends the loop at once.
QList<qreal> barValues(QChartView *view)
{
    QList<qreal> values;
    const QList<QAbstractSeries *> series = view->chart()->series();
    if (series.size() != 1)
        return values;
    const QBarSet *set = static_cast<QBarSeries *>(series.first())->barSets().value(0);
    for (int i = 0; set && i < set->count(); ++i)
        values << set->at(i);
    return values;
}

} // namespace

class TestStatsDlg : public QObject
{
    Q_OBJECT
private slots:
    void window();
};

void TestStatsDlg::window()
{
    FRESH_DB(fresh, u"sqlite"_s);
    testdb::TDbAndStore fx(fresh.db());
    QVERIFY(fx.ready);

    // 初一 1班: five marked pupils (totals 95 88 72 59 45), one absent; each sheet a choice
    // whose answer is "A" (right for the first three) and a fill-in everyone got right.
    struct TRow {
        QString name;
        int total;
        QByteArray reply;
    };
    // A null reply marks the absent pupil, while 陈静's empty "" is a sat pupil who left the choice
    // blank.
    const TRow rows[] = {{u"王芳"_s, 95, "A"}, {u"李明"_s, 88, "A"}, {u"张伟"_s, 72, "A"},
                         {u"刘洋"_s, 59, "B"}, {u"陈静"_s, 45, ""},  {u"杨磊"_s, 0, QByteArray()}};
    const DbResult<int> id = fx.db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    QVERIFY(id);
    int seat = 0;
    for (const TRow &r : rows) {
        ++seat;
        const bool absent = r.reply.isNull();
        // State 0 leaves 杨磊 out of the counted pupils; the summary reports him as 未计.
        TStudentRow row = testdb::StudentRow(*id, seat, r.name, QString(), absent ? 0 : ssMarked);
        row.total = r.total;
        QVERIFY(fx.db.AddStudent(row));
        if (absent)
            continue;
        TMarkSubjects sheet;
        sheet.AddQuestion(qkChoice, GroupGUID(qkChoice) | 1);
        sheet.SetChoice(GroupGUID(qkChoice) | 1, 2, "?", "1", "2", "3", "4", "A");
        static_cast<TChoice *>(sheet.FindQuestion(GroupGUID(qkChoice) | 1))->Reply = r.reply;
        sheet.AddQuestion(qkFillIn, GroupGUID(qkFillIn) | 2);
        QByteArray result, reply;
        SetAnswer(result, 1, "Word");
        // "word" against "Word" is still marked right: the table shows blank 1 at 100%.
        SetAnswer(reply, 1, "word");
        sheet.SetFillIn(GroupGUID(qkFillIn) | 2, 4, "x " + BlankMarker(1, 4), result);
        static_cast<TFillIn *>(sheet.FindQuestion(GroupGUID(qkFillIn) | 2))->Reply = reply;
        QVERIFY(sheet.MarkSubject(GroupGUID(qkChoice) | 1, QString()));
        QVERIFY(sheet.MarkSubject(GroupGUID(qkFillIn) | 2, QString()));
        sheet.SetSeat(seat);
        QVERIFY(sheet.SaveSheet(fx.store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, seat}));
    }

    // The window reads pupils from the database and sheets from the store.
    TStatsDlg dlg(fx.db, &fx.store);
    QCOMPARE(dlg.windowTitle(), u"成绩统计"_s);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const auto *groups = dlg.findChild<QComboBox *>(u"GroupComboBox"_s);
    const auto *summary = dlg.findChild<QLabel *>(u"Summary"_s);
    auto *totals = dlg.findChild<QChartView *>(u"TotalsChart"_s);
    auto *questions = dlg.findChild<QChartView *>(u"QuestionChart"_s);
    const auto *table = dlg.findChild<QTableWidget *>(u"QuestionTable"_s);
    // One class yields its own group plus a grade-wide group.
    QCOMPARE(groups->count(), 2);
    QCOMPARE(groups->itemText(0), u"一中 初一 1班"_s);
    QCOMPARE(groups->itemText(1), u"一中 初一（全年级）"_s);

    // Mean 359/5 = 71.8, median 72; at 60 three pass, at 50 four.
    QVERIFY2(summary->text().contains(
                 u"人数 5    平均分 71.8    中位数 72    最高分 95    最低分 45    及格 3 人 (60.0%)"_s),
             qPrintable(summary->text()));
    QVERIFY(summary->text().contains(u"未计 1 人"_s));
    // The summary is read right after setValue without processing further events, so the pass-mark
    // change must update it during the call. At 50, 59 passes too: 4 of 5 is 80%.
    dlg.findChild<QSpinBox *>(u"PassMark"_s)->setValue(50);
    QVERIFY2(summary->text().contains(u"及格 4 人 (80.0%)"_s), qPrintable(summary->text()));

    // Totals per 10 points: 45, 59, 72, 88, 95 in bands 4, 5, 7, 8, 9.
    QCOMPARE(barValues(totals), (QList<qreal>{0, 0, 0, 0, 1, 1, 0, 1, 1, 1}));
    // Choice right 3 of 5, fill-in 5 of 5.
    QCOMPARE(barValues(questions), (QList<qreal>{60, 100}));
    QCOMPARE(table->rowCount(), 2);
    // Column 4 is the right rate, and column 5 gives the answer followed by reply counts, where
    // the empty reply shows as 未答.
    QCOMPARE(table->item(0, 0)->text(), u"选择题1"_s);
    QCOMPARE(table->item(0, 4)->text(), u"60.0%"_s);
    QCOMPARE(table->item(0, 5)->text(), u"答案 A；未答: 1，A: 3，B: 1"_s);
    QCOMPARE(table->item(1, 5)->text(), u"空1: 100.0%"_s);

    const QString png = fx.dir.filePath(u"统计.png"_s);
    QVERIFY(dlg.SaveChartsPng(png));
    QImage saved(png);
    QVERIFY(!saved.isNull());
    // The saved image stacks the two charts vertically: width of the wider, height of both
    // together.
    QCOMPARE(saved.width(), std::max(totals->width(), questions->width()));
    QCOMPARE(saved.height(), totals->height() + questions->height());
    // A path inside a directory that does not exist makes saving fail and return false.
    QVERIFY(!dlg.SaveChartsPng(fx.dir.filePath(u"missing/统计.png"_s)));
    // Where the test runner asks for it, a picture of the window to look at.
    const QString shots = qEnvironmentVariable("EXAM_SCREENSHOTS");
    if (!shots.isEmpty())
        QVERIFY(dlg.grab().save(shots + u"/statsdlg.png"_s));
}

QTEST_MAIN(TestStatsDlg)
#include "tst_statsdlg.moc"
