#pragma once
// A classroom network of Linux network namespaces for a test (scripts/services/
// classroom-net): rooms with a switch each, PCs with their own addresses plugged into a
// room's switch, cables that can be pulled. Everything carries the test's process id and
// is removed when the fixture ends, and by a watcher when the test process dies first.
// Needs root; Missing() tells why it cannot run here.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace exam::test
{

class TClassroomNet
{
public:
    TClassroomNet() : FTag(QString::number(QCoreApplication::applicationPid()))
    {
        QByteArray out;
        const int code = run({QStringLiteral("check")}, &out);
        if (code != 0) {
            FMissing = QString::fromLocal8Bit(out).trimmed();
            if (FMissing.isEmpty())
                FMissing = QStringLiteral("classroom-net check failed (%1)").arg(code);
            return;
        }
        run({QStringLiteral("remove"), FTag}); // what an earlier process of this id left
        run({QStringLiteral("watch"), FTag, FTag});
    }
    ~TClassroomNet()
    {
        if (FMissing.isEmpty())
            run({QStringLiteral("remove"), FTag});
    }
    TClassroomNet(const TClassroomNet &) = delete;
    TClassroomNet &operator=(const TClassroomNet &) = delete;

    // Why the kernel or the user cannot make namespaces, bridges and veth pairs; empty when
    // they can.
    QString Missing() const { return FMissing; }

    bool Room(const QString &room) { return run({QStringLiteral("room"), FTag, room}) == 0; }
    // A PC in `room` with the addresses given as "a.b.c.d/24".
    bool Host(const QString &room, const QString &host, const QStringList &addresses)
    {
        return run(QStringList{QStringLiteral("host"), FTag, room, host} + addresses) == 0;
    }
    bool Cable(const QString &room, const QString &host, bool plugged)
    {
        return run({QStringLiteral("cable"), FTag, room, host,
                    plugged ? QStringLiteral("up") : QStringLiteral("down")}) == 0;
    }

    // Limits what a PC sends (`incoming`: what it receives) to `rate` ("4mbit"); false when
    // the kernel has no tbf.
    bool Shape(const QString &room, const QString &host, const QString &rate, bool incoming = false)
    {
        QStringList args{QStringLiteral("shape"), FTag, room, host, rate};
        if (incoming)
            args << QStringLiteral("in");
        return run(args) == 0;
    }

    // Starts `program` on a PC of a room.
    void Start(QProcess &p, const QString &room, const QString &host, const QString &program,
               const QStringList &args, const QProcessEnvironment &env) const
    {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("ip"),
                QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                            QStringLiteral("exam-%1-%2-%3").arg(FTag, room, host), program} +
                    args);
    }

private:
    static QString script()
    {
        return QStringLiteral(EXAM_SOURCE_DIR "/scripts/services/classroom-net");
    }
    int run(const QStringList &args, QByteArray *out = nullptr) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(script(), args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out)
            *out = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString FTag;
    QString FMissing;
};

} // namespace exam::test
