// The real seatclient on a private X display against roomdesk --headless, driven by
// xdotool keys and clicks: seat, Alt+L, Alt+Y, Alt+O, a choice, a file in the student
// folder; then the client is killed (SIGKILL) and started again: it takes the exam up
// from disk with the answer, the file and the time left. 交卷 and "是(&Y)": the console
// holds the sheet, the database says 5, the folder and the kept copies are gone and the
// login window comes back. A second start exits 1; SIGTERM ends the client with 0.
#include "Accounts.h"
#include "Connection.h"
#include "Enumfile.h"
#include "Papermuster.h"
#include "Receipts.h"
#include "Resume.h"
#include "Serverdata.h"
#include "Testpaper.h"
#include "Testports.h"
#include "Xsession.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace exam;

namespace
{

const QString kPassword = QStringLiteral("Prüfung-42");
const QString kMainTitle = QStringLiteral("《信息技术》试卷[琦渊]2.3");

} // namespace

class TestSeatClientE2E : public QObject
{
    Q_OBJECT

private slots:
    void wholeExam();

private:
    int Tool(const QString &name, const QStringList &args, QByteArray *out = nullptr);
    void ReadEvents();
    int Count(const QString &event) const;
    QJsonObject LastRoster(int seat) const;

    test::TXSession FX;
    QProcessEnvironment FEnv;
    QString FTools;
    QProcess FConsole;
    QList<QJsonObject> FEvents;
};

int TestSeatClientE2E::Tool(const QString &name, const QStringList &args, QByteArray *out)
{
    const test::TRunResult r = test::RunProgram(FTools + u'/' + name, args, FEnv);
    if (out)
        *out = r.out;
    return r.code;
}

void TestSeatClientE2E::ReadEvents()
{
    while (FConsole.canReadLine())
        FEvents.append(QJsonDocument::fromJson(FConsole.readLine()).object());
}

int TestSeatClientE2E::Count(const QString &event) const
{
    int n = 0;
    for (const QJsonObject &e : FEvents)
        n += e.value(QStringLiteral("event")).toString() == event;
    return n;
}

QJsonObject TestSeatClientE2E::LastRoster(int seat) const
{
    for (auto it = FEvents.crbegin(); it != FEvents.crend(); ++it)
        if (it->value(QStringLiteral("event")).toString() == QStringLiteral("roster") &&
            it->value(QStringLiteral("seat")).toInt() == seat)
            return *it;
    return {};
}

void TestSeatClientE2E::wholeExam()
{
    if (!FX.start())
        QSKIP("no Xvfb or xdotool");
    FTools = qEnvironmentVariable("EXAM_TOOLS_DIR");
    FEnv = FX.env();
    static const exam::test::TPortOffset ports; // ports of our own while the test runs
    QVERIFY(ports.isValid());
    FEnv.insert(QStringLiteral("EXAM_PORT_OFFSET"), QString::number(ports.offset()));
    FEnv.insert(QStringLiteral("EXAM_DISCOVERY_ADDR"), QStringLiteral("127.0.0.1"));
    const QString root = FX.path(QStringLiteral("root"));

    // Database with a class, a user for the console, a paper set with the test paper.
    QCOMPARE(Tool(QStringLiteral("examtool"), {QStringLiteral("db"), QStringLiteral("init")}), 0);
    QCOMPARE(Tool(QStringLiteral("examtool"),
                  {QStringLiteral("db"), QStringLiteral("addclass"), QStringLiteral("实验中学"),
                   QStringLiteral("初一"), QStringLiteral("3班"), QStringLiteral("20")}),
             0);
    {
        qputenv("EXAM_ROOT", root.toUtf8());
        qputenv("XDG_CONFIG_HOME", FX.path(QStringLiteral("config")).toUtf8());
        auto conn = TDbConnection::Open(TDbSettings::Read());
        QVERIFY(conn);
        TUserAccounts users(conn->Database());
        QVERIFY(users.Refresh());
        QCOMPARE(users.AddUser(QStringLiteral("考务"), kPassword, kPassword), TUserAccounts::NewUser::Ok);
    }
    const QString paperSet = FX.path(QStringLiteral("papers.TX"));
    {
        TPaperMuster m;
        QVERIFY(m.CreateFile(paperSet));
        QVERIFY(m.CreateGrade(g(u"初一")) && m.SelectGrade(g(u"初一")));
        const QByteArray paper = TestPaper();
        QVERIFY(m.CreatePaper(g(u"期中")) && m.WritePaper(paper.constData(), paper.size()));
        m.CloseFile();
    }

    // The console.
    QProcessEnvironment consoleEnv = FEnv;
    consoleEnv.insert(QStringLiteral("ROOMDESK_PASSWORD"), kPassword);
    consoleEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    FConsole.setProcessEnvironment(consoleEnv);
    FConsole.start(FTools + QStringLiteral("/roomdesk"),
                   {QStringLiteral("--headless"), QStringLiteral("--paper-set"), paperSet,
                    QStringLiteral("--school"), QStringLiteral("实验中学"), QStringLiteral("--user"),
                    QStringLiteral("考务"), QStringLiteral("--class"), QStringLiteral("初一"),
                    QStringLiteral("3班"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1")});
    QTRY_VERIFY_WITH_TIMEOUT(
        (FConsole.waitForReadyRead(50), ReadEvents(), Count(QStringLiteral("ready")) > 0), 30000);

    // The client, on the display.
    QProcessEnvironment clientEnv = FEnv;
    clientEnv.insert(QStringLiteral("EXAM_BIND_ADDR"), QStringLiteral("127.0.0.10"));
    QProcess client;
    client.setProcessEnvironment(clientEnv);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(FTools + QStringLiteral("/seatclient"), QStringList());
    QVERIFY(client.waitForStarted());
    QString main = FX.waitWindow(kMainTitle, 30000);
    QVERIFY2(!main.isEmpty(), "the login window did not come up");

    // A second start brings nothing new and ends with 1.
    {
        QProcess second;
        second.setProcessEnvironment(clientEnv);
        second.start(FTools + QStringLiteral("/seatclient"), QStringList());
        QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 1);
    }

    // One-class exam: grade and class are fixed; the seat edit has the focus.
    QTest::qWait(500);
    QVERIFY(FX.type(main, QStringLiteral("12")));
    QVERIFY(FX.key(main, QStringLiteral("alt+l")));
    QTRY_VERIFY_WITH_TIMEOUT(
        (FConsole.waitForReadyRead(50), ReadEvents(),
         !LastRoster(12).isEmpty() && LastRoster(12).value(QStringLiteral("state")).toInt() == 3),
        20000);
    const QString name = LastRoster(12).value(QStringLiteral("name")).toString();
    QVERIFY(!name.isEmpty());
    QTest::qWait(300);
    QVERIFY(FX.key(main, QStringLiteral("alt+y")));
    QString bar = FX.waitWindow(QStringLiteral("信息技术试卷"), 20000);
    QVERIFY(!bar.isEmpty());
    QVERIFY(FX.waitGone(kMainTitle, 10000));
    // The paper arrives: the tip "提 示" says so; then Start.
    QVERIFY(!FX.waitWindow(QStringLiteral("提 示"), 20000).isEmpty());
    QTest::qWait(300);
    QVERIFY(FX.key(bar, QStringLiteral("alt+o")));
    QTest::qWait(800);

    // The first choice: its menu tile, then "B" in the answer window.
    QVERIFY(FX.click(bar, 80, 114 + 22 + 30));
    const QString answer = FX.waitWindow(QStringLiteral("年级:初一 班别:3班 姓名:") + name, 20000);
    QVERIFY(!answer.isEmpty());
    QTest::qWait(500);
    QVERIFY(FX.key(answer, QStringLiteral("b")));
    QTest::qWait(300);

    // A file in the student folder.
    const QString folder = FX.path(QStringLiteral("home")) + QStringLiteral("/初一(3)班.12.") + name;
    QVERIFY(QFileInfo(folder + u'/' + QString::fromLatin1(kMarkerFileName)).exists());
    {
        QFile f(folder + QStringLiteral("/answer.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("my work");
    }

    // The exam is kept on disk: the answer on screen within 10 s.
    const QString clientData = FX.path(QStringLiteral("data")) + QStringLiteral("/VOZurudi/seatclient");
    TResumeStore kept(clientData);
    const auto keptChoice = [&kept] {
        const auto st = kept.Read();
        if (!st)
            return QByteArray("-");
        TSubjects q;
        q.Load(st->Questions);
        return static_cast<TChoice *>(q.FindQuestion(0x1000001))->Reply;
    };
    QTRY_COMPARE_WITH_TIMEOUT(keptChoice(), QByteArray("B"), 20000);

    // Killed mid-exam and started again; the kept exam says 10 minutes are left.
    ::kill(pid_t(client.processId()), SIGKILL);
    QVERIFY(client.waitForFinished(10000));
    auto state = kept.Read();
    QVERIFY(state);
    QCOMPARE(state->Identity.Seat, 12);
    QCOMPARE(state->Console, QStringLiteral("127.0.0.1"));
    state->Remaining = 10 * 60000;
    QVERIFY(kept.Write(*state));
    QTRY_VERIFY_WITH_TIMEOUT((FConsole.waitForReadyRead(50), ReadEvents(),
                              LastRoster(12).value(QStringLiteral("state")).toInt() == 1),
                             20000);
    QVERIFY(FX.waitGone(QStringLiteral("信息技术试卷"), 10000));
    client.start(FTools + QStringLiteral("/seatclient"), QStringList());
    QVERIFY(client.waitForStarted());
    bar = FX.waitWindow(QStringLiteral("信息技术试卷"), 30000);
    QVERIFY2(!bar.isEmpty(), "the exam bar did not come back");
    QVERIFY(FX.findWindow(kMainTitle).isEmpty()); // no login: the login window stays hidden
    // 18 puts the student back into the exam; the folder is as it was; the time left is the kept one.
    QTRY_VERIFY_WITH_TIMEOUT((FConsole.waitForReadyRead(50), ReadEvents(),
                              LastRoster(12).value(QStringLiteral("state")).toInt() == 3),
                             30000);
    QVERIFY(QFileInfo(folder + QStringLiteral("/answer.txt")).exists());
    QTRY_VERIFY_WITH_TIMEOUT(kept.Read() && kept.Read()->Stamp > state->Stamp, 20000);
    const qint64 left = kept.Read()->Remaining;
    QVERIFY2(left <= 10 * 60000 && left > 10 * 60000 - 30000, qPrintable(QString::number(left)));
    QCOMPARE(keptChoice(), QByteArray("B"));
    QTest::qWait(500);

    // 交卷, then "是(&Y)" in the question tip.
    QVERIFY(FX.click(bar, 82 + 35, 56 + 12));
    QTest::qWait(800);
    QVERIFY(FX.key(FX.findWindow(QStringLiteral("提 示")), QStringLiteral("alt+y")));
    QTRY_VERIFY_WITH_TIMEOUT(
        (FConsole.waitForReadyRead(50), ReadEvents(), Count(QStringLiteral("sheet")) > 0), 30000);
    QJsonObject sheetEvent;
    for (const QJsonObject &e : std::as_const(FEvents))
        if (e.value(QStringLiteral("event")).toString() == QStringLiteral("sheet"))
            sheetEvent = e;
    QFile stored(sheetEvent.value(QStringLiteral("path")).toString());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray sheet = stored.readAll();
    QCOMPARE(I32(sheet, 112), 12);
    QVERIFY(sheet.mid(116, 20).startsWith(ToGbk(name)));
    TSubjects back;
    back.Load(sheet);
    QCOMPARE(static_cast<TChoice *>(back.FindQuestion(0x1000001))->Reply, QByteArray("B"));
    QVERIFY(sheet.contains("my work"));

    // The hand-in receipt: the client keeps the code of the bytes it sent; the console's
    // event and the pupil's roster row carry the code of the bytes it received. They agree,
    // and neither is the code of the sheet as the console stored it.
    const QString code = sheetEvent.value(QStringLiteral("receipt")).toString();
    QCOMPARE(code.size(), 8);
    TReceiptStore receipts(clientData);
    QTRY_VERIFY_WITH_TIMEOUT(!receipts.Read().isEmpty(), 20000);
    const TReceipt receipt = receipts.Read().constLast();
    QCOMPARE(receipt.Code, code);
    QCOMPARE(receipt.Seat, 12);
    QCOMPARE(receipt.Console, QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT((FConsole.waitForReadyRead(50), ReadEvents(),
                              LastRoster(12).value(QStringLiteral("receipt")).toString() == code),
                             10000);
    QVERIFY(ReceiptCode(sheet) != code);

    // The database says 5; folder and kept copy gone; the login window comes back.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 20000);
    QByteArray students;
    QCOMPARE(Tool(QStringLiteral("examtool"), {QStringLiteral("db"), QStringLiteral("students")}, &students),
             0);
    bool five = false;
    for (const QByteArray &line : students.split('\n')) {
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() >= 5 && cols[1] == "12")
            five = cols[4] == "5";
    }
    QVERIFY(five);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(FX.path(QStringLiteral("data")) +
                                                QStringLiteral("/VOZurudi/seatclient/pending.DJF")),
                             10000);
    QVERIFY(!QFileInfo::exists(kept.Path()));
    QVERIFY(!FX.waitWindow(kMainTitle, 30000).isEmpty());

    // The session ends.
    ::kill(pid_t(client.processId()), SIGTERM);
    QVERIFY(client.state() == QProcess::NotRunning || client.waitForFinished(20000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    ::kill(pid_t(FConsole.processId()), SIGTERM);
    QVERIFY(FConsole.state() == QProcess::NotRunning || FConsole.waitForFinished(30000));
}

QTEST_GUILESS_MAIN(TestSeatClientE2E)
#include "tst_seatclient_e2e.moc"
