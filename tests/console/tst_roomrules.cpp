// The console main window's rules without widgets: the start dialog's enabling and
// checks, the paper-set listing, the class label, forcing a hand-in and a re-exam per
// mode, students added during an exam, closed connections, the list's colours, widths
// and order, the re-exam list, and the paper-set copy.
#include "Sessionfixture.h"

#include "Filelock.h"
#include "Messages.h"
#include "Paperimport.h"
#include "Reexam.h"
#include "Startexam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSortFilterProxyModel>

using namespace exam;
using namespace fixture;
using namespace Qt::StringLiterals;

// Calls the console's rule functions and session methods directly, with no widgets.
class tst_RoomRules : public QObject
{
    Q_OBJECT
private slots:
    void startEnabling_data();
    void startEnabling();
    void startChecks_data();
    void startChecks();
    void paperSetListing();
    void classLabel_data();
    void classLabel();
    void forceHandIn_data();
    void forceHandIn();
    void reExam_data();
    void reExam();
    void reExamKeepsOldWork_data();
    void reExamKeepsOldWork();
    void studentAddedDuringExam();
    void disconnectResetsEveryEntry();
    void listColoursAndWidths_data();
    void listColoursAndWidths();
    void sortOrder_data();
    void sortOrder();
    void seatOrderIsStrictWeak_data();
    void seatOrderIsStrictWeak();
    void reExamList_data();
    void reExamList();
    void paperCopy_data();
    void paperCopy();
};

// ---- start dialog -----------------------------------------------------------------------

void tst_RoomRules::startEnabling_data()
{
    // Unified mode (tk) wins over the other two flags: with tk set, only the paper box stays
    // enabled.
    QTest::addColumn<bool>("tk");
    QTest::addColumn<bool>("oneClass");
    QTest::addColumn<bool>("random");
    // oneClass regBySelf school grade class new paperChoice paperBox
    QTest::addColumn<QList<bool>>("enabled");
    QTest::newRow("one class, fixed paper")
        << false << true << false << QList<bool>{true, true, true, true, true, true, true, true};
    // A random paper disables only the paper box.
    QTest::newRow("one class, random paper")
        << false << true << true << QList<bool>{true, true, true, true, true, true, true, false};
    // In grades mode, the school, grade, class, new-class button, paper choice and paper box are
    // all off; only the first three controls stay on.
    QTest::newRow("grades") << false << false << false
                            << QList<bool>{true, true, true, false, false, false, false, false};
    QTest::newRow("unified") << true << true << false
                             << QList<bool>{false, false, false, false, false, false, false, true};
}

void tst_RoomRules::startEnabling()
{
    QFETCH(bool, tk);
    QFETCH(bool, oneClass);
    QFETCH(bool, random);
    QFETCH(QList<bool>, enabled);
    // A pure function of three flags, so each row compares all eight fields at once in the order
    // listed above.
    const TStartExamEnabling e = StartExamEnabling(tk, oneClass, random);
    QCOMPARE((QList<bool>{e.oneClass, e.regBySelf, e.school, e.grade, e.className, e.newClass, e.paperChoice,
                          e.paperBox}),
             enabled);
}

void tst_RoomRules::startChecks_data()
{
    // A leading "?" marks a question; a message without "?" was only shown.
    QTest::addColumn<TStartExamValues>("values");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<int>("check");
    QTest::addColumn<QString>("message"); // the message shown, or "?" + the question asked
    // The baseline passes every check when the current school is "一中"; each row below changes only
    // one or two fields.
    TStartExamValues ok;
    ok.paperSet = u"/x.TX"_s;
    ok.school = u"一中"_s;
    ok.grade = u"初一"_s;
    ok.className = u"1班"_s;
    ok.classId = 4;
    ok.paper = u"期中"_s;
    // Copies the baseline and applies one change, so the baseline itself stays untouched for the
    // next row.
    auto with = [&](auto change) {
        TStartExamValues v = ok;
        change(v);
        return v;
    };
    QTest::newRow("all given") << ok << true << int(TStartCheck::Ok) << QString();
    QTest::newRow("no paper set") << with([](auto &v) { v.paperSet.clear(); }) << true
                                  << int(TStartCheck::NoPaperSet) << u"请指定试卷文件！"_s;
    QTest::newRow("no school") << with([](auto &v) { v.school.clear(); }) << true
                               << int(TStartCheck::NoSchool) << u"学校名称不能为空！"_s;
    QTest::newRow("school with a slash") << with([](auto &v) { v.school = u"一/中"_s; }) << true
                                         << int(TStartCheck::BadSchool) << u"学校名称输入错误！"_s;
    // The row's name counts these ten characters as 20 bytes, which is past the limit.
    QTest::newRow("school of 20 bytes") << with([](auto &v) { v.school = u"一二三四五六七八九十"_s; }) << true
                                        << int(TStartCheck::SchoolTooLong) << u"学校名称太长！"_s;
    // A school that differs from the current one ("一中") brings a question; the answer decides
    // between refusing and carrying on.
    QTest::newRow("changed school, No")
        << with([](auto &v) { v.school = u"二中"_s; }) << false << int(TStartCheck::SchoolChangeRefused)
        << u"?学校名称已更改，你要继续吗？"_s;
    QTest::newRow("changed school, Yes") << with([](auto &v) { v.school = u"二中"_s; }) << true
                                         << int(TStartCheck::Ok) << u"?学校名称已更改，你要继续吗？"_s;
    // Leaving out the paper fails unless a random paper is set, as the next row shows.
    QTest::newRow("no paper chosen") << with([](auto &v) { v.paper.clear(); }) << true
                                     << int(TStartCheck::NoPaper) << u"请指定试卷！"_s;
    QTest::newRow("random needs no paper") << with([](auto &v) {
        v.paper.clear();
        v.randomPaper = true;
    }) << true << int(TStartCheck::Ok) << QString();
    QTest::newRow("no class") << with([](auto &v) {
        v.classId = -1;
        v.className.clear();
    }) << true << int(TStartCheck::NoClass)
                              << u"请指定考试的班级！"_s;
    // A missing grade is reported the same way as a missing class.
    QTest::newRow("no grade") << with([](auto &v) { v.grade.clear(); }) << true << int(TStartCheck::NoClass)
                              << u"请指定考试的班级！"_s;
    // In grades mode, neither a class nor a paper is needed.
    QTest::newRow("grades need no class") << with([](auto &v) {
        v.isOneClass = false;
        v.classId = -1;
        v.paper.clear();
    }) << true << int(TStartCheck::Ok) << QString();
    // In unified mode, the school is not checked and no class is needed.
    QTest::newRow("unified skips the school") << with([](auto &v) {
        v.tk = true;
        v.school.clear();
        v.classId = -1;
    }) << true << int(TStartCheck::Ok) << QString();
}

void tst_RoomRules::startChecks()
{
    QFETCH(TStartExamValues, values);
    QFETCH(bool, answerYes);
    QFETCH(int, check);
    QFETCH(QString, message);
    TCollectingPrompter sink;
    QStringList asked;
    // The ask callback records the question and says Yes only if the row wants Yes and the
    // question's title is "提示", so a wrong caption shows up as a refusal.
    const TStartCheck r =
        CheckStartExam(values, u"一中"_s, &sink, [&](const QString &text, const QString &title) {
            asked << u"?"_s + text;
            return answerYes && title == u"提示"_s;
        });
    QCOMPARE(int(r), check);
    // Questions come first, then shown messages; every row expects at most one in total.
    const QStringList said = asked + sink.texts();
    QCOMPARE(said.join(u'|'), message);
    if (!sink.messages.isEmpty())
        QCOMPARE(sink.messages.first().caption,
                 r == TStartCheck::NoPaper || r == TStartCheck::NoClass ? u"提示"_s : u"错误"_s);
}

void tst_RoomRules::paperSetListing()
{
    TWorld w;
    QVERIFY(w.ready);
    TPaperSetContents contents;
    // The fixture's paper set lists the grades 初一 with two papers and 初二 with none.
    QVERIFY(ReadPaperSet(w.paperSet, contents));
    QCOMPARE(contents.grades, (QStringList{u"初一"_s, u"初二"_s}));
    QCOMPARE(contents.papers.value(u"初一"_s).size(), 2);
    QVERIFY(contents.papers.value(u"初二"_s).isEmpty());
    // The listing's reader is closed again: the exam can open the file right after it.
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    QVERIFY(!ReadPaperSet(w.dir.filePath(u"none.TX"_s), contents));
    // An empty list gives -1 whatever the prior grade; in a non-empty list, an empty prior grade
    // gives 0, a known one gives its index, and an unknown one gives -1.
    QCOMPARE(PriorGradeIndex(contents.grades, QString()), -1);
    QCOMPARE(PriorGradeIndex({u"初一"_s, u"初二"_s}, u"初二"_s), 1);
    QCOMPARE(PriorGradeIndex({u"初一"_s, u"初二"_s}, u"高三"_s), -1);
    QCOMPARE(PriorGradeIndex({u"初一"_s, u"初二"_s}, QString()), 0);
}

// ---- session views and per-student actions ------------------------------------------------

void tst_RoomRules::classLabel_data()
{
    // Mode 0 never starts an exam; mode 4 starts grades mode with a paper set that has no grades.
    QTest::addColumn<int>("mode"); // 0 idle, 1 one class, 2 grades, 3 unified, 4 grades without grades
    QTest::addColumn<QString>("label");
    QTest::newRow("idle") << 0 << u"请单击“开始考试”按钮"_s;
    QTest::newRow("one class") << 1 << u"年级:初一  班别:1班"_s;
    QTest::newRow("grades") << 2 << u"允许以下年级的考生参加考试：初一；初二"_s;
    QTest::newRow("unified") << 3 << u"允许以下年级的考生参加考试：初一；初二"_s;
    QTest::newRow("a paper set without grades") << 4 << u"该试卷集没有可用试卷"_s;
}

void tst_RoomRules::classLabel()
{
    QFETCH(int, mode);
    QFETCH(QString, label);
    TWorld w;
    QVERIFY(w.ready);
    // Modes 0 and 4 build the grades parameters; 4 then swaps in an empty paper set made with
    // TPaperMuster.
    TStartParams p = mode == 1 ? w.OneClass() : mode == 3 ? w.Unified() : w.Grades();
    if (mode == 4) {
        p.paperSet = w.dir.filePath(u"empty.TX"_s);
        TPaperMuster m;
        QVERIFY(m.CreateFile(p.paperSet));
        m.CloseFile();
    }
    if (mode != 0)
        QVERIFY(w.session->Start(p).Ok());
    QCOMPARE(w.session->ClassLabel(), label);
    if (mode != 0) {
        // After Stop, every mode goes back to the idle label.
        QVERIFY(w.session->Stop());
        QCOMPARE(w.session->ClassLabel(), u"请单击“开始考试”按钮"_s);
    }
}

void tst_RoomRules::forceHandIn_data()
{
    QTest::addColumn<int>("mode"); // 1 one class, 2 grades, 3 unified
    QTest::addColumn<QString>("question");
    QTest::newRow("one class") << 1 << u"你真的要强制“学生1”交卷吗？"_s;
    QTest::newRow("grades") << 2 << u"你真的要强迫考生：学生1 交卷吗？"_s;
    QTest::newRow("unified") << 3 << u"你真的要强迫准考证号为 T01 的考生交卷吗？"_s;
}

void tst_RoomRules::forceHandIn()
{
    QFETCH(int, mode);
    QFETCH(QString, question);
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.ByMode(mode)).Ok());
    QCOMPARE(w.LogInFirst(mode).value(0).code, 12);
    TStudents &roster = w.session->Roster();
    int row = -1;
    // Finds the row of seat 1 that is in the exam; the roster may hold other rows, so the seat
    // alone is not enough.
    for (int i = 0; i < roster.Count(); ++i)
        if (roster.At(i).seat == 1 && roster.At(i).state == ssInExam)
            row = i;
    QVERIFY(row >= 0);
    QCOMPARE(w.session->ForceHandInQuestion(row), question);
    QVERIFY(w.session->CanForceHandIn(row));
    // Only what ForceHandIn sends is counted: exactly one reply with code 54 and ForceHandInBody,
    // sent to the client's address kPeer.
    w.replies.clear();
    QVERIFY(w.session->ForceHandIn(row));
    QCOMPARE(w.replies.size(), 1);
    QCOMPARE(w.replies[0].code, 54);
    QCOMPARE(w.replies[0].body, ForceHandInBody());
    QCOMPARE(w.replies[0].address, kPeer);
    // The console changes no state itself.
    QCOMPARE(roster.At(row).state, int(ssInExam));
    // A row not in the exam cannot be forced; a row that does not exist neither.
    w.session->ClientDisconnected(kPeer);
    QVERIFY(!w.session->CanForceHandIn(row));
    QVERIFY(!w.session->CanForceHandIn(-1));
    // A row index just past the end gives an empty question.
    QVERIFY(w.session->ForceHandInQuestion(roster.Count()).isEmpty());
}

void tst_RoomRules::reExam_data()
{
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("klass");
    QTest::addColumn<int>("seat");
    QTest::addColumn<int>("examSeatState"); // the exam class's entry with that seat afterwards
    // The exam class's own student is reset; a student of another class with the same
    // seat leaves the exam class's entry alone.
    QTest::newRow("exam class") << kGrade << kClass << 2 << int(ssNotLoggedIn);
    // The other class's student shares seat 2, so the exam class's entry for seat 2 keeps its
    // handed-in state.
    QTest::newRow("other class, same seat") << u"初二"_s << u"2班"_s << 2 << int(ssHandedIn);
}

void tst_RoomRules::reExam()
{
    QFETCH(QString, grade);
    QFETCH(QString, klass);
    QFETCH(int, seat);
    QFETCH(int, examSeatState);
    TWorld w;
    QVERIFY(w.ready);
    // Adds a seat-2 student to 初二 2班, so seat 2 exists in two classes.
    const int otherClass = *w.session->Db().FindClass(kSchool, u"初二"_s, u"2班"_s);
    QVERIFY(w.session->Db().AddStudent({otherClass, 2, u"乙二"_s, u"U02"_s, 5}));
    // The sheet belongs to the student the row re-examines, so the test can check that it is
    // removed.
    QVERIFY(w.session->Store().Save({kSchool, grade, klass, seat}, "sheet"));
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    // Before the re-exam, seat 2 of the exam class shows as handed in, as the fixture's data has
    // it.
    QCOMPARE(w.RosterState(2), int(ssHandedIn));
    const int classId = *w.session->Db().FindClass(kSchool, grade, klass);
    // Resets that student's state in the database and removes the stored sheet; the roster changes
    // only when the key belongs to the exam class.
    w.session->ReExam({kSchool, grade, klass, seat}, classId);
    QCOMPARE(w.DbState(grade, klass, seat), int(ssNotLoggedIn));
    QVERIFY(!w.session->Store().GetSize({kSchool, grade, klass, seat}));
    QCOMPARE(w.RosterState(2), examSeatState);
}

void tst_RoomRules::reExamKeepsOldWork_data()
{
    // Seat 3 is marked (14 points) with a stored sheet; seat 2 handed in without one.
    QTest::addColumn<int>("seat");
    // "kept" puts an older sheet at the exact place the new one would go.
    QTest::addColumn<QString>("before"); // "kept": a sheet of the seat already kept in that folder;
                                         // "blocked": the keeping folder cannot be made
    QTest::addColumn<QString>("keptIn"); // folder below the root the sheet is kept in; empty: none
    QTest::newRow("marked pupil") << 3 << QString() << u"重考前/20261213-101010"_s;
    QTest::newRow("handed in, no sheet") << 2 << QString() << QString();
    QTest::newRow("kept in the same second before") << 3 << u"kept"_s << u"重考前/20261213-101010-2"_s;
    QTest::newRow("keeping folder blocked") << 3 << u"blocked"_s << QString();
}

void tst_RoomRules::reExamKeepsOldWork()
{
    QFETCH(int, seat);
    QFETCH(QString, before);
    QFETCH(QString, keptIn);
    TWorld w;
    QVERIFY(w.ready);
    // The fields after the state are total, choice, fillIn, typing and operation, as compared
    // later: 14 = 2 + 4 + 3 + 5.
    TStudentRow marked{w.classId, 3, u"学生3"_s, u"T03"_s, ssMarked, 14, 2, 4, 3, 5};
    QVERIFY(w.session->Db().SetScores(marked));
    // Seat 2 has scores but no saved sheet, so there is nothing to keep.
    QVERIFY(w.session->Db().SetScores({w.classId, 2, u"学生2"_s, u"T02"_s, ssHandedIn, 9, 9, 0, 0, 0}));
    if (seat == 3)
        QVERIFY(w.session->Store().Save({kSchool, kGrade, kClass, 3}, "first"));
    const QString root = w.session->Store().Root();
    const QString keep = u"重考前/20261213-101010"_s;
    // A sheet is kept at root + keep folder + "/school/grade/class/seat.DJF", e.g. ".../1班/3.DJF"
    // for seat 3.
    const QString sheetBelow = u"/实验中学/初一/1班/%1.DJF"_s.arg(seat);
    if (before == u"kept") {
        QVERIFY(QDir().mkpath(QFileInfo(root + keep + sheetBelow).absolutePath()));
        QFile older(root + keep + sheetBelow);
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
    } else if (before == u"blocked") {
        // A file named "重考前" stops the keeping folder from being created below it.
        QFile blocker(root + u"重考前"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QVERIFY(w.session->Start(w.OneClass()).Ok());

    // The third argument names the folder the old sheet is kept in; ReExam returns whether it went
    // ahead.
    const bool done = w.session->ReExam({kSchool, kGrade, kClass, seat}, w.classId, keep);
    const auto row = *w.session->Db().Student(w.classId, seat);
    if (before == u"blocked") {
        // Nothing changes: the sheet stays, and so do the state and the scores.
        QVERIFY(!done);
        QCOMPARE(w.errors.size(), 1);
        QCOMPARE(w.session->Store().Load({kSchool, kGrade, kClass, 3}).value_or(QByteArray()),
                 QByteArray("first"));
        QCOMPARE(row->state, int(ssMarked));
        QCOMPARE(row->total, 14);
        QCOMPARE(w.RosterState(3), int(ssMarked));
        return;
    }
    QVERIFY(done);
    QVERIFY(w.errors.isEmpty());
    // A re-exam clears the state and all five scores, but keeps the ticket number.
    QCOMPARE(row->state, int(ssNotLoggedIn));
    QCOMPARE(QList<int>({row->total, row->choice, row->fillIn, row->typing, row->operation}),
             QList<int>({0, 0, 0, 0, 0}));
    QCOMPARE(row->allowId, u"T0%1"_s.arg(seat));
    QCOMPARE(w.RosterState(seat), int(ssNotLoggedIn));
    QVERIFY(!w.session->Store().GetSize({kSchool, kGrade, kClass, seat}));
    if (keptIn.isEmpty()) {
        // With no sheet to keep, not even the top keeping folder is created.
        QVERIFY(!QFileInfo::exists(root + u"重考前"_s));
        return;
    }
    QFile kept(root + keptIn + sheetBelow);
    QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
    QCOMPARE(kept.readAll(), QByteArray("first"));
    // A clash gets a new folder with "-2" after the name, and the older sheet at the first place
    // is left intact.
    if (before == u"kept") {
        QFile older(root + keep + sheetBelow);
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("older"));
    }
}

void tst_RoomRules::studentAddedDuringExam()
{
    TWorld w;
    QVERIFY(w.ready);
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    // Added in the records dialog during the exam: the login asks only the roster.
    QVERIFY(w.session->Db().AddStudent({w.classId, 4, u"学生4"_s, u"T04"_s, 1}));
    QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, 4).Encode()).value(0).code, 15);
    const int before = w.session->Roster().Count();
    // Appends the class's database students that the roster lacks, as not logged in; the same
    // login then gets 12.
    QVERIFY(w.session->AddMissingClassStudents());
    QCOMPARE(w.session->Roster().Count(), before + 1);
    QCOMPARE(w.RosterState(4), int(ssNotLoggedIn));
    QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, 4).Encode()).value(0).code, 12);
    // Nothing twice.
    QVERIFY(w.session->AddMissingClassStudents());
    QCOMPARE(w.session->Roster().Count(), before + 1);
}

void tst_RoomRules::disconnectResetsEveryEntry()
{
    TWorld w;
    QVERIFY(w.ready);
    // Grades mode lets students from two classes log in, here both from the same peer address.
    QVERIFY(w.session->Start(w.Grades()).Ok());
    // Two students took the exam on the same PC in turn; both are still listed in the exam.
    QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, 1).Encode()).value(0).code, 12);
    QCOMPARE(w.Send(MSG_LOGIN, Record(u"初二"_s, u"2班"_s, 1).Encode()).value(0).code, 12);
    TStudents &roster = w.session->Roster();
    QCOMPARE(roster.Count(), 2);
    // Stop is refused while students are in the exam.
    QVERIFY(!w.session->Stop());
    // One disconnect resets every entry of that peer, not only the latest, to not logged in with
    // the ip "...".
    w.session->ClientDisconnected(kPeer);
    for (int i = 0; i < roster.Count(); ++i) {
        QCOMPARE(roster.At(i).state, int(ssNotLoggedIn));
        QCOMPARE(roster.At(i).ip, u"..."_s);
    }
    QVERIFY(w.session->Stop());
}

// ---- the student list ----------------------------------------------------------------------

void tst_RoomRules::listColoursAndWidths_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("colour");
    // States 5 and 7 share a colour; the colour is read from column 1.
    QTest::newRow("not logged in") << 1 << QColor(150, 144, 150);
    QTest::newRow("registered") << 6 << QColor(110, 110, 110);
    QTest::newRow("in the exam") << 3 << QColor(0, 0, 0);
    QTest::newRow("finished") << 5 << QColor(0, 64, 128);
    QTest::newRow("marked") << 7 << QColor(0, 64, 128);
}

void tst_RoomRules::listColoursAndWidths()
{
    QFETCH(int, state);
    QFETCH(QColor, colour);
    TStudents roster;
    roster.SetClassStudent(1, u"甲"_s, QString(), u"..."_s, state, QString());
    QCOMPARE(roster.data(roster.index(0, 1), Qt::ForegroundRole).value<QColor>(), colour);
    // Column widths per mode: one class has 5 columns, unified 4, grades 7.
    const QList<int> one{50, 100, 100, 100, 100}, tk{100, 100, 100, 100},
        multi{100, 50, 50, 100, 100, 100, 100};
    for (const auto &[isTk, isOne, widths] :
         {std::tuple{false, true, one}, std::tuple{true, false, tk}, std::tuple{false, false, multi}}) {
        // SetMode takes (unified, oneClass) and changes the column count along with the widths.
        roster.SetMode(isTk, isOne);
        QList<int> got;
        for (int c = 0; c < roster.columnCount(); ++c)
            got << roster.ColumnWidth(c);
        QCOMPARE(got, widths);
    }
}

void tst_RoomRules::sortOrder_data()
{
    QTest::addColumn<bool>("oneClass");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("firstClick"); // column texts after one click
    // The seat column is 0 for one class and 2 for grades; names are compared without regard to
    // case (d, C, b, A).
    QTest::newRow("seats, one class") << true << 0 << QStringList{u"12"_s, u"3"_s, u"x"_s, u"-1"_s};
    QTest::newRow("names, one class") << true << 1 << QStringList{u"d"_s, u"C"_s, u"b"_s, u"A"_s};
    QTest::newRow("seats, grades") << false << 2 << QStringList{u"12"_s, u"3"_s, u"x"_s, u"-1"_s};
}

void tst_RoomRules::sortOrder()
{
    QFETCH(bool, oneClass);
    QFETCH(int, column);
    QFETCH(QStringList, firstClick);
    TStudents roster;
    roster.SetMode(false, oneClass);
    const QStringList seats{u"3"_s, u"x"_s, u"12"_s, u"-1"_s}, names{u"b"_s, u"C"_s, u"A"_s, u"d"_s};
    // Seats are first set to 100 upward, then overwritten below with texts of every kind.
    for (int i = 0; i < 4; ++i) {
        if (oneClass) {
            roster.SetClassStudent(i + 100, names[i], QString(), u"..."_s, 1, QString());
        } else {
            roster.AddStudent({.key = {kSchool, kGrade, kClass, i + 100},
                               .name = names[i],
                               .ip = u"..."_s,
                               .machine = u"..."_s,
                               .state = 1});
        }
    }
    // Seat texts of any kind (a text that is not a number counts as 0).
    for (int i = 0; i < 4; ++i)
        const_cast<TStudent &>(roster.At(i)).cells[oneClass ? 0 : 2] = seats[i];
    TStudentSort sort;
    sort.setSourceModel(&roster);
    auto texts = [&] {
        QStringList out;
        for (int r = 0; r < sort.rowCount(); ++r)
            out << sort.index(r, column).data().toString();
        return out;
    };
    // The first click sorts descending (Direction 1): 12, 3, then x as 0, then -1.
    sort.SortByColumn(column);
    QCOMPARE(texts(), firstClick);
    QCOMPARE(sort.Direction(), 1);
    sort.SortByColumn(column);
    QStringList reversed(firstClick.crbegin(), firstClick.crend());
    // Numeric columns count "x" as 0, so ascending puts it between -1 and 3.
    if (column != 1) // "x" and "-1"... "x" counts as 0: ascending is -1, x, 3, 12
        reversed = QStringList{u"-1"_s, u"x"_s, u"3"_s, u"12"_s};
    QCOMPARE(texts(), reversed);
    // A row that changes or arrives keeps its place until the next click.
    const QString before = texts().join(u',');
    QVERIFY(roster.FindBySeat(100));
    roster.SetState(ssInExam);
    QCOMPARE(texts().join(u','), before);
    if (oneClass)
        roster.SetClassStudent(200, u"0"_s, QString(), u"..."_s, 1, QString());
    else
        roster.AddStudent({.key = {kSchool, kGrade, kClass, 200},
                           .name = u"0"_s,
                           .ip = u"..."_s,
                           .machine = u"..."_s,
                           .state = 1});
    // The new row is the fifth, below the four in their old order.
    QCOMPARE(sort.rowCount(), 5);
    QCOMPARE(texts().mid(0, 4).join(u','), before);
}

namespace
{
// The list's comparator made callable from the test.
class TOpenSort : public TStudentSort
{
public:
    using TStudentSort::lessThan;
};
} // namespace

void tst_RoomRules::seatOrderIsStrictWeak_data()
{
    QTest::addColumn<bool>("oneClass");
    QTest::addColumn<QStringList>("seats");
    QTest::addColumn<QStringList>("ascending"); // the seat texts after two header clicks
    // Texts that are not numbers sit among the numbers as 0; equal keys keep their order.
    QTest::newRow("numbers and words, one class")
        << true << QStringList{u"2"_s, u"x"_s, u"1"_s, u"-3"_s, u"y"_s, u"0"_s}
        << QStringList{u"-3"_s, u"x"_s, u"y"_s, u"0"_s, u"1"_s, u"2"_s};
    QTest::newRow("numbers and words, grades")
        << false << QStringList{u"10"_s, u""_s, u"9"_s, u"abc"_s, u"-1"_s}
        << QStringList{u"-1"_s, u""_s, u"abc"_s, u"9"_s, u"10"_s};
    // With only words, every key is 0, so the rows keep their original order b, a, c.
    QTest::newRow("words only") << true << QStringList{u"b"_s, u"a"_s, u"c"_s}
                                << QStringList{u"b"_s, u"a"_s, u"c"_s};
}

void tst_RoomRules::seatOrderIsStrictWeak()
{
    QFETCH(bool, oneClass);
    QFETCH(QStringList, seats);
    QFETCH(QStringList, ascending);
    TStudents roster;
    roster.SetMode(false, oneClass);
    const int seatColumn = oneClass ? 0 : 2;
    for (int i = 0; i < seats.size(); ++i) {
        if (oneClass)
            roster.SetClassStudent(i + 100, u"n"_s, QString(), u"..."_s, 1, QString());
        else
            roster.AddStudent({.key = {kSchool, kGrade, kClass, i + 100},
                               .name = u"n"_s,
                               .ip = u"..."_s,
                               .machine = u"..."_s,
                               .state = 1});
        const_cast<TStudent &>(roster.At(i)).cells[seatColumn] = seats[i];
    }
    TOpenSort sort;
    sort.setSourceModel(&roster);
    const int n = int(seats.size());
    // Calls the protected comparator on indexes of the source model's seat column.
    auto less = [&](int a, int b) {
        return sort.lessThan(roster.index(a, seatColumn), roster.index(b, seatColumn));
    };
    auto equivalent = [&](int a, int b) { return !less(a, b) && !less(b, a); };
    // std::sort needs a strict weak order: irreflexive, transitive, and equivalence
    // (neither before the other) transitive as well.
    for (int a = 0; a < n; ++a) {
        QVERIFY2(!less(a, a), qPrintable(seats[a]));
        for (int b = 0; b < n; ++b)
            for (int c = 0; c < n; ++c) {
                const QString triple = seats[a] + u',' + seats[b] + u',' + seats[c];
                if (less(a, b) && less(b, c))
                    QVERIFY2(less(a, c), qPrintable(u"order: "_s + triple));
                if (equivalent(a, b) && equivalent(b, c))
                    QVERIFY2(equivalent(a, c), qPrintable(u"equivalence: "_s + triple));
            }
    }
    // As sortOrder shows, the first click on a column sorts descending and the second ascending.
    sort.SortByColumn(seatColumn); // descending
    sort.SortByColumn(seatColumn); // ascending
    QStringList got;
    for (int r = 0; r < sort.rowCount(); ++r)
        got << sort.index(r, seatColumn).data().toString();
    QCOMPARE(got, ascending);
}

void tst_RoomRules::reExamList_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("allowed");
    // Only states 5, 7 and 8 can be re-examined; state 9 is shown just like 1.
    QTest::newRow("1") << 1 << u"尚未登录"_s << QColor(150, 144, 150) << false;
    QTest::newRow("3") << 3 << u"正在考试"_s << QColor(170, 170, 170) << false;
    QTest::newRow("5") << 5 << u"完成考试"_s << QColor(0, 0, 10) << true;
    QTest::newRow("6") << 6 << u"注册成功"_s << QColor(110, 110, 110) << false;
    QTest::newRow("7") << 7 << u"已批阅"_s << QColor(0, 0, 10) << true;
    QTest::newRow("8") << 8 << u"部分批阅"_s << QColor(0, 0, 10) << true;
    QTest::newRow("9") << 9 << u"尚未登录"_s << QColor(150, 144, 150) << false;
}

void tst_RoomRules::reExamList()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(bool, allowed);
    QCOMPARE(ReExamStateText(state), text);
    // The colour comes from the state's image, not from the state itself.
    QCOMPARE(ReExamColour(ReExamStateImage(state)), colour);
    QCOMPARE(ReExamAllowed(state), allowed);
}

// ---- paper-set copy ------------------------------------------------------------------------

void tst_RoomRules::paperCopy_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("new target") << u"new"_s << int(TPaperCopy::Ok) << true;
    QTest::newRow("overwrite, Yes") << u"yes"_s << int(TPaperCopy::Ok) << true;
    QTest::newRow("overwrite, No") << u"no"_s << int(TPaperCopy::Refused) << false;
    QTest::newRow("cancelled") << u"cancel"_s << int(TPaperCopy::Cancelled) << false;
    QTest::newRow("target open elsewhere") << u"locked"_s << int(TPaperCopy::Locked) << false;
    QTest::newRow("source open elsewhere") << u"source locked"_s << int(TPaperCopy::Locked) << false;
    // A read-only source is still copied, and the copy comes out writable.
    QTest::newRow("read-only source") << u"read-only"_s << int(TPaperCopy::Ok) << true;
    QTest::newRow("missing source") << u"missing"_s << int(TPaperCopy::NoSource) << false;
    // Paths of more than 254 characters are copied whole, not cut.
    QTest::newRow("long paths, overwrite") << u"long"_s << int(TPaperCopy::Ok) << true;
}

void tst_RoomRules::paperCopy()
{
    QFETCH(QString, situation);
    QFETCH(int, result);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    // Two folders of 120 characters each push both the source and target paths past 254
    // characters.
    const QString deep =
        situation == u"long"_s ? QString(120, u'd') + u'/' + QString(120, u'e') + u'/' : QString();
    const QString folder = dir.filePath(deep + u"试卷集"_s);
    const QString source = dir.filePath(deep + u"src.TX"_s), target = folder + u"/新建试卷集.TX"_s;
    if (!deep.isEmpty()) {
        QVERIFY(source.size() > 254 && target.size() > 254);
        QVERIFY(QDir().mkpath(dir.filePath(deep)));
    }
    // 3 MiB plus "end", big enough that the copy reports progress at least three times and the
    // last bytes can be checked.
    const QByteArray bytes = QByteArray(3 << 20, 'p') + "end";
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    // In every case except "new", an old target with the text "old" exists, so the copy has to ask
    // before replacing it.
    if (situation != u"new"_s) {
        QVERIFY(QDir().mkpath(folder));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old") == 3);
    }
    if (situation == u"missing"_s)
        QVERIFY(QFile::remove(source));
    if (situation == u"read-only"_s)
        QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner));
    // An exclusive lock on the target, or on the source in "source locked", makes the copy return
    // Locked without asking.
    QFile holder(situation == u"source locked"_s ? source : target);
    if (situation.endsWith(u"locked"_s))
        QVERIFY(holder.open(QIODevice::ReadOnly) && LockFileExclusive(holder));
    TPaperCopyHooks hooks;
    int asked = 0, reports = 0;
    // Counts the questions; only "no" refuses.
    hooks.ConfirmOverwrite = [&](const QString &) {
        ++asked;
        return situation != u"no"_s;
    };
    // In "cancel", returning false partway through (0 < done < total) stops the copy, and the old
    // target must survive.
    hooks.Progress = [&](qint64 done, qint64 total) {
        ++reports;
        return !(situation == u"cancel"_s && done > 0 && done < total);
    };
    QCOMPARE(int(CopyPaperSet(source, target, hooks)), result);
    QFile out(target);
    if (replaced) {
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), bytes);
        // The target is writable even when the source was read-only.
        QVERIFY(QFileInfo(target).isWritable());
        QVERIFY(reports >= 3);
    } else if (situation != u"new"_s && situation != u"missing"_s) {
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), QByteArray("old"));
    }
    // Exactly one question where an existing target is reached; none for new, missing or locked;
    // and afterwards the folder holds at most the target itself, so no temporary file is left
    // beside it.
    QCOMPARE(asked, situation == u"yes"_s || situation == u"no"_s || situation == u"cancel"_s ||
                            situation == u"read-only"_s || situation == u"long"_s
                        ? 1
                        : 0);
    // No temporary file is left beside the target.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), QFileInfo::exists(target) ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_RoomRules)
#include "tst_roomrules.moc"
