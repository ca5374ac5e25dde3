#pragma once
// One UDP endpoint of the discovery: a receive socket bound to (bind address, local port)
// and a send socket bound to the same address, so that the peer answers the address the
// endpoint listens on. Runs on the thread that creates it.
#include <QHostAddress>
#include <QObject>

class QUdpSocket;

namespace exam {

class TSimpleUdp : public QObject
{
    Q_OBJECT
public:
    // Set-up never fails visibly: Status() tells the outcome (see TUdpStatus).
    TSimpleUdp(quint16 localPort, quint16 remotePort, const QHostAddress &bindAddress,
               const QHostAddress &broadcastAddress, QObject *parent = nullptr);
    ~TSimpleUdp() override;

    enum TUdpStatus { usOk = 0, usReceiveSocket = 2, usBind = 3, usSendSocket = 5 };
    int Status() const { return FStatus; }
    quint16 LocalPort() const;

    // Sends the first 92 bytes of data (zero-padded) to (address, remote port); an empty
    // address sends to the broadcast address. Returns false when nothing went out.
    bool Send(QByteArrayView data, const QString &address);

signals:
    // A datagram of exactly 92 bytes and the sender's IPv4 address as dotted text.
    void DatagramReceived(const QByteArray &datagram, const QString &sender);

private:
    void ReadPending();

    QUdpSocket *FReceive = nullptr;
    QUdpSocket *FSend = nullptr;
    quint16 FRemotePort;
    QHostAddress FBroadcast;
    int FStatus = usOk;
};

} // namespace exam
