#pragma once
// TSessionNet: the exam session's network. It owns the discovery endpoint that answers
// clients looking for a console, the TCP server that carries the session messages, and
// the way replies leave; whole messages and closed connections come out as signals on the
// thread that created it. Tests put a recorder in place of the sender and a probe in place
// of the server's connection list.
#include "Result.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

namespace exam
{

class TServerSimpleUdp;
class TTCPServer;
struct TExamPublicSettings;

class TSessionNet : public QObject
{
    Q_OBJECT
public:
    using TSender = std::function<void(const QString &address, qint32 code, const QByteArray &body)>;
    using TProbe = std::function<bool(const QString &address)>;
    // What the discovery endpoint answers, asked anew for every request.
    using TPublicSettings = std::function<TExamPublicSettings()>;

    explicit TSessionNet(TPublicSettings settings, QObject *parent = nullptr);
    ~TSessionNet() override;

    // Opens the discovery endpoint and the TCP server on `address`; the failure names the
    // port that could not be opened.
    TResult<void> Open(const QHostAddress &address);
    // Drops every client connection: a fresh TCP server takes the old one's place (only
    // once the network is open).
    void DropClients();
    // Sends one message to a client (through the sender when one is set).
    void Send(const QString &address, qint32 code, const QByteArray &body);
    // Whether a client at the address has an open connection.
    bool HasConnection(const QString &address) const;

    // Replaces the TCP server as the way replies leave (tests).
    void SetSender(TSender sender) { FSender = std::move(sender); }
    // Replaces the TCP server as the judge of whether an address has an open connection
    // (tests).
    void SetConnectionProbe(TProbe probe) { FProbe = std::move(probe); }

    TTCPServer *Server() const { return FServer; }
    quint16 UdpPort() const;

signals:
    void MessageReceived(const QString &peer, qint32 code, const QByteArray &body);
    void ClientDisconnected(const QString &address);

private:
    void recreateServer();

    TPublicSettings FSettings;
    TServerSimpleUdp *FUdp = nullptr;
    TTCPServer *FServer = nullptr;
    QHostAddress FListenAddress;
    TSender FSender;
    TProbe FProbe;
};

} // namespace exam
