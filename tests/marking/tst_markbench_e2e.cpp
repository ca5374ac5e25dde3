// markbench end to end on a private X display: the logon, a class marked by hand with
// Enter and Esc while the machine marks the rest, up to "试卷已全部批阅完成！"; a second
// start hands over to the first; a running console is asked about.
#include "Backends.h"
#include "Connection.h"
#include "Djfile.h"
#include "Examdb.h"
#include "Installroot.h"
#include "Schema.h"
#include "Settings.h"
#include "Testsheets.h"
#include "Windowclasses.h"
#include "Xsession.h"

#include "Singleinstance.h"

#include <QProcess>
#include <QTest>
#include <optional>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{
const QString kMain = u"琦渊中小学《信息技术》考试系统-阅卷程序2.3"_s;
}

class TestMarkbenchE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void markByHand();
    void startRules();

private:
    void prepare();
    bool logon(QProcess &p);
    test::TXSession m_x;
    int m_class1 = 0, m_class2 = 0;
};

void TestMarkbenchE2E::initTestCase()
{
    QVERIFY2(m_x.start(), "Xvfb and xdotool are installed by scripts/install-deps");
    m_x.share();
    prepare();
}

void TestMarkbenchE2E::prepare()
{
    OpenSettings()->setValue(u"DirRoot"_s, m_x.path(u"tmp"_s));
    QString error;
    auto conn = TDbConnection::Open(TDbSettings::Read(), &error);
    QVERIFY2(conn, qPrintable(error));
    TExamDb db(conn->Database());
    TDJFile store;
    QVERIFY(store.SetRoot(DefaultFolder(u"学生答卷"_s)));
    m_class1 = *db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    m_class2 = *db.AddClass(u"一中"_s, u"初一"_s, u"2班"_s);
    for (int c = 0; c < 2; ++c) {
        const QString cls = c == 0 ? u"1班"_s : u"2班"_s;
        for (int seat = 1; seat <= 2; ++seat) {
            TStudentRow r =
                testdb::StudentRow(c == 0 ? m_class1 : m_class2, seat, u"学生%1"_s.arg(seat), QString(), 5);
            QVERIFY(db.AddStudent(r));
            // The first class needs the teacher for its operation questions.
            QVERIFY(store.Save({u"一中"_s, u"初一"_s, cls, seat},
                               test::MarkingSheet(seat, u"初一"_s, cls, c == 0)));
        }
    }
}

bool TestMarkbenchE2E::logon(QProcess &p)
{
    return m_x.launch(p, u"markbench"_s) && m_x.logon(InitialUserPassword());
}

void TestMarkbenchE2E::markByHand()
{
    QProcess p;
    QVERIFY(logon(p));
    const QString win = m_x.waitWindow(kMain);
    QVERIFY(!win.isEmpty());
    QVERIFY(m_x.focus(win));
    QTest::qWait(1500); // the first student's sheet opens 500 ms after the window
    // Default options: each key marks the shown question, then the machine marks on to the
    // next question it cannot decide: the choice, then seat 1's and seat 2's operations.
    QVERIFY(m_x.key(win, u"Return"_s));
    QTest::qWait(1500);
    QVERIFY(m_x.key(win, u"Return"_s));
    QTest::qWait(1500);
    QVERIFY(m_x.key(win, u"Escape"_s));
    QVERIFY(m_x.answer(u"提示"_s, u"Return"_s));
    QVERIFY(m_x.waitGone(u"提示"_s, 10000));

    QString error;
    auto conn = TDbConnection::Open(TDbSettings::Read(), &error);
    QVERIFY(conn);
    TExamDb db(conn->Database());
    const auto s1 = *db.Student(m_class1, 1);
    const auto s2 = *db.Student(m_class1, 2);
    QCOMPARE(s1->state, 7);
    QCOMPARE(s1->total, 2 + 4 + 10); // the choice and the operation by the teacher, right
    QCOMPARE(s2->state, 7);
    QCOMPARE(s2->total, 2 + 4); // the operation wrong (Esc)
    QCOMPARE((*db.Student(m_class2, 1))->state, 7);
    QCOMPARE((*db.Student(m_class2, 2))->state, 7);
    TDJFile store;
    store.SetRoot(DefaultFolder(u"学生答卷"_s));
    TMarkSubjects sheet;
    QCOMPARE(sheet.LoadSheet(store, TSeatKey{u"一中"_s, u"初一"_s, u"1班"_s, 1}, QString()),
             TSheetLoad::Loaded);
    QCOMPARE(sheet.First(qkChoice)->State, quint32(msByTeacher));
    QCOMPARE(sheet.First(qkOperate)->State, quint32(msByTeacher));
    QCOMPARE(sheet.First(qkFillIn)->State, quint32(msByMachine));

    // A second start brings the first forward and ends with 1.
    QCOMPARE(m_x.runToEnd(u"markbench"_s), 1);
    p.terminate();
    QVERIFY(test::WaitEnded(p, 10000));
}

void TestMarkbenchE2E::startRules()
{
    // A stand-in console: the question is asked; No ends the program.
    // The stand-in console holds the console's name as the console does.
    std::optional<TSingleInstance> console(std::in_place, windowclass::Console);
    QCOMPARE(console->claim(), TSingleInstance::Claim::Claimed);
    QCOMPARE(m_x.runAnswering(u"markbench"_s, u"提示"_s, u"alt+n"_s), 0);
    console.reset();

    // A killed holder leaves its socket behind: the next start claims the name anyway; a
    // cancelled logon ends with 3.
    QProcess killed;
    m_x.launch(killed, u"markbench"_s);
    QVERIFY(!m_x.waitWindow(u"用户登录"_s).isEmpty());
    killed.kill();
    QVERIFY(test::WaitEnded(killed, 10000));
    QVERIFY(m_x.waitGone(u"用户登录"_s, 10000));
    QProcess again;
    m_x.launch(again, u"markbench"_s);
    QVERIFY(m_x.answer(u"用户登录"_s, u"Escape"_s));
    QVERIFY(test::WaitEnded(again, 10000));
    QCOMPARE(again.exitCode(), 3);
}

QTEST_GUILESS_MAIN(TestMarkbenchE2E)
#include "tst_markbench_e2e.moc"
