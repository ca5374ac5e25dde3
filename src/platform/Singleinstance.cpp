/*
 * Keeps one running copy per name, using a local socket server on a path in the runtime folder.
 * claim holds a lock file across the check and the listen, so two starts do not both become the
 * holder. A later start connects and writes "show", and the holder emits showRequested for it.
 * isRunning only connects. The server closes when the object is destroyed.
 */
#include "Singleinstance.h"
#include "Platformdebug.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

constexpr int kConnectMs = 1000;
// The holder only checks that the bytes read contain "show".
const QByteArray kShow = "show\n";

// Connects to the holder of `path`; writes `message` when it is not empty.
bool reachHolder(const QString &path, const QByteArray &message)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    if (!message.isEmpty()) {
        socket.write(message);
        socket.waitForBytesWritten(kConnectMs);
    }
    socket.disconnectFromServer();
    // Waits so the message has left before the socket is destroyed.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return true;
}

} // namespace

TSingleInstance::TSingleInstance(const QString &name, QObject *parent) : QObject(parent), FName(name) {}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close(); // removes the socket file
}

QString TSingleInstance::socketPath(const QString &name)
{
    // XDG_RUNTIME_DIR first, else Qt's runtime location.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(dir).filePath(name);
}

bool TSingleInstance::isRunning(const QString &name)
{
    return reachHolder(socketPath(name), {});
}

bool TSingleInstance::notify(const QString &name)
{
    return reachHolder(socketPath(name), kShow);
}

TSingleInstance::Claim TSingleInstance::claim()
{
    // A repeated claim by the holder succeeds without new work.
    if (FServer)
        return Claim::Claimed;
    const QString path = socketPath(FName);
    // Released when claim returns, so it guards only the check and the listen.
    QLockFile lock(path + u".lock"_s);
    // A lock older than 10 s is taken as left by a dead process; tryLock waits up to 5 s.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) {
        qCWarning(lcPlatform).noquote() << "the single-instance lock" << path << "could not be taken";
        return Claim::Failed;
    }
    // Reaching the holder also asks it to come forward.
    if (reachHolder(path, kShow)) {
        qCInfo(lcPlatform).noquote() << FName << "runs already; it was asked to come forward";
        return Claim::AlreadyRunning;
    }
    // Nobody answers: whatever socket file is left belongs to a process that died.
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(this);
    // Only the same user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qCWarning(lcPlatform).noquote() << "the single-instance name" << path << "could not be held:"
                                        << server->errorString();
        delete server;
        return Claim::Failed;
    }
    FServer = server;
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::onNewConnection);
    return Claim::Claimed;
}

void TSingleInstance::onNewConnection()
{
    // Takes every pending connection on each signal.
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        // Freed on disconnect, whether the socket was a look-up or a show request.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only a start of this program writes; a rival's look-up only connects.
            if (socket->readAll().contains("show"))
                emit showRequested();
        });
    }
}

} // namespace exam
