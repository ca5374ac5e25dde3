// The marking window's state without a window: the score box, saving a student, the moves
// between students and classes, and the machine runs with their questions, cancel and
// passed-over sheets.
#include "Answer.h"
#include "Backends.h"
#include "Djfile.h"
#include "Enumfile.h"
#include "Examdb.h"
#include "Fileattrib.h"
#include "Fillin.h"
#include "Gbk.h"
#include "Inspection.h"
#include "Markrun.h"
#include "Markstudent.h"
#include "Marksubjects.h"
#include "Testsheets.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

enum TSheetKind { skGood, skManual, skOtherSeat, skCut, skUnknownKind, skEmpty, skMissing };

QByteArray sheetBytes(TSheetKind kind, int seat, const QString &grade, const QString &cls)
{
    if (kind == skEmpty) {
        TMarkSubjects paper;
        test::SetSheetHeader(paper, seat, grade, cls);
        return test::SheetImage(paper);
    }
    // A right choice and a right fill-in; the teacher's operation question for some kinds.
    std::unique_ptr<TMarkSubjects> paper(test::BuildMarkingSheet(
        kind == skOtherSeat ? seat + 1 : seat, grade, cls, kind == skManual || kind == skUnknownKind));
    QByteArray image = test::SheetImage(*paper);
    if (kind == skCut)
        image.chop(5);
    if (kind == skUnknownKind) // the fill-in's record starts with a kind the reading does not know
        image[256 + paper->First(qkChoice)->Save(nullptr)] = 9;
    return image;
}

class TRecView : public TInspectorView
{
public:
    explicit TRecView(testsupport::TAnswer whenNoneQueued) : FWhenNoneQueued(whenNoneQueued) {}
    void Show(QWidget *, const QString &text, const QString &, MsgIcon) override { shown << text; }
    TButton Ask(QWidget *, const QString &text, const QString &, TButton) override
    {
        asked << text;
        if (answers.isEmpty())
            return FWhenNoneQueued;
        return answers.takeFirst() ? TButton::Yes : TButton::No;
    }
    bool ChooseSheetFolder(QString &folder) override
    {
        if (newFolder.isEmpty())
            return false;
        folder = newFolder;
        return true;
    }
    void ProgressInfo(const QString &text) override { infos << text; }
    void ProgressOpen() override { ++opened; }
    void Pump() override
    {
        if (++pumps == cancelAtPump && Owner)
            Owner->Cancel();
    }

    QStringList shown, asked, infos;
    QList<bool> answers;
    QString newFolder;
    int pumps = 0, cancelAtPump = -1, opened = 0;

private:
    testsupport::TAnswer FWhenNoneQueued;
};

// One school "一中" with grades and classes of students in state 5, each with a sheet.
struct TFixture {
    QTemporaryDir dir;
    testdb::TFreshDb fresh{u"sqlite"_s};
    std::unique_ptr<TExamDb> db;
    TRecView view{testsupport::TAnswer::No};
    std::unique_ptr<TInspection> ins;

    TFixture()
    {
        db = std::make_unique<TExamDb>(fresh.db());
        ins = std::make_unique<TInspection>(*db, view, dir.filePath(u"store"_s), dir.filePath(u"tmp"_s));
        ins->Teacher = u"王老师"_s;
    }
    int addClass(const QString &school, const QString &grade, const QString &cls)
    {
        return *db->AddClass(school, grade, cls);
    }
    void addStudent(int classId, const QString &school, const QString &grade, const QString &cls, int seat,
                    TSheetKind kind, int state = 5)
    {
        TStudentRow row;
        row.classId = classId;
        row.seat = seat;
        row.name = u"学生%1"_s.arg(seat);
        row.state = state;
        QVERIFY(db->AddStudent(row));
        if (kind != skMissing)
            QVERIFY(ins->Store().Save({school, grade, cls, seat}, sheetBytes(kind, seat, grade, cls)));
    }
    int state(int classId, int seat) { return (*db->Student(classId, seat))->state; }
};

} // namespace

class TestInspection : public QObject
{
    Q_OBJECT
private slots:
    void scoreBox_data();
    void scoreBox();
    void saveStudent_data();
    void saveStudent();
    void runOverUnusableSheets();
    void markAllOrder();
    void cancel_data();
    void cancel();
    void emptyDatabase();
    void nextSchool();
    void unknownKindIsDamaged();
    void listTexts_data();
    void listTexts();
    void hostileFileArea_data();
    void hostileFileArea();
    void classBatch_data();
    void classBatch();
    void runRowsFollowSheets();
};

void TestInspection::scoreBox_data()
{
    QTest::addColumn<QString>("action"); // right, wrong, type:<text>
    QTest::addColumn<int>("scoreBefore");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("totalChange");

    QTest::newRow("wrong after 3 points") << u"wrong"_s << 3 << u"0"_s << -3;
    QTest::newRow("right on 1 point") << u"right"_s << 1 << u"4"_s << 3;
    QTest::newRow("12 typed on 4 points") << u"type:12"_s << 0 << u"4"_s << 4;
    QTest::newRow("non-number") << u"type:ab"_s << 2 << u"0"_s << -2;
    QTest::newRow("empty then left") << u"type:"_s << 2 << u"0"_s << -2;
}

void TestInspection::scoreBox()
{
    QFETCH(QString, action);
    QFETCH(int, scoreBefore);
    QFETCH(QString, box);
    QFETCH(int, totalChange);

    TFixture fx;
    const int id = fx.addClass(u"一中"_s, u"初一"_s, u"1班"_s);
    fx.addStudent(id, u"一中"_s, u"初一"_s, u"1班"_s, 1, skManual);
    fx.ins->AutoNext = fx.ins->AutoInspector = false;
    QVERIFY(fx.ins->FillSchools());
    QVERIFY(fx.ins->SheetOpen());
    // The fill-in of 4 points, given scoreBefore by the machine earlier.
    const qint32 f = fx.ins->Sheet().NextSubject(fx.ins->CurrentGUID, false);
    TSubject *q = fx.ins->Sheet().FindQuestion(f);
    q->Score = scoreBefore;
    q->State = msByMachine;
    fx.ins->Sheet().TotalScore = scoreBefore;
    fx.ins->ShowSubject(f);
    QCOMPARE(fx.ins->ScoreText, QString::number(scoreBefore));
    QCOMPARE(fx.ins->TipText, u"机器批阅"_s);

    if (action == u"right"_s) {
        fx.ins->MarkRight();
    } else if (action == u"wrong"_s) {
        fx.ins->MarkWrong();
    } else {
        fx.ins->ScoreEnter();
        fx.ins->ScoreEdited(action.mid(5));
        fx.ins->ScoreLeave();
    }
    QCOMPARE(fx.ins->ScoreText, box);
    QCOMPARE(fx.ins->Sheet().TotalScore, scoreBefore + totalChange);
    QCOMPARE(fx.ins->TipText, u"教师批阅"_s);
    QVERIFY(fx.ins->SheetChanged);
    // Leaving the question stores the box into it; the total stays the sum of the scores.
    fx.ins->ShowSubject(fx.ins->Sheet().FirstGUID());
    QCOMPARE(q->Score, box.toInt());
    QCOMPARE(q->State, quint32(msByTeacher));
    QCOMPARE(fx.ins->Sheet().TotalScore, q->Score);
}

void TestInspection::saveStudent_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("store fails") << u"store"_s;
    QTest::newRow("row deleted meanwhile") << u"deleted"_s;
    QTest::newRow("sound") << u"none"_s;
}

void TestInspection::saveStudent()
{
    QFETCH(QString, fault);
    TFixture fx;
    const QString school = u"一中"_s, grade = u"初一"_s, cls = u"1班"_s;
    const int id = fx.addClass(school, grade, cls);
    fx.addStudent(id, school, grade, cls, 1, skManual);
    fx.addStudent(id, school, grade, cls, 2, skManual);
    fx.ins->AutoNext = fx.ins->AutoInspector = false;
    QVERIFY(fx.ins->FillSchools());
    QCOMPARE(fx.ins->StudentIndex, 0);
    fx.ins->Teacher = u"王老师"_s;
    const QByteArray before = *fx.ins->Store().Load({school, grade, cls, 1});
    fx.ins->MarkRight(); // the choice, by the teacher
    QVERIFY(fx.ins->SheetChanged);

    if (fault == u"store"_s)
        fx.ins->Store().SetWriteLimitForTest(10);
    if (fault == u"deleted"_s)
        QVERIFY(fx.db->DeleteStudent(id, 1));

    const bool moved = fx.ins->SelectStudent(1);
    if (fault == u"store"_s) {
        // Nothing is lost: the selection stays, the marking stays, the row is untouched.
        QVERIFY(!moved);
        QCOMPARE(fx.ins->StudentIndex, 0);
        QVERIFY(fx.ins->SheetChanged);
        QCOMPARE(fx.ins->Students.at(0).state, 5);
        QCOMPARE(fx.state(id, 1), 5);
        QCOMPARE(*fx.ins->Store().Load({school, grade, cls, 1}), before);
        QCOMPARE(fx.view.shown.size(), 1);
        // Once the store writes again the same marking goes out, sheet and row.
        fx.ins->Store().SetWriteLimitForTest(-1);
        QVERIFY(fx.ins->SelectStudent(1));
    } else if (fault == u"deleted"_s) {
        QVERIFY(moved);
        QVERIFY(fx.view.shown.join(u'|').contains(u"已不存在"_s));
        QCOMPARE(*fx.ins->Store().Load({school, grade, cls, 1}), before);
        QVERIFY(!*fx.db->Student(id, 1));
        QCOMPARE(fx.state(id, 2), 5); // no other student's row was written
        return;
    } else {
        QVERIFY(moved);
    }
    QCOMPARE(fx.ins->StudentIndex, 1);
    QCOMPARE(fx.state(id, 1), 8);
    QCOMPARE((*fx.db->Student(id, 1))->choice, 2);
    QCOMPARE(fx.ins->Students.at(0).state, 8);
    QCOMPARE(ListStateText(fx.ins->Students.at(0).state, fx.ins->Students.at(0).saved), u"部份批阅"_s);
    TMarkSubjects stored;
    QCOMPARE(stored.LoadSheet(fx.ins->Store(), TSeatKey{school, grade, cls, 1}, QString()),
             TSheetLoad::Loaded);
    QCOMPARE(stored.First(qkChoice)->State, quint32(msByTeacher));
    QCOMPARE(stored.HeaderText(htMarker), ToGbk(u"王老师"_s));
}

void TestInspection::runOverUnusableSheets()
{
    // A missing sheet, another seat's sheet (answered No), a cut one, one with an unknown
    // record and an empty one are passed over; the run goes on to the good sheets and the
    // completion message is not shown as if all were done.
    TFixture fx;
    const QString school = u"一中"_s, grade = u"初一"_s, cls = u"1班"_s;
    const int id = fx.addClass(school, grade, cls);
    const TSheetKind kinds[] = {skMissing, skOtherSeat, skGood, skCut, skUnknownKind, skEmpty, skGood};
    int seat = 0;
    for (TSheetKind k : kinds)
        fx.addStudent(id, school, grade, cls, ++seat, k);
    fx.view.answers = {false, false, false, false, false, false, false, false};
    QVERIFY(fx.ins->FillSchools());
    fx.view.asked.clear();
    fx.view.shown.clear();
    QCOMPARE(fx.ins->MarkAll(), 0);
    QCOMPARE(fx.state(id, 3), 7);
    QCOMPARE(fx.state(id, 7), 7);
    for (int s : {1, 2, 4, 5, 6})
        QCOMPARE(fx.state(id, s), 5);
    QVERIFY(!fx.view.shown.contains(u"试卷已全部批阅完成！"_s));
    QCOMPARE(fx.ins->Students.at(0).state, int(ssNoSheet));
    for (int r : {1, 3, 4, 5})
        QCOMPARE(fx.ins->Students.at(r).state, int(ssPassedOver));
    // A second run does not stop at them again and finds everything done.
    const int asked = int(fx.view.asked.size());
    fx.view.shown.clear();
    QCOMPARE(fx.ins->MarkAll(), 0);
    QCOMPARE(fx.view.asked.size(), asked);
}

void TestInspection::markAllOrder()
{
    // Started at the third class of a grade: the later classes, then the first two, then
    // the next grade; the run stops at the first sheet the teacher must finish.
    TFixture fx;
    const QString school = u"一中"_s;
    QList<int> ids;
    for (const QString &grade : {u"初一"_s, u"初二"_s})
        for (int c = 1; c <= 4; ++c) {
            const QString cls = u"%1班"_s.arg(c);
            const int id = fx.addClass(school, grade, cls);
            ids << id;
            fx.addStudent(id, school, grade, cls, 1, grade == u"初二"_s && c == 2 ? skManual : skGood);
        }
    QVERIFY(fx.ins->FillSchools());
    QVERIFY(fx.ins->SelectClass(2));
    fx.view.infos.clear();
    const qint32 a = fx.ins->MarkAll();
    QCOMPARE(KindOfGUID(a), int(qkOperate));
    const QStringList expected{u"初一(3)班 学生1"_s, u"初一(4)班 学生1"_s, u"初一(1)班 学生1"_s,
                               u"初一(2)班 学生1"_s, u"初二(1)班 学生1"_s, u"初二(2)班 学生1"_s};
    QCOMPARE(fx.view.infos, expected);
    QCOMPARE(fx.ins->PendingTip, u"机器阅卷失败"_s);
    QCOMPARE(fx.state(ids[5], 1), 8);
    QCOMPARE(fx.state(ids[6], 1), 5);
}

void TestInspection::cancel_data()
{
    QTest::addColumn<int>("cancelAtPump");
    // Pumps: 1 class step, 2 students bar, 3 first student, 4 second student,
    // 5 next class step ...
    QTest::newRow("at the first class step") << 1;
    QTest::newRow("during the first sheet") << 3;
    QTest::newRow("during the second sheet") << 4;
    QTest::newRow("between classes") << 5;
}

void TestInspection::cancel()
{
    QFETCH(int, cancelAtPump);
    TFixture fx;
    const QString school = u"一中"_s, grade = u"初一"_s;
    QList<int> ids;
    for (int c = 1; c <= 3; ++c) {
        const QString cls = u"%1班"_s.arg(c);
        ids << fx.addClass(school, grade, cls);
        fx.addStudent(ids.last(), school, grade, cls, 1, skGood);
        fx.addStudent(ids.last(), school, grade, cls, 2, skGood);
    }
    QVERIFY(fx.ins->FillSchools());
    fx.view.pumps = 0;
    fx.view.cancelAtPump = cancelAtPump;
    // Cancelled inside a sheet, the run ends at its next unmarked question (shown then).
    const qint32 a = fx.ins->MarkAll();
    QCOMPARE(a > 0, cancelAtPump == 3 || cancelAtPump == 4);
    QCOMPARE(fx.view.shown.last(), u"自动阅卷尚未完成：被用户取消！"_s);
    QVERIFY(!fx.view.shown.contains(u"试卷已全部批阅完成！"_s));
    // Nothing after the check point was marked: the later classes stay untouched.
    QCOMPARE(fx.state(ids[2], 1), 5);
    QCOMPARE(fx.state(ids[2], 2), 5);
    if (cancelAtPump <= 3)
        QCOMPARE(fx.state(ids[0], 2), 5);
    if (cancelAtPump >= 5)
        QCOMPARE(fx.state(ids[1], 1), 5);
    QVERIFY(!fx.ins->Running());
}

void TestInspection::emptyDatabase()
{
    TFixture fx;
    QVERIFY(fx.ins->FillSchools());
    QCOMPARE(fx.ins->MarkAll(), 0);
    QCOMPARE(fx.view.shown, QStringList{u"试卷已全部批阅完成！"_s});
    QVERIFY(!fx.ins->NextStudent());
    QVERIFY(!fx.ins->NextClass());
}

void TestInspection::nextSchool()
{
    // The next school's third class of its second grade holds the only sheet to mark.
    TFixture fx;
    const int a = fx.addClass(u"一中"_s, u"初一"_s, u"1班"_s);
    fx.addStudent(a, u"一中"_s, u"初一"_s, u"1班"_s, 1, skGood, 7);
    for (const QString &grade : {u"初一"_s, u"初二"_s})
        for (int c = 1; c <= 3; ++c) {
            const QString cls = u"%1班"_s.arg(c);
            const int id = fx.addClass(u"二中"_s, grade, cls);
            const bool target = grade == u"初二"_s && c == 3;
            fx.addStudent(id, u"二中"_s, grade, cls, 4, skGood, target ? 5 : 7);
        }
    QVERIFY(fx.ins->FillSchools());
    QCOMPARE(fx.ins->Schools.at(fx.ins->SchoolIndex), u"一中"_s);
    QVERIFY(!fx.ins->NextStudent());
    QVERIFY(fx.ins->NextClass());
    QCOMPARE(fx.ins->Schools.at(fx.ins->SchoolIndex), u"二中"_s);
    QCOMPARE(fx.ins->Grades.at(fx.ins->GradeIndex), u"初二"_s);
    QCOMPARE(fx.ins->CurrentClass()->name, u"3班"_s);
    QCOMPARE(fx.ins->CurrentStudent()->seat, 4);
    QVERIFY(fx.ins->SheetOpen());
    // Nothing else to mark anywhere: the selection goes back where it was.
    QVERIFY(fx.ins->SaveStudent() == TStudentSave::Saved);
    fx.ins->MarkSheet();
    QVERIFY(fx.ins->SaveStudent() == TStudentSave::Saved);
    QVERIFY(!fx.ins->NextSchool());
    QCOMPARE(fx.ins->Schools.at(fx.ins->SchoolIndex), u"二中"_s);
}

void TestInspection::unknownKindIsDamaged()
{
    // A record of an unknown kind stops the reading: the sheet is damaged, neither marked
    // nor rewritten (the fill-in after it would vanish), by the window and the headless run.
    TFixture fx;
    const QString school = u"一中"_s, grade = u"初一"_s, cls = u"1班"_s;
    const int id = fx.addClass(school, grade, cls);
    fx.addStudent(id, school, grade, cls, 1, skUnknownKind);
    const QByteArray before = *fx.ins->Store().Load({school, grade, cls, 1});
    TMarkSubjects sheet;
    QCOMPARE(sheet.LoadSheet(fx.ins->Store(), TSeatKey{school, grade, cls, 1}, QString()),
             TSheetLoad::Damaged);

    TMarkRun run(*fx.db, fx.ins->Store(), fx.dir.filePath(u"tmp"_s));
    TMarkCounts counts;
    QVERIFY(run.MarkAll({}, counts));
    QCOMPARE(counts.Unreadable, 1);
    QCOMPARE(fx.state(id, 1), 5);
    QCOMPARE(*fx.ins->Store().Load({school, grade, cls, 1}), before);
}

void TestInspection::listTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("5") << 5 << false << u"已完成考试"_s << QColor(0, 0, 0);
    QTest::newRow("7") << 7 << false << u"已批阅"_s << QColor(0x00, 0x40, 0x80);
    QTest::newRow("8 from the database") << 8 << false << u"部分批阅"_s << QColor(0xC4, 0x40, 0x40);
    QTest::newRow("8 by saving") << 8 << true << u"部份批阅"_s << QColor(0xC4, 0x40, 0x40);
    QTest::newRow("9") << 9 << false << u"试卷不存在"_s << QColor(0xFF, 0, 0);
    QTest::newRow("1") << 1 << false << u"尚未完成考试"_s << QColor(0x80, 0x80, 0x80);
}

void TestInspection::listTexts()
{
    QFETCH(int, state);
    QFETCH(bool, saved);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QCOMPARE(ListStateText(state, saved), text);
    QCOMPARE(ListStateColor(state), color);
}

namespace
{

void putEntry(QByteArray &area, const QByteArray &dir, const QByteArray &name, quint32 attributes,
              const QByteArray &content)
{
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        area.append(b, 4);
    };
    u32(quint32(dir.size()));
    area += dir;
    u32(quint32(name.size()));
    area += name;
    u32(attributes);
    u32(quint32(content.size()));
    area += content;
}

} // namespace

void TestInspection::hostileFileArea_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("result");
    QTest::newRow("more entries than a pack holds") << u"entries"_s << int(TSheetLoad::Damaged);
    // Entries a release refuses make the release fail, as names leading outside do.
    QTest::newRow("a packed marker") << u"marker"_s << int(TSheetLoad::FolderError);
    QTest::newRow("a packed Recycled folder") << u"recycled"_s << int(TSheetLoad::FolderError);
}

void TestInspection::hostileFileArea()
{
    // An attached-file area a pupil's machine shaped: a release stops at the packer's
    // limits (the sheet is damaged) and never writes what clearing would leave behind.
    QFETCH(QString, kind);
    QFETCH(int, result);
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.filePath(u"store"_s)));
    std::unique_ptr<TMarkSubjects> paper(test::BuildMarkingSheet(1, u"初一"_s, u"1班"_s, false));
    QByteArray area;
    if (kind == u"entries"_s) {
        // Refused names keep the test quick; each still counts as an entry.
        for (int i = 0; i <= 20000; ++i)
            putEntry(area, QByteArray(), "..", faDirectory, QByteArray());
    } else if (kind == u"marker"_s) {
        putEntry(area, QByteArray(), "guid.dat", faArchive, "not the marker");
        putEntry(area, QByteArray(), "work.txt", faArchive, "text");
    } else {
        putEntry(area, QByteArray(), "Recycled", faDirectory, QByteArray());
        putEntry(area, "Recycled", "x.txt", faArchive, "kept?");
        putEntry(area, QByteArray(), "work.txt", faArchive, "text");
    }
    paper->FileArea = area;
    QVERIFY(store.Save({u"一中"_s, u"初一"_s, u"1班"_s, 1}, paper->SheetBytes()));

    const QString folder = dir.filePath(u"tmp/student"_s);
    TMarkSubjects sheet;
    const TSheetLoad loaded = sheet.LoadSheet(store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, 1}, folder);
    QCOMPARE(int(loaded), result);
    QVERIFY(IsMarkedFolder(folder)); // the marker is the system's own
    QVERIFY(!QFileInfo::exists(folder + u"/Recycled"_s));
    sheet.Clear(); // clearing removes everything the release wrote
    QVERIFY(!QFileInfo::exists(folder));
}

void TestInspection::classBatch_data()
{
    QTest::addColumn<int>("cut"); // renames done before the commit stops; -1 none
    QTest::newRow("before any rename") << 0;
    QTest::newRow("after one rename") << 1;
    QTest::newRow("after two renames") << 2;
    QTest::newRow("whole commit") << -1;
    QTest::newRow("dropped") << -2;
}

void TestInspection::classBatch()
{
    // A class's sheets stored in one batch: wherever the commit stops, each sheet is old
    // or new and no temporary is left once the batch is gone.
    QFETCH(int, cut);
    QTemporaryDir dir;
    TDJFile store;
    QVERIFY(store.SetRoot(dir.filePath(u"store"_s)));
    QList<QByteArray> olds, news;
    for (int seat = 1; seat <= 3; ++seat) {
        olds << sheetBytes(skGood, seat, u"初一"_s, u"1班"_s);
        news << sheetBytes(skManual, seat, u"初一"_s, u"1班"_s);
        QVERIFY(store.Save({u"一中"_s, u"初一"_s, u"1班"_s, seat}, olds.last()));
    }
    {
        TDJBatch batch(store);
        for (int seat = 1; seat <= 3; ++seat)
            QVERIFY(batch.Stage({u"一中"_s, u"初一"_s, u"1班"_s, seat}, news.at(seat - 1)));
        QCOMPARE(batch.Count(), 3);
        for (int seat = 1; seat <= 3; ++seat) // nothing replaced before the commit
            QCOMPARE(*store.Load({u"一中"_s, u"初一"_s, u"1班"_s, seat}), olds.at(seat - 1));
        if (cut >= 0)
            batch.SetRenameLimitForTest(cut);
        if (cut != -2)
            QCOMPARE(batch.Commit(), cut == -1);
    }
    const int replaced = cut == -1 ? 3 : cut == -2 ? 0 : cut;
    for (int seat = 1; seat <= 3; ++seat)
        QCOMPARE(*store.Load({u"一中"_s, u"初一"_s, u"1班"_s, seat}),
                 seat <= replaced ? news.at(seat - 1) : olds.at(seat - 1));
    const QDir folder(QFileInfo(store.SheetPath({u"一中"_s, u"初一"_s, u"1班"_s, 1})).absolutePath());
    QCOMPARE(folder.entryList(QDir::Files), (QStringList{u"1.DJF"_s, u"2.DJF"_s, u"3.DJF"_s}));
}

void TestInspection::runRowsFollowSheets()
{
    // When the class's sheets cannot be stored the headless run writes none of their rows.
    TFixture fx;
    const int id = fx.addClass(u"一中"_s, u"初一"_s, u"1班"_s);
    fx.addStudent(id, u"一中"_s, u"初一"_s, u"1班"_s, 1, skGood);
    fx.addStudent(id, u"一中"_s, u"初一"_s, u"1班"_s, 2, skGood);
    fx.ins->Store().SetWriteLimitForTest(10);
    TMarkRun run(*fx.db, fx.ins->Store(), fx.dir.filePath(u"tmp"_s));
    TMarkCounts counts;
    // Each sheet not stored leaves a line naming its seat in the log.
    for (int seat = 1; seat <= 2; ++seat)
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                u"^the marked sheet of 一中/初一/1班 seat %1 could not be written"_s.arg(seat)));
    QVERIFY(run.MarkAll({}, counts));
    QCOMPARE(counts.Failed, 2);
    QCOMPARE(fx.state(id, 1), 5);
    QCOMPARE(fx.state(id, 2), 5);
    fx.ins->Store().SetWriteLimitForTest(-1);
    TMarkCounts again;
    QVERIFY(run.MarkAll({}, again));
    QCOMPARE(again.Failed, 0);
    QCOMPARE(fx.state(id, 1), 7);
    QCOMPARE((*fx.db->Student(id, 2))->total, 6);
}

QTEST_GUILESS_MAIN(TestInspection)
#include "tst_inspection.moc"
