// Every program answers --help and --version, and refuses an argument it does not know,
// without a display: the answer comes before any window could be made. The command-line
// tools run as core applications, so a real command works with no display even when
// QT_QPA_PLATFORM names the X11 platform.
#include "Childprocess.h"
#include "Commandline.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace exam::test;
using namespace Qt::StringLiterals;

class tst_CommandLine : public QObject
{
    Q_OBJECT
private slots:
    void withoutDisplay_data();
    void withoutDisplay();
};

void tst_CommandLine::withoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args"); // "%1": a folder of the test's own
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // what stdout starts with; "%v": the version
    const QString version = exam::ExamVersion();
    for (const QString &p : {u"roomdesk"_s, u"seatclient"_s, u"papersmith"_s, u"markbench"_s, u"ticketgen"_s,
                             u"controlgallery"_s, u"examtool"_s, u"examload"_s}) {
        QTest::addRow("%s --help", qPrintable(p)) << p << QStringList{u"--help"_s} << 0 << u"usage:"_s;
        QTest::addRow("%s --version", qPrintable(p))
            << p << QStringList{u"--version"_s} << 0 << p + u' ' + version;
        QTest::addRow("%s --no-such-option", qPrintable(p))
            << p << QStringList{u"--no-such-option"_s} << 2 << QString();
    }
    QTest::newRow("roomdesk --headless --help")
        << u"roomdesk"_s << QStringList{u"--headless"_s, u"--help"_s} << 0 << u"usage:"_s;
    QTest::newRow("examtool paperset new")
        << u"examtool"_s << QStringList{u"paperset"_s, u"new"_s, u"%1/新建.TX"_s} << 0 << QString();
}

void tst_CommandLine::withoutDisplay()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (QString &a : args)
        a.replace(u"%1"_s, dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"EXAM_ROOT"_s, dir.path());
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    const TRunResult r = RunProgram(ToolPath(program), args, env, 60000);
    QVERIFY2(r.code == code, qPrintable(u"exit %1, stderr: %2"_s.arg(r.code).arg(QString::fromUtf8(r.err))));
    QVERIFY2(QString::fromUtf8(r.out).startsWith(out), r.out.constData());
    if (code == 2)
        QVERIFY2(r.err.contains("usage"), r.err.constData());
    if (args.value(1) == u"new")
        QVERIFY(QFileInfo(args.value(2)).isFile());
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
