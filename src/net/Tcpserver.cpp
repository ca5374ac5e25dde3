#include "Tcpserver.h"
#include "Netdebug.h"
#include "Outbox.h"
#include "Socketdata.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>
#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif
#include <map>
#include <memory>

namespace exam
{

namespace
{
constexpr qint64 kSocketReadBuffer = 256 * 1024;

// A PC switched off in the middle of an exam sends no close: keep-alive probes find its
// dead connection within about a minute, so its student can go on at another PC.
void KeepAlive(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    const int fd = int(socket->socketDescriptor());
    const int idle = 30, interval = 10, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}
} // namespace

// Owns the listening socket and every connection; lives on the server's worker thread.
class TServerWorker : public QObject
{
    Q_OBJECT
public:
    TServerWorker(TTCPServer *owner, const TTransportLimits &limits) : FOwner(owner), FLimits(limits) {}

    bool Listen(const QHostAddress &address, quint16 port, quint16 *boundPort);
    void Enqueue(const QString &address, const QByteArray &header, const QByteArray &body);
    void Shutdown();
    // The owner has handled a message of this many body bytes: its budget is free again.
    void Handled(qint64 bytes);

signals:
    void ClientConnected(const QString &address);
    void MessageReceived(const QString &address, qint32 code, const QByteArray &body);
    void ClientDisconnected(const QString &address);

private:
    struct TConn {
        QTcpSocket *socket = nullptr;
        QString address;
        TFrameReader reader{TFrameReader::fsConsole, false};
        TOutbox outbox;
        qint64 lastRead = 0;       // clock value of the last byte taken
        qint64 lastWrite = 0;      // clock value of the last send progress
        qint64 reserved = 0;       // receive budget held by the body being assembled
        bool waiting = false;      // waits for receive budget
        qint64 windowStart = -1;   // clock value when the current progress period began
        qint64 windowConsumed = 0; // bytes taken when it began
    };

    void Accept();
    // Closes the connection. `why` names the reason the console drops it (logged); null
    // when the peer closed it itself or the server shuts down.
    void Drop(TConn *conn, bool notify, const char *why = nullptr);
    // False when the connection was dropped on the way.
    bool ReadFrom(TConn *conn);
    void WriteTo(TConn *conn);
    void Release(TConn *conn);
    void ServeWaiting();
    void Watch();
    // The connection is mid-message and delivered too little over the last period.
    bool TooSlow(TConn *conn, qint64 now);
    bool Pending(const TConn *conn) const
    {
        return !conn->outbox.IsEmpty() || conn->socket->bytesToWrite() > 0;
    }

    TTCPServer *FOwner;
    TTransportLimits FLimits;
    QTcpServer *FServer = nullptr;
    QTimer *FWatch = nullptr;
    QElapsedTimer FClock;
    std::map<QString, std::unique_ptr<TConn>> FConns;
    std::deque<TConn *> FWaiting; // connections waiting for receive budget, first come first served
    qint64 FReserved = 0;         // bodies being assembled or not yet taken by the owner
};

bool TServerWorker::Listen(const QHostAddress &address, quint16 port, quint16 *boundPort)
{
    FClock.start();
    FServer = new QTcpServer(this);
    FServer->setMaxPendingConnections(64);
    if (!FServer->listen(address, port))
        return false;
    *boundPort = FServer->serverPort();
    connect(FServer, &QTcpServer::newConnection, this, &TServerWorker::Accept);
    FWatch = new QTimer(this);
    const int tick = std::clamp(
        std::min({FLimits.readTimeoutMs, FLimits.writeTimeoutMs, FLimits.minProgressMs}) / 4, 20, 1000);
    FWatch->setInterval(tick);
    connect(FWatch, &QTimer::timeout, this, &TServerWorker::Watch);
    FWatch->start();
    return true;
}

void TServerWorker::Accept()
{
    while (QTcpSocket *socket = FServer->nextPendingConnection()) {
        bool ok = false;
        const quint32 ip = socket->peerAddress().toIPv4Address(&ok);
        if (!ok) {
            qCInfo(lcNet).noquote() << "refused a connection from" << socket->peerAddress().toString()
                                    << "(not an IPv4 address)";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QString address = QHostAddress(ip).toString();
        // The newest connection of an address replaces the old one, without a close notice.
        if (auto it = FConns.find(address); it != FConns.end())
            Drop(it->second.get(), false, "a new connection from the same address replaces it");

        auto conn = std::make_unique<TConn>();
        TConn *c = conn.get();
        c->socket = socket;
        c->address = address;
        c->lastRead = c->lastWrite = FClock.elapsed();
        // Unread bytes of a connection that waits for budget stay in the system's buffers.
        socket->setReadBufferSize(kSocketReadBuffer);
        KeepAlive(socket);
        FConns[address] = std::move(conn);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { ReadFrom(c); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
            c->lastWrite = FClock.elapsed();
            WriteTo(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            // Whole messages that arrived before the close are still handed on.
            if (ReadFrom(c))
                Drop(c, true);
        });
        qCDebug(lcNet).noquote() << "peer" << address << "connected";
        FOwner->PeerAdded(address);
        emit ClientConnected(address);
        if (socket->bytesAvailable() > 0)
            ReadFrom(c);
    }
}

void TServerWorker::Drop(TConn *conn, bool notify, const char *why)
{
    auto it = FConns.find(conn->address);
    if (it == FConns.end() || it->second.get() != conn)
        return;
    if (why)
        qCInfo(lcNet).noquote() << "dropped peer" << conn->address << "-" << why;
    else
        qCDebug(lcNet).noquote() << "peer" << conn->address << "closed";
    std::unique_ptr<TConn> owned = std::move(it->second);
    FConns.erase(it);
    FWaiting.erase(std::remove(FWaiting.begin(), FWaiting.end(), conn), FWaiting.end());
    const QString address = conn->address;
    disconnect(conn->socket, nullptr, this, nullptr);
    conn->socket->abort();
    conn->socket->deleteLater();
    Release(conn);
    if (notify) {
        FOwner->PeerRemoved(address);
        emit ClientDisconnected(address);
    }
    ServeWaiting();
}

void TServerWorker::Release(TConn *conn)
{
    FReserved -= conn->reserved;
    conn->reserved = 0;
}

void TServerWorker::Handled(qint64 bytes)
{
    if (bytes <= FLimits.smallBody)
        return; // read without taking from the budget
    FReserved -= bytes;
    ServeWaiting();
}

void TServerWorker::ServeWaiting()
{
    // Each pass admits one waiting body, so the loop ends.
    while (!FWaiting.empty()) {
        TConn *c = FWaiting.front();
        const qint64 want = c->reader.AnnouncedLength();
        if (FReserved != 0 && FReserved + want > FLimits.receiveBudget)
            return;
        FWaiting.pop_front();
        c->waiting = false;
        c->lastRead = FClock.elapsed();
        FReserved += want;
        c->reserved = want;
        c->reader.AcceptBody();
        ReadFrom(c);
    }
}

bool TServerWorker::ReadFrom(TConn *c)
{
    if (c->waiting)
        return true;
    const qint64 before = c->reader.Consumed();
    TMessage message;
    for (;;) {
        const auto result = c->reader.Read(c->socket, &message);
        if (result == TFrameReader::frNeedMore)
            break;
        if (result == TFrameReader::frBroken) {
            // A read that fails because the peer has closed its end is that peer leaving,
            // not a bad frame.
            const bool closed = c->socket->state() != QAbstractSocket::ConnectedState;
            Drop(c, true, closed ? nullptr : "malformed frame");
            return false;
        }
        if (result == TFrameReader::frBodyWanted) {
            const qint64 want = c->reader.AnnouncedLength();
            // A small body is read at once: a login never waits behind the hand-ins.
            if (want <= FLimits.smallBody) {
                c->reader.AcceptBody();
                continue;
            }
            // One body always proceeds; more only within the budget and behind earlier waiters.
            if (FReserved != 0 && (FReserved + want > FLimits.receiveBudget || !FWaiting.empty())) {
                c->waiting = true;
                FWaiting.push_back(c);
                break;
            }
            FReserved += want;
            c->reserved = want;
            c->reader.AcceptBody();
            continue;
        }
        // The body keeps its share of the receive budget until the owner has handled it
        // (Handled), so an owner that falls behind holds back further bodies instead of
        // letting them pile up in its event queue.
        c->reserved = 0;
        emit MessageReceived(c->address, message.code, message.body);
        message = TMessage();
    }
    if (c->reader.Consumed() != before)
        c->lastRead = FClock.elapsed();
    return true;
}

void TServerWorker::WriteTo(TConn *c)
{
    if (!c->outbox.Pump(c->socket, FLimits.writeWindow))
        Drop(c, true, "send failed");
}

void TServerWorker::Enqueue(const QString &address, const QByteArray &header, const QByteArray &body)
{
    auto it = FConns.find(address);
    if (it == FConns.end())
        return; // closed since SendTo; its close notice is on the way
    TConn *c = it->second.get();
    if (c->outbox.QueuedBytes() + c->socket->bytesToWrite() + header.size() + body.size() >
        FLimits.queueLimit) {
        Drop(c, true, "stopped reading (send queue limit reached)");
        return;
    }
    if (!Pending(c))
        c->lastWrite = FClock.elapsed();
    c->outbox.Append(header, body);
    WriteTo(c);
}

void TServerWorker::Watch()
{
    const qint64 now = FClock.elapsed();
    std::vector<std::pair<TConn *, const char *>> stalled;
    for (const auto &[address, conn] : FConns) {
        TConn *c = conn.get();
        if (Pending(c) && now - c->lastWrite > FLimits.writeTimeoutMs)
            stalled.emplace_back(c, "write timeout");
        else if (c->reader.MidFrame() && !c->waiting && now - c->lastRead > FLimits.readTimeoutMs)
            stalled.emplace_back(c, "read timeout in the middle of a message");
        else if (TooSlow(c, now))
            stalled.emplace_back(c, "too little progress in the middle of a message");
    }
    for (const auto &[c, why] : stalled)
        Drop(c, true, why);
}

bool TServerWorker::TooSlow(TConn *c, qint64 now)
{
    // Progress is measured over periods that start while the connection is in the middle
    // of a message and reading (not waiting for budget).
    if (!c->reader.MidFrame() || c->waiting) {
        c->windowStart = -1;
        return false;
    }
    if (c->windowStart < 0) {
        c->windowStart = now;
        c->windowConsumed = c->reader.Consumed();
        return false;
    }
    if (now - c->windowStart < FLimits.minProgressMs)
        return false;
    if (c->reader.Consumed() - c->windowConsumed < FLimits.minProgressBytes)
        return true;
    c->windowStart = now;
    c->windowConsumed = c->reader.Consumed();
    return false;
}

void TServerWorker::Shutdown()
{
    if (FServer)
        FServer->close();
    while (!FConns.empty())
        Drop(FConns.begin()->second.get(), true);
    delete FWatch;
    FWatch = nullptr;
    delete FServer;
    FServer = nullptr;
}

TTCPServer::TTCPServer(QObject *parent, const TTransportLimits &limits, const QHostAddress &address,
                       quint16 port)
    : QObject(parent)
{
    FThread.setObjectName(QStringLiteral("TTCPServer"));
    FWorker = new TServerWorker(this, limits);
    FWorker->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    connect(FWorker, &TServerWorker::ClientConnected, this, &TTCPServer::ClientConnected);
    connect(FWorker, &TServerWorker::MessageReceived, this,
            [this](const QString &address, qint32 code, const QByteArray &body) {
                const QPointer<TTCPServer> self(this);
                emit MessageReceived(address, code, body);
                if (!self)
                    return;
                const qint64 bytes = body.size();
                QMetaObject::invokeMethod(
                    FWorker, [worker = FWorker, bytes] { worker->Handled(bytes); }, Qt::QueuedConnection);
            });
    connect(FWorker, &TServerWorker::ClientDisconnected, this, &TTCPServer::ClientDisconnected);
    FThread.start();
    quint16 bound = 0;
    bool ok = false;
    QMetaObject::invokeMethod(
        FWorker, [&] { ok = FWorker->Listen(address, port, &bound); }, Qt::BlockingQueuedConnection);
    FListening = ok;
    FPort = bound;
}

TTCPServer::~TTCPServer()
{
    QMetaObject::invokeMethod(
        FWorker, [this] { FWorker->Shutdown(); }, Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
}

void TTCPServer::PeerAdded(const QString &address)
{
    QMutexLocker lock(&FMutex);
    FPeers.insert(address);
}

void TTCPServer::PeerRemoved(const QString &address)
{
    QMutexLocker lock(&FMutex);
    FPeers.remove(address);
}

bool TTCPServer::SendTo(const QString &address, qint32 code, const QByteArray &body)
{
    if (body.size() > kMaxBodyLength)
        return false;
    QMutexLocker lock(&FMutex);
    if (!FPeers.contains(address))
        return false;
    TMessageHeader header;
    header.length = qint32(body.size());
    header.sequence = ++FSequence;
    header.code = code;
    // Posted under the lock: the worker's queue order is the numbering order.
    QMetaObject::invokeMethod(
        FWorker,
        [worker = FWorker, address, bytes = header.Encode(), body] { worker->Enqueue(address, bytes, body); },
        Qt::QueuedConnection);
    return true;
}

bool TTCPServer::HasConnection(const QString &address) const
{
    QMutexLocker lock(&FMutex);
    return FPeers.contains(address);
}

QStringList TTCPServer::Connections() const
{
    QMutexLocker lock(&FMutex);
    return QStringList(FPeers.begin(), FPeers.end());
}

} // namespace exam

#include "Tcpserver.moc"
