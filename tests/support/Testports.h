#pragma once
// Protocol ports for tests that run side by side. Every program adds EXAM_PORT_OFFSET to the
// three ports 10331, 10332 and 13303; a test takes an offset through TPortOffset, which holds
// a lock file per offset (in the system's temporary folder, shared by every test process) and
// checks that the three ports are free on this machine. Two holders never get the same
// offset; a holder that died leaves a stale lock that the next taker removes.
#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QTcpServer>
#include <QUdpSocket>
#include <memory>

namespace exam::test
{

class TPortOffset
{
public:
    static constexpr int kFirst = 1000, kLast = 52000, kStep = 4;

    TPortOffset()
    {
        const QString dir = QDir::temp().filePath(QStringLiteral("exam-test-ports"));
        QDir().mkpath(dir);
        const int count = (kLast - kFirst) / kStep;
        const int start = int(QCoreApplication::applicationPid() % count);
        for (int i = 0; i < count; ++i) {
            const int offset = kFirst + kStep * ((start + i) % count);
            auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(QString::number(offset)));
            lock->setStaleLockTime(0); // only a lock whose process is gone is stale
            if (!lock->tryLock(0))
                continue;
            if (!portsFree(offset))
                continue;
            FLock = std::move(lock);
            FOffset = offset;
            return;
        }
    }

    bool isValid() const { return FOffset >= 0; }
    int offset() const { return FOffset; }
    QByteArray text() const { return QByteArray::number(FOffset); }

private:
    static bool portsFree(int offset)
    {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::Any, quint16(13303 + offset)))
            return false;
        for (int port : {10331, 10332}) {
            QUdpSocket udp;
            if (!udp.bind(QHostAddress::Any, quint16(port + offset)))
                return false;
        }
        return true;
    }

    std::unique_ptr<QLockFile> FLock;
    int FOffset = -1;
};

} // namespace exam::test
