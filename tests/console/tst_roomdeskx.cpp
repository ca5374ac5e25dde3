// roomdesk as a process on a private X display, driven by keys as a teacher would: the
// logon, "开始考试", three simulated clients of which one waits to be forced, the forced
// hand-in from the list; and the start-up checks: a second console, a stale socket, the
// marking program running.
#include "Sessionfixture.h"
#include "Testports.h"
#include "Windowclasses.h"
#include "Xsession.h"

#include "Singleinstance.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

using namespace exam;
using namespace fixture;
using exam::test::TXSession;
using namespace Qt::StringLiterals;

namespace
{

const QString kMain = u"琦渊中小学《信息技息》考试系统-考试管理2.3"_s;
const QString kPassword = u"pw-4711"_s;

class TDesk
{
public:
    bool Prepare()
    {
        if (!x.start())
            return false;
        tools = qEnvironmentVariable("EXAM_TOOLS_DIR");
        env = x.env();
        if (!ports.isValid())
            return false;
        env.insert(u"EXAM_PORT_OFFSET"_s, QString::number(ports.offset()));
        env.insert(u"EXAM_DISCOVERY_ADDR"_s, u"127.0.0.1"_s);
        env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        // This process reads and writes the programs' settings and runtime folder too.
        qputenv("XDG_CONFIG_HOME", x.path(u"config"_s).toUtf8());
        qputenv("XDG_RUNTIME_DIR", x.path(u"runtime"_s).toUtf8());
        qputenv("EXAM_ROOT", x.path(u"root"_s).toUtf8());
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"VOZurudi"_s);
            s.setValue(u"InitialPassword"_s, kPassword);
        }
        return true;
    }

    int Tool(const QString &name, const QStringList &args, QByteArray *out = nullptr)
    {
        const test::TRunResult r = test::RunProgram(tools + u'/' + name, args, env);
        if (out)
            *out = r.out + r.err;
        return r.code;
    }

    // Keys to a window once it has the focus: the platform activates a window a moment
    // after it gets the input focus, and keys before that are lost.
    bool Press(const QString &win, const QString &keys)
    {
        if (!x.focus(win))
            return false;
        QTest::qWait(500);
        return x.key(win, keys);
    }

    void Start(QProcess &p, const QStringList &args = {})
    {
        p.setProcessEnvironment(env);
        p.start(tools + u"/roomdesk"_s, args);
    }

    // The console's roster lines so far.
    void Read()
    {
        while (desk.canReadLine()) {
            const QJsonObject o = QJsonDocument::fromJson(desk.readLine()).object();
            if (o.value(u"event"_s) == u"roster"_s)
                states.insert(o.value(u"seat"_s).toInt(), o.value(u"state"_s).toInt());
        }
    }
    bool WaitStates(const QMap<int, int> &want, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            desk.waitForReadyRead(100);
            Read();
            if (states == want)
                return true;
        }
        return false;
    }

    ~TDesk()
    {
        for (QProcess *p : {&desk, &load})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    TXSession x;
    exam::test::TPortOffset ports; // ports of our own while the test runs
    QString tools;
    QProcessEnvironment env;
    QProcess desk, load;
    QMap<int, int> states;
};

} // namespace

class tst_RoomdeskX : public QObject
{
    Q_OBJECT
private slots:
    void examWithForcedHandIn();
    void markingProgramRunning();
};

void tst_RoomdeskX::examWithForcedHandIn()
{
    TDesk d;
    if (!d.Prepare())
        QSKIP("no Xvfb or xdotool");
    QCOMPARE(d.Tool(u"examtool"_s, {u"db"_s, u"init"_s}), 0);
    QCOMPARE(d.Tool(u"examtool"_s, {u"db"_s, u"addclass"_s, kSchool, kGrade, kClass, u"3"_s}), 0);
    const QString paperSet = d.x.path(u"papers.TX"_s);
    {
        TPaperMuster m;
        QVERIFY(m.CreateFile(paperSet));
        QVERIFY(m.CreateGrade(ToGbk(kGrade)) && m.SelectGrade(ToGbk(kGrade)));
        const QByteArray paper = Paper(u"期中"_s);
        QVERIFY(m.CreatePaper(ToGbk(u"期中"_s)) && m.WritePaper(paper.constData(), paper.size()));
        m.CloseFile();
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"VOZurudi"_s);
        s.setValue(u"SJFile"_s, paperSet);
        s.setValue(u"School"_s, kSchool);
        s.setValue(u"PriorGrade"_s, kGrade);
        s.setValue(u"IsOneClass"_s, true);
    }
    // A socket left by a killed console is no obstacle.
    {
        QFile stale(TSingleInstance::socketPath(windowclass::Console));
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    d.Start(d.desk, {u"--events"_s});
    QString logon = d.x.waitWindow(u"用户登录"_s);
    QVERIFY2(!logon.isEmpty(), d.desk.readAllStandardError().constData());
    QVERIFY(d.x.focus(logon));
    QTest::qWait(500);
    QVERIFY(d.x.type(logon, kPassword));
    QVERIFY(d.x.key(logon, u"Return"_s));
    const QString main = d.x.waitWindow(kMain);
    QVERIFY2(!main.isEmpty(), d.desk.readAllStandardError().constData());

    // A second start brings the first forward and ends with 1.
    QProcess second;
    d.Start(second);
    QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 1);

    // "考试管理(&E)" → "开始考试(&S)...", then the dialog's default button.
    QVERIFY(d.Press(main, u"alt+e"_s));
    QTest::qWait(300);
    QVERIFY(d.Press(main, u"s"_s));
    const QString start = d.x.waitWindow(u"开始考试"_s);
    QVERIFY(!start.isEmpty());
    QTest::qWait(800); // the paper set opens 300 ms after the dialog
    QVERIFY(d.Press(start, u"Return"_s));
    QVERIFY(d.x.waitGone(u"开始考试"_s, 10000));
    QVERIFY(d.WaitStates({{1, 1}, {2, 1}, {3, 1}}, 10000));

    d.load.setProcessEnvironment(d.env);
    d.load.start(d.tools + u"/examload"_s,
                 {u"--console"_s, u"127.0.0.1"_s, u"--school"_s, kSchool, u"--clients"_s, u"3"_s,
                  u"--class"_s, kGrade, kClass, u"--first-seat"_s, u"1"_s, u"--hold"_s, u"1"_s,
                  u"--timeout"_s, u"60"_s, u"--scratch"_s, d.x.path(u"load"_s)});
    QVERIFY2(d.WaitStates({{1, 3}, {2, 5}, {3, 5}}, 30000), qPrintable(QString::number(d.states.value(1))));

    // Row 1 of the list (the list has the focus since the dialog closed), then
    // "强制交卷(&F)..." and Yes. A key that reaches the window before it is active is
    // lost, so a step that shows nothing is tried again.
    QString ask;
    for (int attempt = 0; attempt < 4 && ask.isEmpty(); ++attempt) {
        // A click into the list's empty part activates the window and focuses the list.
        QVERIFY(d.x.click(main, 700, 420));
        // The list makes row 1 current without selecting it when it gets the focus: Down
        // selects row 2, Home row 1.
        QVERIFY(d.Press(main, u"Down"_s));
        QVERIFY(d.x.key(main, u"Home"_s));
        QVERIFY(d.x.key(main, u"alt+e"_s));
        QTest::qWait(400);
        QVERIFY(d.x.key(main, u"f"_s));
        ask = d.x.waitWindow(u"提示"_s, 4000);
        if (ask.isEmpty())
            d.x.key(main, u"Escape"_s);
    }
    if (ask.isEmpty()) {
        QStringList names;
        for (const QString &id :
             d.x.xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"."_s}).split(u'\n'))
            names << d.x.xdotool({u"getwindowname"_s, id});
        qWarning() << "windows" << names;
    }
    QVERIFY2(!ask.isEmpty(), d.desk.readAllStandardError().right(2000).constData());
    QVERIFY(d.Press(ask, u"alt+y"_s));
    // The pupils may have handed in and examload ended while the keys were sent (the test
    // reads its programs' output meanwhile, so their end is seen there already).
    QVERIFY(d.load.state() == QProcess::NotRunning || d.load.waitForFinished(60000));
    QCOMPARE(d.load.exitCode(), 0);
    QVERIFY(d.WaitStates({{1, 5}, {2, 5}, {3, 5}}, 20000));
}

void tst_RoomdeskX::markingProgramRunning()
{
    TDesk d;
    if (!d.Prepare())
        QSKIP("no Xvfb or xdotool");
    TSingleInstance marking(windowclass::Marking);
    QCOMPARE(marking.claim(), TSingleInstance::Claim::Claimed);
    d.Start(d.desk);
    const QString box = d.x.waitWindow(u"提示"_s);
    QVERIFY(!box.isEmpty());
    QVERIFY(d.x.findWindow(u"用户登录"_s).isEmpty());
    for (int attempt = 0; attempt < 5 && d.desk.state() != QProcess::NotRunning; ++attempt) {
        d.Press(box, u"Return"_s);
        d.desk.waitForFinished(3000);
    }
    QCOMPARE(d.desk.state(), QProcess::NotRunning);
    QCOMPARE(d.desk.exitCode(), 1);
}

QTEST_GUILESS_MAIN(tst_RoomdeskX)
#include "tst_roomdeskx.moc"
