#pragma once
// The client's side of the TCP transport: one connection to the console's port 13303
// (plus the port offset), from the bind address, so that simulated clients on one machine
// keep distinct addresses. Event-driven on the thread that created it.
#include "Outbox.h"
#include "Ports.h"
#include "Socketdata.h"

#include <QHostAddress>
#include <QObject>

class QTcpSocket;

namespace exam
{

class TTCPClient : public QObject
{
    Q_OBJECT
public:
    explicit TTCPClient(QObject *parent = nullptr, const QHostAddress &bindAddress = BindAddress(),
                        quint16 port = ProtocolPort(kTcpPort));
    ~TTCPClient() override;

    // Blocks until connected or the time is up; true at once when already connected.
    bool Connect(const QString &address, int timeoutMs = 5000);
    // Starts connecting; Connected() or ConnectFailed() follows.
    void ConnectAsync(const QString &address);
    bool IsConnected() const;
    // Closes the connection without a ConnectionLost() signal.
    void Disconnect();

    // Queues a message behind earlier ones. False when there is no connection.
    bool Send(qint32 code, const QByteArray &body);
    // One message whose body is `body` followed by `more`, sent without joining them.
    bool Send(qint32 code, const QByteArray &body, const QByteArray &more);
    // Bytes not yet handed to the system.
    qint64 PendingBytes() const;

signals:
    void Connected();
    void ConnectFailed();
    // A whole message from the console; empty bodies are handed on too.
    void MessageReceived(qint32 code, const QByteArray &body);
    // An established connection ended (closed by the console, an error, or a bad frame).
    void ConnectionLost();

private:
    QTcpSocket *NewSocket();
    void ReadAll();
    void Lost();

    QHostAddress FBind;
    quint16 FPort;
    QTcpSocket *FSocket = nullptr;
    TFrameReader FReader{TFrameReader::fsClient};
    TOutbox FOutbox;
    bool FConnected = false;
};

} // namespace exam
