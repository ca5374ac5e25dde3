// ticketgen end to end on a private X display: the logon, numbers generated through
// "自动生成准考证" and one typed through "手动输入准考证"; a second start hands over to the
// first; a running console keeps it from starting.
#include "Backends.h"
#include "Connection.h"
#include "Examdb.h"
#include "Schema.h"
#include "Windowclasses.h"
#include "Xsession.h"

#include "Singleinstance.h"

#include <QTest>
#include <optional>

using namespace exam;
using namespace Qt::StringLiterals;

class TestTicketgenE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tickets();
    void consoleRunning();

private:
    test::TXSession m_x;
    int m_class = 0;
};

void TestTicketgenE2E::initTestCase()
{
    QVERIFY2(m_x.start(), "Xvfb and xdotool are installed by scripts/install-deps");
    m_x.share();
    auto conn = TDbConnection::Open(TDbSettings::Read());
    QVERIFY(conn);
    TExamDb db(conn->Database());
    m_class = *db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    for (int seat = 1; seat <= 3; ++seat) {
        TStudentRow r = testdb::StudentRow(m_class, seat, u"学生%1"_s.arg(seat));
        QVERIFY(db.AddStudent(r));
    }
}

void TestTicketgenE2E::tickets()
{
    QProcess p;
    QVERIFY(m_x.launch(p, u"ticketgen"_s));
    QVERIFY(m_x.logon(InitialUserPassword()));
    const QString win = m_x.waitWindow(u"琦渊中小学《信息技术》考试系统-准考证2.3"_s);
    QVERIFY(!win.isEmpty());
    QVERIFY(m_x.focus(win));

    // 准考证(&A) → 自动生成准考证(&A)... → 顺次生成(&O) with 5 digits.
    QVERIFY(m_x.menu(win, u"alt+a"_s, u"a"_s, 500));
    const QString autoDlg = m_x.waitWindow(u"自动生成准考证"_s);
    QVERIFY(!autoDlg.isEmpty());
    QVERIFY(m_x.key(autoDlg, u"alt+o"_s));
    QVERIFY(m_x.waitGone(u"正在生成准考证"_s, 20000));
    // The generation says how many numbers it gave.
    QVERIFY(m_x.answer(u"提示"_s, u"Return"_s));
    QVERIFY(m_x.waitGone(u"提示"_s, 10000));
    QTest::qWait(1000);
    QVERIFY(m_x.key(autoDlg, u"alt+c"_s));
    QVERIFY(m_x.waitGone(u"自动生成准考证"_s, 10000));

    auto conn = TDbConnection::Open(TDbSettings::Read());
    QVERIFY(conn);
    TExamDb db(conn->Database());
    QCOMPARE((*db.Student(m_class, 1))->allowId, u"00001"_s);
    QCOMPARE((*db.Student(m_class, 3))->allowId, u"00003"_s);

    // 手工输入准考证(&M)...: the number field has the focus; Enter stores it.
    QVERIFY(m_x.focus(win));
    QVERIFY(m_x.menu(win, u"alt+a"_s, u"m"_s, 500));
    const QString manual = m_x.waitWindow(u"手动输入准考证"_s);
    QVERIFY(!manual.isEmpty());
    QTest::qWait(500);
    QVERIFY(m_x.key(manual, u"ctrl+a"_s));
    QVERIFY(m_x.type(manual, u"A555"_s));
    QVERIFY(m_x.key(manual, u"Return"_s));
    QTRY_COMPARE_WITH_TIMEOUT((*db.Student(m_class, 1))->allowId, u"A555"_s, 10000);

    // A second start brings the first forward and ends with 1.
    QCOMPARE(m_x.runToEnd(u"ticketgen"_s), 1);
    p.terminate();
    QVERIFY(test::WaitEnded(p, 10000));
}

void TestTicketgenE2E::consoleRunning()
{
    // The stand-in console holds the console's name as the console does.
    std::optional<TSingleInstance> console(std::in_place, windowclass::Console);
    QCOMPARE(console->claim(), TSingleInstance::Claim::Claimed);
    QCOMPARE(m_x.runAnswering(u"ticketgen"_s, u"准考证"_s, u"Return"_s), 0);
    QVERIFY(m_x.findWindow(u"用户登录"_s).isEmpty());
}

QTEST_GUILESS_MAIN(TestTicketgenE2E)
#include "tst_ticketgen_e2e.moc"
