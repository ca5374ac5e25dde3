/*
 * Wraps two UDP sockets. One is bound to the local port; it passes on only whole 92-byte datagrams
 * from IPv4 senders. The other sits on a system-chosen port of the same address and sends
 * fixed-size datagrams to the remote port, unicast or broadcast. Set-up failures go into FStatus.
 */
#include "Simpleudp.h"
#include "Netdebug.h"
#include "Simpleudpdata.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>

namespace exam
{

TSimpleUdp::TSimpleUdp(quint16 localPort, quint16 remotePort, const QHostAddress &bindAddress,
                       const QHostAddress &broadcastAddress, QObject *parent)
    : QObject(parent), FRemotePort(remotePort), FBroadcast(broadcastAddress)
{
    FReceive = new QUdpSocket(this);
    // Shared so that two consoles (or a console and a test) can listen on one machine.
    if (!FReceive->bind(bindAddress, localPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qCWarning(lcNet).noquote() << "UDP port" << localPort
                                   << "could not be opened:" << FReceive->errorString();
        // After a failed bind neither socket exists, so LocalPort returns 0 and Send returns
        // false.
        FStatus = usBind;
        delete FReceive;
        FReceive = nullptr;
        return;
    }
    connect(FReceive, &QUdpSocket::readyRead, this, &TSimpleUdp::ReadPending);
    FSend = new QUdpSocket(this);
    if (!FSend->bind(bindAddress, 0)) {
        FStatus = usSendSocket;
        delete FSend;
        FSend = nullptr;
    }
}

TSimpleUdp::~TSimpleUdp() = default;

quint16 TSimpleUdp::LocalPort() const
{
    return FReceive ? FReceive->localPort() : 0;
}

bool TSimpleUdp::Send(QByteArrayView data, const QString &address)
{
    if (!FSend)
        return false;
    // Each datagram is exactly 92 bytes: 10 bytes of data get 82 zero bytes after them, and 100
    // bytes lose their last 8.
    QByteArray out(kDatagramSize, '\0');
    const qsizetype n = std::min(data.size(), kDatagramSize);
    if (n > 0)
        std::memcpy(out.data(), data.data(), size_t(n));
    QHostAddress to = FBroadcast;
    if (!address.isEmpty()) {
        // A given address that is not IPv4 text sends nothing; it never falls back to broadcast.
        if (!to.setAddress(address) || to.protocol() != QAbstractSocket::IPv4Protocol)
            return false;
    }
    return FSend->writeDatagram(out, to, FRemotePort) == kDatagramSize;
}

void TSimpleUdp::ReadPending()
{
    // Drains every waiting datagram in one call, since several may be queued when readyRead fires.
    while (FReceive->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = FReceive->receiveDatagram();
        if (datagram.data().size() != kDatagramSize) {
            qCDebug(lcNet).noquote() << "ignored a datagram of" << datagram.data().size() << "bytes from"
                                     << datagram.senderAddress().toString();
            continue;
        }
        bool ok = false;
        const quint32 ip = datagram.senderAddress().toIPv4Address(&ok);
        if (!ok) {
            qCDebug(lcNet).noquote() << "ignored a datagram from" << datagram.senderAddress().toString();
            continue;
        }
        // The sender is rebuilt from its IPv4 value, so the text is always dotted IPv4 form.
        emit DatagramReceived(datagram.data(), QHostAddress(ip).toString());
    }
}

} // namespace exam
