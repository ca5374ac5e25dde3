// F1 in the real programs on a private X display: each program's manual opens in the help
// window at the page of the window where F1 was pressed, the logon dialog first, then the
// main window (the pupil's client: its login window, with a console running an exam).
#include "Childprocess.h"
#include "Programhelp.h"
#include "Testports.h"
#include "Xsession.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

#include <csignal>

using namespace exam::test;
using namespace Qt::StringLiterals;

namespace
{
const QString kPassword = u"Hilfe-27"_s;

struct TScene {
    TXSession x;
    TPortOffset ports;
    QProcessEnvironment env;
    bool Prepare()
    {
        if (!x.start() || !ports.isValid())
            return false;
        env = x.env();
        env.insert(u"EXAM_PORT_OFFSET"_s, QString::number(ports.offset()));
        env.insert(u"EXAM_DISCOVERY_ADDR"_s, u"127.0.0.1"_s);
        env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        // The settings file by its path: a process computes its settings folder only once,
        // and each row has a display and folders of its own.
        QSettings(x.path(u"config"_s) + u"/VOZurudi.conf"_s, QSettings::IniFormat)
            .setValue(u"InitialPassword"_s, kPassword);
        return RunProgram(ToolPath(u"examtool"_s), {u"db"_s, u"init"_s}, env).code == 0;
    }
    // F1 to `win` once it has the focus; the id of the help window titled `title`.
    QString HelpFrom(const QString &win, const QString &title)
    {
        if (!x.focus(win))
            return {};
        QTest::qWait(500);
        x.key(win, u"F1"_s);
        return x.waitWindow(title, 20000);
    }
};

void Stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
}
} // namespace

class tst_HelpX : public QObject
{
    Q_OBJECT
private slots:
    void teacherPrograms_data();
    void teacherPrograms();
    void pupilClient();
};

void tst_HelpX::teacherPrograms_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("page");
    // The pupil's client has a test of its own (pupilClient).
    for (const helptest::TProgramHelp &p : helptest::Programs())
        if (p.teacher)
            QTest::newRow(qPrintable(p.program)) << p.program << p.caption << p.mainPage;
}

void tst_HelpX::teacherPrograms()
{
    QFETCH(QString, program);
    QFETCH(QString, caption);
    QFETCH(QString, page);
    TScene s;
    if (!s.Prepare())
        QSKIP("no Xvfb or xdotool");
    QProcess p;
    QVERIFY(StartProgram(p, ToolPath(program), s.env));
    const QString logon = s.x.waitWindow(u"用户登录"_s);
    QVERIFY2(!logon.isEmpty(), p.readAllStandardError().constData());
    QVERIFY(!s.HelpFrom(logon, u"用户登录和用户管理"_s).isEmpty());
    QVERIFY(s.x.logon(kPassword));
    const QString main = s.x.waitWindow(caption);
    QVERIFY2(!main.isEmpty(), p.readAllStandardError().constData());
    QVERIFY(!s.HelpFrom(main, page).isEmpty());
    Stop(p);
}

void tst_HelpX::pupilClient()
{
    TScene s;
    if (!s.Prepare())
        QSKIP("no Xvfb or xdotool");
    QCOMPARE(RunProgram(ToolPath(u"examtool"_s),
                        {u"db"_s, u"addclass"_s, u"实验中学"_s, u"初一"_s, u"1班"_s, u"3"_s}, s.env)
                 .code,
             0);
    QProcessEnvironment consoleEnv = s.env;
    consoleEnv.insert(u"ROOMDESK_PASSWORD"_s, kPassword);
    consoleEnv.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QProcess console;
    QVERIFY(StartProgram(
        console, ToolPath(u"roomdesk"_s), consoleEnv,
        {u"--headless"_s, u"--paper-set"_s,
         qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/../share/examsystem/试卷集/样本试卷集.TX"_s,
         u"--class"_s, u"初一"_s, u"1班"_s, u"--school"_s, u"实验中学"_s, u"--listen"_s, u"127.0.0.1"_s}));
    const QByteArray events = ReadUntil(console, "\"ready\"", 60000);
    QVERIFY2(events.contains("\"ready\""), console.readAllStandardError().constData());

    QProcessEnvironment clientEnv = s.env;
    clientEnv.insert(u"EXAM_BIND_ADDR"_s, u"127.0.0.20"_s);
    QProcess client;
    QVERIFY(StartProgram(client, ToolPath(u"seatclient"_s), clientEnv));
    const QString login = s.x.waitWindow(u"《信息技术》试卷[琦渊]2.3"_s);
    QVERIFY2(!login.isEmpty(), client.readAllStandardError().constData());
    QVERIFY(!s.HelpFrom(login, u"学生：登录"_s).isEmpty());
    Stop(client);
    Stop(console);
}

QTEST_MAIN(tst_HelpX)
#include "tst_helpx.moc"
