/*
 * Connects the client to the console and exchanges framed messages over one QTcpSocket, which
 * NewSocket builds afresh for each attempt. Outgoing messages queue in FOutbox, which is pumped on
 * each send and each bytesWritten with a 256 KiB window. Incoming bytes pass through FReader in
 * ReadAll, which emits MessageReceived per whole message. FConnected marks an established
 * connection, so Lost reports ConnectionLost only for one, while Disconnect stays silent.
 */
#include "Tcpclient.h"

#include <QTcpSocket>

namespace exam
{

namespace
{
constexpr qint64 kWriteWindow = 256 * 1024;
}

TTCPClient::TTCPClient(QObject *parent, const QHostAddress &bindAddress, quint16 port)
    : QObject(parent), FBind(bindAddress), FPort(port)
{
}

TTCPClient::~TTCPClient()
{
    Disconnect();
}

QTcpSocket *TTCPClient::NewSocket()
{
    Disconnect();
    // A fresh reader, so a partial frame left from the old socket is not read as the start of the
    // new stream.
    FReader = TFrameReader(TFrameReader::fsClient);
    FSocket = new QTcpSocket(this);
    FSocket->setReadBufferSize(1024 * 1024); // the reader copies from here into the message body
    // Binds only to a specific local address; port 0 lets the system pick the local port.
    if (FBind != QHostAddress(QHostAddress::AnyIPv4))
        FSocket->bind(FBind, 0);
    connect(FSocket, &QTcpSocket::readyRead, this, &TTCPClient::ReadAll);
    connect(FSocket, &QTcpSocket::bytesWritten, this, [this] {
        if (!FOutbox.Pump(FSocket, kWriteWindow))
            Lost();
    });
    connect(FSocket, &QTcpSocket::disconnected, this, [this] {
        // Takes the whole messages that came before the close, then reports the loss.
        ReadAll();
        Lost();
    });
    connect(FSocket, &QTcpSocket::errorOccurred, this, [this] {
        // Only a connect attempt that has not succeeded ends in ConnectFailed; an established
        // connection that fails is handled through disconnected and Lost.
        if (!FConnected && FSocket && FSocket->state() != QAbstractSocket::ConnectedState) {
            FSocket->deleteLater();
            FSocket = nullptr;
            emit ConnectFailed();
        }
    });
    connect(FSocket, &QTcpSocket::connected, this, [this] {
        FConnected = true;
        emit Connected();
    });
    return FSocket;
}

bool TTCPClient::Connect(const QString &address, int timeoutMs)
{
    if (IsConnected())
        return true;
    QTcpSocket *socket = NewSocket();
    // No signals while blocking: the caller learns the outcome from the result.
    const QSignalBlocker blocker(this);
    socket->connectToHost(QHostAddress(address), FPort);
    if (!socket->waitForConnected(timeoutMs)) {
        // Drops the half-open socket so IsConnected stays false and a later attempt starts clean.
        Disconnect();
        return false;
    }
    FConnected = true;
    return true;
}

void TTCPClient::ConnectAsync(const QString &address)
{
    if (IsConnected()) {
        emit Connected();
        return;
    }
    NewSocket()->connectToHost(QHostAddress(address), FPort);
}

bool TTCPClient::IsConnected() const
{
    return FConnected && FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

void TTCPClient::Disconnect()
{
    FConnected = false;
    FOutbox.Clear();
    if (!FSocket)
        return;
    disconnect(FSocket, nullptr, this, nullptr);
    FSocket->abort();
    FSocket->deleteLater();
    FSocket = nullptr;
}

void TTCPClient::Lost()
{
    // Read before Disconnect clears FConnected.
    const bool was = FConnected;
    Disconnect();
    if (was)
        emit ConnectionLost();
}

bool TTCPClient::Send(qint32 code, const QByteArray &body)
{
    return Send(code, body, QByteArray());
}

bool TTCPClient::Send(qint32 code, const QByteArray &body, const QByteArray &more)
{
    // Summed in 64 bits so two large parts cannot wrap before the check: 60 MiB plus 60 MiB gives
    // 125829120, above 104857600, so Send returns false.
    const qint64 length = qint64(body.size()) + more.size();
    if (!IsConnected() || length > kMaxBodyLength)
        return false;
    TMessageHeader header;
    header.length = qint32(length);
    header.code = code;
    FOutbox.Append(header.Encode(), body, more);
    // A failed pump ends the connection and reports it to the caller as false.
    if (!FOutbox.Pump(FSocket, kWriteWindow)) {
        Lost();
        return false;
    }
    return true;
}

qint64 TTCPClient::PendingBytes() const
{
    return FOutbox.QueuedBytes() + (FSocket ? FSocket->bytesToWrite() : 0);
}

void TTCPClient::ReadAll()
{
    TMessage message;
    while (FSocket) {
        const auto result = FReader.Read(FSocket, &message);
        if (result == TFrameReader::frBroken) {
            Lost();
            return;
        }
        if (result != TFrameReader::frMessage)
            return;
        // A slot may close or reconnect; the loop checks the socket again.
        QTcpSocket *socket = FSocket;
        emit MessageReceived(message.code, message.body);
        message = TMessage();
        if (FSocket != socket)
            return;
    }
}

} // namespace exam
