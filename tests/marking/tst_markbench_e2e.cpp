// markbench end to end on a private X display: the logon, a class marked by hand with
// Enter and Esc while the machine marks the rest, up to "试卷已全部批阅完成！"; a second
// start hands over to the first; a running console is asked about.
#include "Connection.h"
#include "Djfile.h"
#include "Examdb.h"
#include "Installroot.h"
#include "Schema.h"
#include "Settings.h"
#include "Testsheets.h"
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
    const QProcessEnvironment env = m_x.env();
    for (const char *name : {"EXAM_ROOT", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, env.value(QString::fromLatin1(name)).toUtf8());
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
            TStudentRow r;
            r.classId = c == 0 ? m_class1 : m_class2;
            r.seat = seat;
            r.name = u"学生%1"_s.arg(seat);
            r.state = 5;
            QVERIFY(db.AddStudent(r));
            // The first class needs the teacher for its operation questions.
            QVERIFY(store.Save(u"一中"_s, u"初一"_s, test::MarkingSheet(seat, u"初一"_s, cls, c == 0), seat,
                               cls));
        }
    }
}

bool TestMarkbenchE2E::logon(QProcess &p)
{
    p.setProcessEnvironment(m_x.env());
    p.start(qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/markbench"_s, {});
    if (!p.waitForStarted())
        return false;
    const QString logon = m_x.waitWindow(u"用户登录"_s);
    if (logon.isEmpty() || !m_x.focus(logon))
        return false;
    return m_x.type(logon, InitialUserPassword()) && m_x.key(logon, u"Return"_s);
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
    const QString done = m_x.waitWindow(u"提示"_s);
    QVERIFY(!done.isEmpty());
    QVERIFY(m_x.key(done, u"Return"_s));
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
    QCOMPARE(sheet.LoadSheet(store, u"一中"_s, u"初一"_s, 1, u"1班"_s, QString()), TSheetLoad::Loaded);
    QCOMPARE(sheet.First(qkChoice)->State, quint32(msByTeacher));
    QCOMPARE(sheet.First(qkOperate)->State, quint32(msByTeacher));
    QCOMPARE(sheet.First(qkFillIn)->State, quint32(msByMachine));

    // A second start brings the first forward and ends with 1.
    QProcess second;
    second.setProcessEnvironment(m_x.env());
    second.start(qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/markbench"_s, {});
    QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    p.terminate();
    QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(10000));
}

void TestMarkbenchE2E::startRules()
{
    // A stand-in console: the question is asked; No ends the program.
    // The stand-in console holds the console's name as the console does.
    std::optional<TSingleInstance> console(std::in_place, u"TManageDlg"_s);
    QCOMPARE(console->claim(), TSingleInstance::Claim::Claimed);
    QProcess p;
    p.setProcessEnvironment(m_x.env());
    p.start(qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/markbench"_s, {});
    const QString box = m_x.waitWindow(u"提示"_s);
    QVERIFY(!box.isEmpty());
    // The box may take a moment after it is mapped before it takes keys.
    for (int i = 0; i < 5 && p.state() != QProcess::NotRunning; ++i) {
        QTest::qWait(400);
        m_x.key(box, u"alt+n"_s);
        p.waitForFinished(2000);
    }
    QCOMPARE(p.state(), QProcess::NotRunning);
    QCOMPARE(p.exitCode(), 0);
    console.reset();

    // A killed holder leaves its socket behind: the next start claims the name anyway; a
    // cancelled logon ends with 3.
    QProcess killed;
    killed.setProcessEnvironment(m_x.env());
    killed.start(qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/markbench"_s, {});
    QVERIFY(!m_x.waitWindow(u"用户登录"_s).isEmpty());
    killed.kill();
    QVERIFY(killed.state() == QProcess::NotRunning || killed.waitForFinished(10000));
    QVERIFY(m_x.waitGone(u"用户登录"_s, 10000));
    QProcess again;
    again.setProcessEnvironment(m_x.env());
    again.start(qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/markbench"_s, {});
    const QString logon = m_x.waitWindow(u"用户登录"_s);
    QVERIFY(!logon.isEmpty());
    QVERIFY(m_x.key(logon, u"Escape"_s));
    QVERIFY(again.state() == QProcess::NotRunning || again.waitForFinished(10000));
    QCOMPARE(again.exitCode(), 3);
}

QTEST_GUILESS_MAIN(TestMarkbenchE2E)
#include "tst_markbench_e2e.moc"
