#pragma once
// The console's side of the TCP transport. Listens on 13303 (plus the port offset) and
// keeps one connection per client IPv4 address: a newer connection from an address
// replaces the older one without a close notice. The socket work runs on a worker thread;
// complete messages and close notices reach the owner as queued signals on the thread
// that created the server.
#include "Limits.h"
#include "Ports.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThread>

namespace exam {

class TServerWorker;

class TTCPServer : public QObject
{
    Q_OBJECT
public:
    explicit TTCPServer(QObject *parent = nullptr, const TTransportLimits &limits = TTransportLimits::FromSettings(),
                        const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4),
                        quint16 port = ProtocolPort(kTcpPort));
    ~TTCPServer() override;

    // False when the port could not be opened: the console then has no TCP service.
    bool IsListening() const { return FListening; }
    quint16 ServerPort() const { return FPort; }

    // Queues the message behind every earlier one for that address and numbers it. False
    // only when the address has no connection. Any thread.
    bool SendTo(const QString &address, qint32 code, const QByteArray &body);
    bool HasConnection(const QString &address) const;
    QStringList Connections() const;

signals:
    void ClientConnected(const QString &address);
    // A whole message with a body (empty messages to the console are not handed on).
    void MessageReceived(const QString &address, qint32 code, const QByteArray &body);
    // The connection of that address was closed (by the peer, an error, or a limit).
    void ClientDisconnected(const QString &address);

private:
    friend class TServerWorker;
    void PeerAdded(const QString &address);
    void PeerRemoved(const QString &address);

    QThread FThread;
    TServerWorker *FWorker = nullptr;
    mutable QMutex FMutex; // guards FPeers and FSequence and keeps numbering in queue order
    QSet<QString> FPeers;
    qint32 FSequence = 0;
    bool FListening = false;
    quint16 FPort = 0;
};

} // namespace exam
