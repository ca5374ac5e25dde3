// The session roster: state texts and images, the three row layouts, the current-entry
// operations, many adds and Clear.
#include "Students.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

// Each slot builds its own TStudents, so no state carries from one test to the next; stateTexts,
// layouts and modelTesterUnderChanges run once for each row that their _data slot adds.
class tst_Students : public QObject
{
    Q_OBJECT
private slots:
    void stateTexts_data();
    void stateTexts();
    void layouts_data();
    void layouts();
    void classStudentUpdateShowsText();
    void noCurrentEntry();
    void setStateOnlyIfChanged();
    void lookupsFirstMatchAndMiss();
    void manyAddsAndClear();
    void iteration();
    void modelTesterUnderChanges_data();
    void modelTesterUnderChanges();
};

void tst_Students::stateTexts_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("text");
    // The image column holds the index the roster reports under StateImageRole. Codes 3 and 4
    // share index 2; codes 5, 7 and 8 share index 3; code 6 alone gets index 1; every other code
    // gets index 0.
    QTest::addColumn<int>("image");
    // The console loads the stored code when it is 5, 7 or 8 and 1 otherwise.
    QTest::newRow("1 not logged in") << 1 << QStringLiteral("尚未登录") << 0;
    QTest::newRow("3 in exam") << 3 << QStringLiteral("正在考试") << 2;
    QTest::newRow("4 like 3") << 4 << QStringLiteral("正在考试") << 2;
    QTest::newRow("5 handed in") << 5 << QStringLiteral("完成考试") << 3;
    QTest::newRow("6 registered") << 6 << QStringLiteral("注册成功") << 1;
    QTest::newRow("7 marked") << 7 << QStringLiteral("完成考试") << 3;
    QTest::newRow("8 partly marked") << 8 << QStringLiteral("完成考试") << 3;
    // Codes 9 and 0 fall back to the same text and image as code 1.
    QTest::newRow("9 unknown here") << 9 << QStringLiteral("尚未登录") << 0;
    QTest::newRow("0 unknown") << 0 << QStringLiteral("尚未登录") << 0;
}

void tst_Students::stateTexts()
{
    QFETCH(int, stored);
    QFETCH(QString, text);
    QFETCH(int, image);
    TStudents roster;
    // SetMode(false, true) is the one-class layout. SetClassStudent adds seat 12 as the only row
    // and leaves it current, so GetState and row 0 both refer to it.
    roster.SetMode(false, true);
    roster.SetClassStudent(12, QStringLiteral("张三"), QString(), QStringLiteral("..."), stored,
                           QStringLiteral("1230001"));
    // The stored code comes back unchanged, even for 0 and 9; only the shown text and image are
    // mapped.
    QCOMPARE(roster.GetState(), stored);
    // The state column is asked of the roster because its position depends on the layout: column 1
    // in the unified exam, 2 for one class, 4 for several classes.
    const QModelIndex stateCell = roster.index(0, roster.StateColumn());
    QCOMPARE(roster.data(stateCell).toString(), text);
    QCOMPARE(roster.data(roster.index(0, 0), TStudents::StateImageRole).toInt(), image);
    // The picture comes from column 0 under DecorationRole, the same cell that carries
    // StateImageRole.
    const QImage picture = roster.data(roster.index(0, 0), Qt::DecorationRole).value<QImage>();
    QVERIFY(!picture.isNull());
    // The four pictures differ from each other.
    TStudents other;
    // A second roster gets a state with a different image index: code 1 (index 0) when this row
    // shows index 3, otherwise code 5 (index 3). For example, row "3 in exam" (index 2) is
    // compared with code 5's picture.
    other.SetClassStudent(1, QString(), QString(), QString(), image == 3 ? 1 : 5, QString());
    QVERIFY(other.data(other.index(0, 0), Qt::DecorationRole).value<QImage>() != picture);
}

void tst_Students::layouts_data()
{
    QTest::addColumn<bool>("tk");
    QTest::addColumn<bool>("oneClass");
    QTest::addColumn<QStringList>("row");
    // Row is the whole expected first row, left to right, after state, IP and machine are set;
    // firstHeader is column 0's header.
    QTest::addColumn<QString>("firstHeader");
    QTest::newRow("unified exam") << true << false
                                  << QStringList{QStringLiteral("1230007"), QStringLiteral("正在考试"),
                                                 QStringLiteral("10.0.0.7"), QStringLiteral("PC07")}
                                  << QStringLiteral("准考证号");
    // With tk set, the one-class flag has no effect, and the same four columns appear as in the
    // plain unified exam.
    QTest::newRow("unified wins over one class")
        << true << true
        << QStringList{QStringLiteral("1230007"), QStringLiteral("正在考试"), QStringLiteral("10.0.0.7"),
                       QStringLiteral("PC07")}
        << QStringLiteral("准考证号");
    // Several classes show grade, class, seat and name before state, IP and machine, seven columns
    // in all; the school in the key appears in no column.
    QTest::newRow("several classes") << false << false
                                     << QStringList{QStringLiteral("初一"),     QStringLiteral("2班"),
                                                    QStringLiteral("7"),        QStringLiteral("李四"),
                                                    QStringLiteral("正在考试"), QStringLiteral("10.0.0.7"),
                                                    QStringLiteral("PC07")}
                                     << QStringLiteral("年段");
}

void tst_Students::layouts()
{
    QFETCH(bool, tk);
    QFETCH(bool, oneClass);
    QFETCH(QStringList, row);
    QFETCH(QString, firstHeader);
    TStudents roster;
    roster.SetMode(tk, oneClass);
    // The spy is attached before AddStudent, so the single insertion it causes is counted.
    QSignalSpy inserted(&roster, &QAbstractItemModel::rowsInserted);
    roster.AddStudent({.key = {QStringLiteral("一中"), QStringLiteral("初一"), QStringLiteral("2班"), 7},
                       .name = QStringLiteral("李四"),
                       .allowId = QStringLiteral("1230007"),
                       .ip = QStringLiteral("..."),
                       .machine = QStringLiteral("..."),
                       .state = 1});
    QCOMPARE(inserted.size(), 1);
    // These setters act on the entry AddStudent left current and return true; the "..."
    // placeholders for IP and machine are replaced by the new values.
    QVERIFY(roster.SetState(3));
    QVERIFY(roster.SetIP(QStringLiteral("10.0.0.7")));
    QVERIFY(roster.SetMachineName(QStringLiteral("PC07")));
    // The column count must match the expected row: four for the unified layout, seven for several
    // classes.
    QCOMPARE(roster.columnCount(), row.size());
    QStringList shown;
    for (int c = 0; c < roster.columnCount(); ++c)
        shown << roster.data(roster.index(0, c)).toString();
    QCOMPARE(shown, row);
    QCOMPARE(roster.headerData(0, Qt::Horizontal).toString(), firstHeader);
    // The state and IP headers are located through StateColumn and IPColumn, so the check holds in
    // every layout.
    QCOMPARE(roster.headerData(roster.StateColumn(), Qt::Horizontal).toString(), QStringLiteral("考试状态"));
    QCOMPARE(roster.headerData(roster.IPColumn(), Qt::Horizontal).toString(), QStringLiteral("IP地址"));
}

void tst_Students::classStudentUpdateShowsText()
{
    TStudents roster;
    roster.SetMode(false, true);
    // SetClassStudent returns the seat, 5 both times. A second call for the same seat updates that
    // row instead of adding one, so rowCount stays 1.
    QCOMPARE(roster.SetClassStudent(5, QStringLiteral("甲"), QString(), QStringLiteral("..."), 1,
                                    QStringLiteral("T1")),
             5);
    QCOMPARE(roster.SetClassStudent(5, QStringLiteral("乙"), QStringLiteral("PC5"),
                                    QStringLiteral("10.0.0.5"), 6, QStringLiteral("T2")),
             5);
    QCOMPARE(roster.rowCount(), 1);
    QStringList shown;
    for (int c = 0; c < roster.columnCount(); ++c)
        shown << roster.data(roster.index(0, c)).toString();
    // The one-class row reads seat, name, state text, IP and machine; the second call's values
    // replace all of the first call's.
    QCOMPARE(shown, (QStringList{QStringLiteral("5"), QStringLiteral("乙"), QStringLiteral("注册成功"),
                                 QStringLiteral("10.0.0.5"), QStringLiteral("PC5")}));
    // The allow ID is no column in this layout, yet it is kept and read back through GetAllowID.
    QCOMPARE(roster.GetAllowID(), QStringLiteral("T2"));
    QCOMPARE(roster.GetName(), QStringLiteral("乙"));
    QCOMPARE(roster.GetState(), 6);
    QCOMPARE(roster.data(roster.index(0, 0), TStudents::StateImageRole).toInt(), 1);
}

void tst_Students::noCurrentEntry()
{
    // An empty roster has no current entry. The getters give 0 and empty strings, and every setter
    // returns false, whatever the second argument of SetState.
    TStudents roster;
    QCOMPARE(roster.GetState(), 0);
    QCOMPARE(roster.GetName(), QString());
    QCOMPARE(roster.GetIP(), QString());
    QCOMPARE(roster.GetAllowID(), QString());
    QVERIFY(!roster.SetState(5));
    QVERIFY(!roster.SetState(5, true));
    QVERIFY(!roster.SetIP(QStringLiteral("1.2.3.4")));
    QVERIFY(!roster.SetMachineName(QStringLiteral("x")));
    // A failed lookup leaves the current entry as it was.
    roster.SetClassStudent(1, QStringLiteral("甲"), QString(), QString(), 1, QString());
    QVERIFY(!roster.FindBySeat(2));
    QCOMPARE(roster.GetName(), QStringLiteral("甲"));
}

void tst_Students::setStateOnlyIfChanged()
{
    TStudents roster;
    roster.SetMode(false, true);
    roster.SetClassStudent(3, QStringLiteral("甲"), QString(), QString(), 3, QString());
    // dataChanged is counted only from here, after the row already holds state 3.
    QSignalSpy changed(&roster, &QAbstractItemModel::dataChanged);
    // With the second argument true, setting the value the entry already has returns false and
    // emits nothing.
    QVERIFY(!roster.SetState(3, true));
    QCOMPARE(changed.size(), 0);
    // Without that argument, the same value is written anyway: the call returns true and
    // dataChanged fires.
    QVERIFY(roster.SetState(3));
    QVERIFY(changed.size() > 0);
    // With the flag set, a real change from 3 to 5 goes through and the state cell shows the new
    // text.
    QVERIFY(roster.SetState(5, true));
    QCOMPARE(roster.data(roster.index(0, roster.StateColumn())).toString(), QStringLiteral("完成考试"));
}

void tst_Students::lookupsFirstMatchAndMiss()
{
    TStudents roster;
    roster.SetMode(false, false);
    // Seat 4 of 1班 in two grades: 初一's first, 初二's second.
    struct TSeatFour {
        QString grade, name, allowId, ip;
    };
    for (const TSeatFour &s : {TSeatFour{QStringLiteral("初一"), QStringLiteral("first"), QStringLiteral("A"),
                                         QStringLiteral("ip1")},
                               TSeatFour{QStringLiteral("初二"), QStringLiteral("second"),
                                         QStringLiteral("B"), QStringLiteral("ip2")}})
        roster.AddStudent({.key = {QStringLiteral("一中"), s.grade, QStringLiteral("1班"), 4},
                           .name = s.name,
                           .allowId = s.allowId,
                           .ip = s.ip,
                           .machine = QString(),
                           .state = 1});
    // Both students sit at seat 4, so FindBySeat stops at the first one added, 初一's.
    QVERIFY(roster.FindBySeat(4));
    QCOMPARE(roster.GetName(), QStringLiteral("first"));
    // FindByIP moves the current entry to the second student.
    QVERIFY(roster.FindByIP(QStringLiteral("ip2")));
    QCOMPARE(roster.GetName(), QStringLiteral("second"));
    QVERIFY(!roster.FindByIP(QStringLiteral("IP2"))); // exact comparison
    // FindStudent matches all four parts of the key, so changing only the school makes it miss.
    QVERIFY(roster.FindStudent({QStringLiteral("一中"), QStringLiteral("初二"), QStringLiteral("1班"), 4}));
    QCOMPARE(roster.GetAllowID(), QStringLiteral("B"));
    QVERIFY(!roster.FindStudent({QStringLiteral("二中"), QStringLiteral("初二"), QStringLiteral("1班"), 4}));
}

void tst_Students::manyAddsAndClear()
{
    TStudents roster;
    roster.SetMode(false, false);
    const int n = 150;
    // Seat i makes every key distinct, while school, grade and class cycle over 3, 5 and 7 values
    // and states run 1 to 8. Since i / 200 is 0 for all i below 150, the IPs are 10.0.0.i; i = 17
    // gives key 校2, 级2, 班3, seat 17, state 2 and IP 10.0.0.17.
    for (int i = 0; i < n; ++i)
        roster.AddStudent({.key = {QStringLiteral("校%1").arg(i % 3), QStringLiteral("级%1").arg(i % 5),
                                   QStringLiteral("班%1").arg(i % 7), i},
                           .name = QStringLiteral("名%1").arg(i),
                           .allowId = QStringLiteral("T%1").arg(i),
                           .ip = QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i),
                           .machine = QString(),
                           .state = 1 + i % 8});
    QCOMPARE(roster.rowCount(), n);
    QCOMPARE(roster.Count(), n);
    // For each i, the lookup by allow ID and the lookup by key must land on the same student.
    for (int i = 0; i < n; ++i) {
        QVERIFY(roster.FindByAllowID(QStringLiteral("T%1").arg(i)));
        QCOMPARE(roster.GetName(), QStringLiteral("名%1").arg(i));
        QCOMPARE(roster.GetState(), 1 + i % 8);
        QVERIFY(roster.FindStudent({QStringLiteral("校%1").arg(i % 3), QStringLiteral("级%1").arg(i % 5),
                                    QStringLiteral("班%1").arg(i % 7), i}));
        QCOMPARE(roster.GetAllowID(), QStringLiteral("T%1").arg(i));
        // Column 3 is the name in this layout, so row i holding the i-th student added shows that
        // adding keeps insertion order.
        QCOMPARE(roster.data(roster.index(i, 3)).toString(), QStringLiteral("名%1").arg(i));
    }
    // Clear emits exactly one modelReset. Afterwards no lookup finds a student and there is no
    // current entry for SetState to change.
    QSignalSpy reset(&roster, &QAbstractItemModel::modelReset);
    roster.Clear();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(roster.rowCount(), 0);
    QVERIFY(!roster.FindByAllowID(QStringLiteral("T0")));
    QVERIFY(!roster.FindBySeat(0));
    QVERIFY(!roster.FindByIP(QStringLiteral("10.0.0.0")));
    QVERIFY(!roster.FindStudent({QStringLiteral("校0"), QStringLiteral("级0"), QStringLiteral("班0"), 0}));
    QCOMPARE(roster.GetState(), 0);
    QVERIFY(!roster.SetState(1));
}

void tst_Students::iteration()
{
    TStudents roster;
    // On an empty roster, First leaves Eof true at once.
    roster.First();
    QVERIFY(roster.Eof());
    // Seats are added as 9, 3, 5. First and Next walk them in that insertion order, not by seat,
    // and each step makes the visited student current for GetName.
    for (int seat : {9, 3, 5})
        roster.SetClassStudent(seat, QString::number(seat), QString(), QString(), 1, QString());
    QStringList order;
    for (roster.First(); !roster.Eof(); roster.Next())
        order << roster.GetName();
    QCOMPARE(order, (QStringList{QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("5")}));
    QCOMPARE(roster.GetState(), 0); // past the end: no current entry
}

void tst_Students::modelTesterUnderChanges_data()
{
    QTest::addColumn<bool>("tk");
    QTest::addColumn<bool>("oneClass");
    QTest::newRow("one class") << false << true;
    QTest::newRow("several grades") << false << false;
    QTest::newRow("unified exam") << true << false;
}

void tst_Students::modelTesterUnderChanges()
{
    // Qt's model checker watches the roster and its sorted view while rows arrive, change,
    // go and the layout switches; it fails the test on the first broken contract.
    QFETCH(bool, tk);
    QFETCH(bool, oneClass);
    TStudents roster;
    TStudentSort sorted;
    // Both testers are attached before SetMode and the adds, so they see every change to the
    // roster and to the sorted view over it.
    sorted.setSourceModel(&roster);
    QAbstractItemModelTester checkRoster(&roster, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester checkSorted(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
    roster.SetMode(tk, oneClass);
    for (int seat = 1; seat <= 6; ++seat) {
        // In the one-class layout rows come from SetClassStudent; in the others they come from
        // AddStudent with the same school, grade and class for all six seats.
        if (oneClass && !tk)
            roster.SetClassStudent(seat, u"生%1"_s.arg(seat), QString(), u"..."_s, ssNotLoggedIn,
                                   u"T%1"_s.arg(seat));
        else
            roster.AddStudent({.key = {u"一中"_s, u"初一"_s, u"1班"_s, seat},
                               .name = u"生%1"_s.arg(seat),
                               .allowId = u"T%1"_s.arg(seat),
                               .ip = u"..."_s,
                               .state = ssNotLoggedIn});
        // The testers fail the test through QtTest, so the loop stops at the first broken
        // contract.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(roster.rowCount(), 6);
    // Sorting the view leaves the roster's order alone; the *At calls below take roster rows,
    // where row 2 is seat 3.
    sorted.SortByColumn(0);
    QVERIFY(roster.SetStateAt(2, ssInExam));
    QVERIFY(roster.SetIPAt(2, u"10.0.0.3"_s));
    QVERIFY(roster.SetMachineNameAt(2, u"PC3"_s));
    // Rows run 0 to 5, so row 6 is refused.
    QVERIFY(!roster.SetStateAt(6, ssInExam));
    QVERIFY(roster.FindBySeat(5));
    // FindBySeat(5) made seat 5, at row 4, current, and this hands it in.
    QVERIFY(roster.SetState(ssHandedIn));

    QSignalSpy removed(&roster, &QAbstractItemModel::rowsRemoved);
    QVERIFY(roster.RemoveAt(0));
    QCOMPARE(removed.size(), 1);
    // The second signal argument is the first removed row, here 0 (seat 1); both the roster and
    // the view drop to 5 rows.
    QCOMPARE(removed[0][1].toInt(), 0);
    QCOMPARE(roster.rowCount(), 5);
    QCOMPARE(sorted.rowCount(), 5);
    // The current entry follows its student to his new row.
    QCOMPARE(roster.GetName(), u"生5"_s);
    QCOMPARE(roster.GetState(), int(ssHandedIn));
    // Seat 3 moved from row 2 to row 1 and kept its IP.
    QCOMPARE(roster.At(1).ip, u"10.0.0.3"_s);
    // Removing the current entry leaves none; a row out of range is refused.
    QVERIFY(roster.RemoveAt(3));
    QCOMPARE(roster.GetName(), QString());
    // With 4 rows left, rows 4 and -1 are refused without a signal, so the spy stays at 2.
    QVERIFY(!roster.RemoveAt(4));
    QVERIFY(!roster.RemoveAt(-1));
    QCOMPARE(removed.size(), 2);
    // Rows by key: the one class keeps no names of its class in its entries.
    if (!(oneClass && !tk)) {
        // Row gives the row of a full key, 1 for seat 3 after the removal, and -1 when any part
        // differs, here the class.
        QCOMPARE(roster.Row({u"一中"_s, u"初一"_s, u"1班"_s, 3}), 1);
        QCOMPARE(roster.Row({u"一中"_s, u"初一"_s, u"2班"_s, 3}), -1);
    }
    // Switching to the opposite mode while rows remain, then clearing, is watched by both testers
    // too; the sorted view ends empty.
    roster.SetMode(!tk, !oneClass);
    roster.Clear();
    QCOMPARE(sorted.rowCount(), 0);
}

QTEST_GUILESS_MAIN(tst_Students)
#include "tst_students.moc"
