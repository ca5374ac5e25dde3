// Port offsets for tests side by side: two holders, in this process or another, never share
// an offset, and the ports of a held offset are free.
#include "Testports.h"

#include <QProcess>
#include <QTest>
#include <cstdio>
#include <cstring>

using exam::test::TPortOffset;

class tst_ports : public QObject
{
    Q_OBJECT
private slots:
    void holdersNeverShare()
    {
        TPortOffset a, b;
        QVERIFY(a.isValid() && b.isValid());
        QVERIFY(a.offset() != b.offset());
        QCOMPARE(a.offset() % TPortOffset::kStep, 0);

        // A child process holding its offset while this one takes more.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold")});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(10000));
        const int theirs = child.readLine().trimmed().toInt();
        QList<int> mine;
        for (int i = 0; i < 5; ++i) {
            TPortOffset o;
            QVERIFY(o.isValid());
            mine << o.offset();
        }
        QVERIFY(!mine.contains(theirs));
        QVERIFY(!mine.contains(a.offset()) && !mine.contains(b.offset()));
        child.kill();
        child.waitForFinished();
    }

    void portsInUseAreSkipped()
    {
        int taken = -1;
        {
            TPortOffset probe;
            taken = probe.offset();
        }
        // Someone else now listens on that offset's TCP port without holding the lock.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::Any, quint16(13303 + taken)));
        TPortOffset o;
        QVERIFY(o.isValid());
        QVERIFY(o.offset() != taken);
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        TPortOffset o;
        std::printf("%d\n", o.offset());
        std::fflush(stdout);
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    tst_ports test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ports.moc"
