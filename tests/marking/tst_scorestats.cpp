// Score statistics of a class and a grade: totals, per-question figures from marked sheets,
// and the gathering over the database and the sheet store.
#include "Backends.h"
#include "Dbandstore.h"
#include "Djfile.h"
#include "Fillin.h"
#include "Gbk.h"
#include "Markstudent.h"
#include "Marksubjects.h"
#include "Scorestats.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Each question kind gets its own GUID group with a distinct low index; every sheet from sheetOf
// reuses these four GUIDs, so the statistics can line up the same question across pupils.
const qint32 kChoiceGuid = GroupGUID(qkChoice) | 1;
const qint32 kFillInGuid = GroupGUID(qkFillIn) | 2;
const qint32 kTypingGuid = GroupGUID(qkTyping) | 3;
const qint32 kOperateGuid = GroupGUID(qkOperate) | 4;

// One pupil's replies and typing figures. Blank replies are GBK bytes, and the typing fields are
// copied onto the sheet as given rather than worked out by marking.
struct TPupilSheet {
    QByteArray choice;         // the reply to a choice whose answer is "B"
    QByteArray blank1, blank2; // replies to "CPU" and "内存;存储器"
    int rightChars, totalChars, usedSecs, typingScore;
    int operateScore; // -1: left unmarked
};

// The same paper for everyone (the questions share their GUIDs), replied and marked as
// `p` gives: choice 2 points, a fill-in of two blanks 4 points, typing 30, operation 10.
std::unique_ptr<TMarkSubjects> sheetOf(const TPupilSheet &p)
{
    auto s = std::make_unique<TMarkSubjects>();
    s->AddQuestion(qkChoice, kChoiceGuid);
    s->SetChoice(kChoiceGuid, 2, "?", "1", "2", "3", "4", "B");
    // The cast holds because the GUID was just added as a choice. The same pattern below relies on
    // each GUID's kind.
    auto &c = static_cast<TChoice &>(*s->FindQuestion(kChoiceGuid));
    c.Reply = p.choice;
    // The choice is marked against the answer "B" set above, so only a reply of "B" earns its 2
    // points.
    s->MarkChoice(c);

    s->AddQuestion(qkFillIn, kFillInGuid);
    // `result` holds the accepted answers and `reply` the pupil's, each placed by blank number.
    QByteArray result, reply;
    SetAnswer(result, 1, "CPU");
    // The second blank's answer lists alternatives: `questions` counts both "存储器" and "内存" as
    // right for blank 2.
    SetAnswer(result, 2, ToGbk(u"内存;存储器"_s));
    SetAnswer(reply, 1, p.blank1);
    SetAnswer(reply, 2, p.blank2);
    s->SetFillIn(kFillInGuid, 4, "a " + BlankMarker(1, 4) + " b " + BlankMarker(2, 6), result);
    auto &f = static_cast<TFillIn &>(*s->FindQuestion(kFillInGuid));
    f.Reply = reply;
    // By the hand figures in `questions`, each blank carries 2 of the 4 points: one blank right
    // gives 2.
    s->MarkFillIn(f);

    s->AddQuestion(qkTyping, kTypingGuid);
    s->SetTyping(kTypingGuid, 30, "abc", 1, 600, 200, 0.5f);
    auto &t = static_cast<TTypped &>(*s->FindQuestion(kTypingGuid));
    t.RightChars = p.rightChars;
    t.TotalChars = p.totalChars;
    t.UsedSecs = p.usedSecs;
    // The typing score is set directly, so a test controls which pupil has full points (30).
    t.Score = p.typingScore;
    t.State = msByMachine;

    s->AddQuestion(qkOperate, kOperateGuid);
    s->SetOperate(kOperateGuid, 10, "do", otManual, QByteArray(), "Sub", 0, QByteArray(), nullptr);
    // A negative `operateScore` leaves the operation unscored and unmarked, so its Marked count
    // can fall below its Sheets count.
    if (p.operateScore >= 0) {
        s->FindQuestion(kOperateGuid)->Score = p.operateScore;
        s->FindQuestion(kOperateGuid)->State = msByTeacher;
    }
    return s;
}

// Linear search by GUID; returns null when the question is absent. The pointer points into `list`,
// which must outlive it.
const TQuestionStat *statOf(const QList<TQuestionStat> &list, qint32 guid)
{
    for (const TQuestionStat &s : list)
        if (s.Guid == guid)
            return &s;
    return nullptr;
}

} // namespace

class TestScoreStats : public QObject
{
    Q_OBJECT
private slots:
    // Runs once after the last test function.
    void cleanupTestCase() { testdb::DropPgDatabase(); }
    void totals_data();
    void totals();
    void questions();
    void gather_data();
    void gather();
};

// States 7 and 8 are counted, while 9, 0 and 5 are not. Pass means total >= pass mark: at 61 the
// 60 drops out and 7 passes become 6; in "all equal" 80 passes at 80. Bands are total/10 from band
// 0 up to the highest total's band, so 100 gets band 10 and the list has 11 entries.
void TestScoreStats::totals_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QList<int>>("totals");
    QTest::addColumn<int>("passMark");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("notCounted");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("median");
    QTest::addColumn<int>("highest");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("passed");
    QTest::addColumn<QList<int>>("bands"); // pupils per 10 points

    // 王芳 88, 李明 72, 张伟 95, 刘洋 60, 陈静 45, 杨磊 59, 赵敏 100, 黄丽 72, 周杰 81 (partly
    // marked: counted), 吴刚 no sheet (9), 孙琳 absent (0): sum 672 of 9, sorted
    // 45 59 60 72 72 81 88 95 100.
    const QList<int> states{7, 7, 7, 7, 7, 7, 7, 7, 8, 9, 0};
    // Mean 672/9 ≈ 74.67, and the fifth of the nine sorted totals is 72.
    const QList<int> totals{88, 72, 95, 60, 45, 59, 100, 72, 81, 0, 0};
    QTest::newRow("class of eleven, two not counted")
        << states << totals << 60 << 9 << 2 << 672.0 / 9 << 72.0 << 100 << 45 << 7
        << QList<int>{0, 0, 0, 0, 1, 1, 1, 2, 2, 1, 1};
    QTest::newRow("pass mark just above a total") << states << totals << 61 << 9 << 2 << 672.0 / 9 << 72.0
                                                  << 100 << 45 << 6 << QList<int>{0, 0, 0, 0, 1, 1, 1, 2, 2, 1, 1};
    // Sorted 10 20 30 40: median (20+30)/2 = 25, with 30 and 40 passing at 30. Band 0 stays in the
    // list although empty.
    QTest::newRow("even count: median between the middle two")
        << QList<int>{7, 7, 7, 7} << QList<int>{40, 10, 30, 20} << 30 << 4 << 0 << 25.0 << 25.0 << 40 << 10 << 2
        << QList<int>{0, 1, 1, 1, 1};
    QTest::newRow("all equal") << QList<int>{7, 7, 7} << QList<int>{80, 80, 80} << 80 << 3 << 0 << 80.0 << 80.0
                               << 80 << 80 << 3 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 3};
    // A single band 0 holding both pupils.
    QTest::newRow("zero totals pass a zero mark") << QList<int>{7, 7} << QList<int>{0, 0} << 0 << 2 << 0 << 0.0
                                                  << 0.0 << 0 << 0 << 2 << QList<int>{2};
    QTest::newRow("empty class") << QList<int>{} << QList<int>{} << 60 << 0 << 0 << 0.0 << 0.0 << 0 << 0 << 0
                                 << QList<int>{};
    // The state-5 pupil's 50 is ignored, and the histogram stays empty when nobody is counted.
    QTest::newRow("nobody marked") << QList<int>{0, 5, 9} << QList<int>{0, 50, 0} << 60 << 0 << 3 << 0.0 << 0.0
                                   << 0 << 0 << 0 << QList<int>{};
}

void TestScoreStats::totals()
{
    QFETCH(QList<int>, states);
    QFETCH(QList<int>, totals);
    QFETCH(int, passMark);
    TScoreStats stats;
    for (qsizetype i = 0; i < states.size(); ++i) {
        // Every pupil sits in class 1 with seat i+1, so only state and total vary.
        TStudentRow row = testdb::StudentRow(1, int(i + 1), u"学生"_s, QString(), states[i]);
        row.total = totals[i];
        stats.AddPupil(row);
    }
    const TTotalsSummary t = stats.Totals(passMark);
    QTEST(t.Count, "count");
    QTEST(t.NotCounted, "notCounted");
    QTEST(t.Mean, "mean");
    QTEST(t.Median, "median");
    QTEST(t.Highest, "highest");
    QTEST(t.Lowest, "lowest");
    QTEST(t.Passed, "passed");
    // PassRate is checked against Passed/Count, and as 0 when nobody is counted, so no division by
    // zero.
    QCOMPARE(t.PassRate, t.Count ? double(t.Passed) / t.Count : 0.0);
    QTEST(stats.Histogram(10), "bands");
}

void TestScoreStats::questions()
{
    // Four pupils, figures worked out by hand below.
    const TPupilSheet pupils[] = {
        {"B", "cpu", ToGbk(u"存储器"_s), 180, 200, 600, 27, 10}, // 王芳: all right but typing
        {"A", "CPU", ToGbk(u"硬盘"_s), 100, 100, 300, 30, 5},    // 李明
        {"", "", ToGbk(u"内存"_s), 0, 0, 0, 0, -1},              // 张伟: typing never begun, operation unmarked
        {"B", " C P U ", ToGbk(u"内存"_s), 150, 300, 600, 15, 10}, // 刘洋
    };
    TScoreStats stats;
    // Each temporary sheet lives only until the end of its statement.
    for (const TPupilSheet &p : pupils)
        stats.AddSheet(*sheetOf(p));
    QCOMPARE(stats.SheetCount(), 4);
    const QList<TQuestionStat> q = stats.Questions();
    // Four sheets with the same four GUIDs merge into four question entries, not sixteen.
    QCOMPARE(q.size(), 4);
    // Display order: choice, fill-in, typing, operation.
    QCOMPARE(q[0].Kind, int(qkChoice));
    QCOMPARE(q[1].Kind, int(qkFillIn));
    QCOMPARE(q[2].Kind, int(qkTyping));
    QCOMPARE(q[3].Kind, int(qkOperate));

    // Replies B, A, "", B give 2 right of 4. The empty reply is kept as its own key.
    const TQuestionStat *c = statOf(q, kChoiceGuid);
    QCOMPARE(c->Sheets, 4);
    QCOMPARE(c->Right, 2);
    QCOMPARE(c->RightRate(), 0.5);
    QCOMPARE(c->Answer, QByteArray("B"));
    const QMap<QByteArray, int> replies{{"", 1}, {"A", 1}, {"B", 2}};
    QCOMPARE(c->Replies, replies);

    // Blank 1 accepts "cpu" and " C P U " as well as "CPU", so three of four are right. Blank 2
    // rejects only "硬盘".
    const TQuestionStat *f = statOf(q, kFillInGuid);
    QCOMPARE(f->Right, 2); // 王芳 and 刘洋 got both blanks
    QCOMPARE(f->MeanScore(), 3.0); // 4 + 2 + 2 + 4
    const QMap<int, int> blanks{{1, 3}, {2, 3}};
    QCOMPARE(f->BlankRight, blanks);

    // 张伟, with no characters and no seconds, adds no speed or accuracy. Speed is TotalChars per
    // minute: 200/10, 100/5 and 300/10. Accuracy is RightChars/TotalChars: 180/200, 100/100 and
    // 150/300.
    const TQuestionStat *t = statOf(q, kTypingGuid);
    QCOMPARE(t->Right, 1); // only 李明 has full points
    const TSpread speed = SpreadOf(t->Speeds); // typed per minute: 20, 20, 30
    QCOMPARE(speed.Count, 3);
    QCOMPARE(speed.Lowest, 20.0);
    QCOMPARE(speed.Median, 20.0);
    QCOMPARE(speed.Highest, 30.0);
    const TSpread accuracy = SpreadOf(t->Accuracies); // 0.9, 1.0, 0.5
    QCOMPARE(accuracy.Lowest, 0.5);
    QCOMPARE(accuracy.Median, 0.9);
    QCOMPARE(accuracy.Highest, 1.0);

    // 张伟's unmarked operation still counts as a sheet but not as marked. Full 10 points go to 王芳
    // and 刘洋, and the sum is 10+5+10 = 25.
    const TQuestionStat *o = statOf(q, kOperateGuid);
    QCOMPARE(o->Sheets, 4);
    QCOMPARE(o->Marked, 3);
    QCOMPARE(o->Right, 2);
    QCOMPARE(o->ScoreSum, 25);
}

void TestScoreStats::gather_data()
{
    // Adds one data row per database backend, so `gather` runs against each.
    testdb::BackendRows();
}

void TestScoreStats::gather()
{
    QFETCH(QString, backend);
    FRESH_DB(fresh, backend);
    testdb::TDbAndStore fx(fresh.db());
    QVERIFY(fx.ready);

    struct TRow {
        QString grade, cls, name;
        int seat, state, total;
        bool sheet; // a marked sheet in the store
        QByteArray choice;
    };
    // 张伟 (state 0) is neither counted nor expected to have a sheet. 陈静 is counted but has no
    // stored sheet, which makes MissingSheets 1.
    const TRow rows[] = {
        {u"初一"_s, u"1班"_s, u"王芳"_s, 1, ssMarked, 90, true, "B"},
        {u"初一"_s, u"1班"_s, u"李明"_s, 2, ssMarked, 50, true, "C"},
        {u"初一"_s, u"1班"_s, u"张伟"_s, 3, 0, 0, false, ""},
        {u"初一"_s, u"2班"_s, u"刘洋"_s, 1, ssMarked, 70, true, "B"},
        {u"初一"_s, u"2班"_s, u"陈静"_s, 2, ssPartlyMarked, 30, false, ""}, // sheet lost from the store
        {u"初二"_s, u"1班"_s, u"赵敏"_s, 1, ssMarked, 100, true, "B"},
    };
    for (const TRow &r : rows) {
        const DbResult<int> id = fx.db.FindOrAddClass(u"一中"_s, r.grade, r.cls);
        QVERIFY(id);
        TStudentRow row = testdb::StudentRow(*id, r.seat, r.name, QString(), r.state);
        row.total = r.total;
        QVERIFY(fx.db.AddStudent(row));
        if (r.sheet) {
            // Every stored sheet has both blanks right and a 10 for the operation; only the choice
            // reply varies between pupils.
            auto sheet = sheetOf({r.choice, "CPU", ToGbk(u"内存"_s), 0, 0, 0, 0, 10});
            sheet->SetSeat(r.seat);
            // The store key is school, grade, class and seat, matching the seat set on the sheet.
            QVERIFY(sheet->SaveSheet(fx.store, TSeatKey{u"一中"_s, r.grade, r.cls, r.seat}));
        }
    }

    const TStatsLoad load = GatherStats(fx.db, &fx.store);
    QVERIFY(load.Ok);
    QCOMPARE(load.MissingSheets, 1);
    QStringList captions;
    for (const TStatsGroup &g : load.Groups)
        captions << g.Caption();
    // Each grade's classes come first, followed by one grade-wide group pooling them.
    QCOMPARE(captions, (QStringList{u"一中 初一 1班"_s, u"一中 初一 2班"_s, u"一中 初一（全年级）"_s,
                                    u"一中 初二 1班"_s, u"一中 初二（全年级）"_s}));

    struct TExpect {
        int count, notCounted, sheets, choiceRight;
        double mean;
    };
    // 1班: 90 and 50 give mean 70, with 张伟 not counted and only 王芳's "B" right. 2班: 70 and 30 give
    // mean 50. The grade: 90, 50, 70 and 30 give mean 60, with two "B"s among three sheets. 初二's
    // grade group equals its single class.
    const TExpect expect[] = {
        {2, 1, 2, 1, 70}, // 1班: 90, 50
        {2, 0, 1, 1, 50}, // 2班: 70, 30 (only 刘洋's sheet)
        {4, 1, 3, 2, 60}, // the grade
        {1, 0, 1, 1, 100},
        {1, 0, 1, 1, 100},
    };
    for (int i = 0; i < 5; ++i) {
        const TScoreStats &s = load.Groups[i].Stats;
        // The pass mark does not affect any field checked here.
        const TTotalsSummary t = s.Totals(60);
        QCOMPARE(t.Count, expect[i].count);
        QCOMPARE(t.NotCounted, expect[i].notCounted);
        QCOMPARE(t.Mean, expect[i].mean);
        QCOMPARE(s.SheetCount(), expect[i].sheets);
        const QList<TQuestionStat> questions = s.Questions();
        const TQuestionStat *c = statOf(questions, kChoiceGuid);
        QVERIFY(c);
        QCOMPARE(c->Right, expect[i].choiceRight);
    }
}

QTEST_GUILESS_MAIN(TestScoreStats)
#include "tst_scorestats.moc"
