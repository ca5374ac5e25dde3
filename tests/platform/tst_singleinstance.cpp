// One instance per program: a second start reaches the first and is told to end; a
// rival's look-up does not disturb the holder; a socket left by a killed process is
// taken over. The other instance is a child process (this test run with --hold NAME or
// --claim NAME).
#include "Help.h"
#include "Singleinstance.h"
#include "Windowclasses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;
using exam::TSingleInstance;
namespace windowclass = exam::windowclass;

namespace
{

// Child modes: --claim NAME prints the claim result and exits with it; --hold NAME
// claims, says "held" and keeps the name until killed.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TSingleInstance instance(QString::fromLocal8Bit(argv[2]));
    const auto result = instance.claim();
    if (std::strcmp(argv[1], "--claim") == 0)
        return int(result);
    std::printf("%s\n", result == TSingleInstance::Claim::Claimed ? "held" : "not held");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class tst_singleinstance : public QObject
{
    Q_OBJECT

    // Starts a child holding `name`; true once it says so.
    bool startHolder(QProcess &p, const QString &name)
    {
        p.start(QCoreApplication::applicationFilePath(), {u"--hold"_s, name});
        if (!p.waitForStarted(5000))
            return false;
        while (p.state() == QProcess::Running && !p.canReadLine())
            p.waitForReadyRead(200);
        return p.readLine().trimmed() == "held";
    }

    int claimInChild(const QString &name)
    {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {u"--claim"_s, name});
        p.waitForFinished(15000);
        return p.exitCode();
    }

private slots:
    void secondStartReachesFirst()
    {
        TSingleInstance first(windowclass::Console);
        QCOMPARE(first.claim(), TSingleInstance::Claim::Claimed);
        QSignalSpy shown(&first, &TSingleInstance::showRequested);

        // A second start in another process: told the name is held; the first comes forward.
        QProcess second;
        second.start(QCoreApplication::applicationFilePath(), {u"--claim"_s, windowclass::Console});
        QVERIFY(second.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 15000);
        QCOMPARE(second.exitCode(), int(TSingleInstance::Claim::AlreadyRunning));
        QTRY_COMPARE(shown.count(), 1);

        // In this process too.
        TSingleInstance again(windowclass::Console);
        QCOMPARE(again.claim(), TSingleInstance::Claim::AlreadyRunning);
        QTRY_COMPARE(shown.count(), 2);
    }

    void rivalLookUpDisturbsNothing()
    {
        QVERIFY(!TSingleInstance::isRunning(windowclass::Marking));
        QProcess holder;
        QVERIFY(startHolder(holder, windowclass::Marking));
        QVERIFY(TSingleInstance::isRunning(windowclass::Marking));
        QVERIFY(TSingleInstance::isRunning(windowclass::Marking));
        QCOMPARE(holder.state(), QProcess::Running);
        holder.kill();
        holder.waitForFinished();
        QVERIFY(!TSingleInstance::isRunning(windowclass::Marking));
        QVERIFY(!TSingleInstance::notify(windowclass::Marking));
    }

    void socketOfKilledProcessIsTakenOver()
    {
        QProcess holder;
        QVERIFY(startHolder(holder, windowclass::Client));
        holder.kill(); // no clean-up: the socket file stays behind
        holder.waitForFinished();
        QVERIFY(QFile::exists(TSingleInstance::socketPath(windowclass::Client)));

        QCOMPARE(claimInChild(windowclass::Client), int(TSingleInstance::Claim::Claimed));
        TSingleInstance mine(windowclass::Client);
        QCOMPARE(mine.claim(), TSingleInstance::Claim::Claimed);
        QVERIFY(mine.isHeld());
    }

    void nameIsFreedOnExit()
    {
        {
            TSingleInstance first(windowclass::Tickets);
            QCOMPARE(first.claim(), TSingleInstance::Claim::Claimed);
        }
        QVERIFY(!QFile::exists(TSingleInstance::socketPath(windowclass::Tickets)));
        QCOMPARE(claimInChild(windowclass::Tickets), int(TSingleInstance::Claim::Claimed));
    }

    void help_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("shown");
        QTest::newRow("library with Help") << QString::fromUtf8(HELPFAKE_DIR) << true;
        QTest::newRow("library without the export") << QString::fromUtf8(HELPFAKE_NOEXPORT_DIR) << false;
        QTest::newRow("no library") << QDir::tempPath() << false;
    }

    void help()
    {
        QFETCH(QString, folder);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        const QString log = dir.filePath(u"help.log"_s);
        qputenv("EXAM_HELP_LOG", QFile::encodeName(log));
        QCOMPARE(exam::ShowHelp(u"帮助Manage.chm"_s, folder), shown);
        QCOMPARE(QFile::exists(log), shown);
        if (shown) {
            QFile f(log);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QStringDecoder gbk("GBK");
            const QByteArray bytes = f.readAll();
            QCOMPARE(bytes.size(), 4 + 10); // two Chinese characters in GBK, then the ASCII
            QCOMPARE(QString(gbk.decode(bytes)), u"帮助Manage.chm"_s);
        }
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "--claim") == 0 || std::strcmp(argv[1], "--hold") == 0))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    tst_singleinstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
