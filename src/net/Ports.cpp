/*
 * Reads the port offset and the discovery and bind addresses from the environment, falling back to
 * the defaults for anything unset or unusable.
 */
#include "Ports.h"

#include <QtGlobal>

namespace exam {

namespace {

QHostAddress AddressFromEnv(const char *name, QHostAddress fallback)
{
    const QByteArray text = qgetenv(name).trimmed();
    if (text.isEmpty())
        return fallback;
    QHostAddress address;
    // Text that does not parse, or an IPv6 address, gives the fallback.
    if (!address.setAddress(QString::fromLatin1(text)) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return fallback;
    return address;
}

} // namespace

int PortOffset()
{
    bool ok = false;
    // An offset from -10330 (client UDP port 1) up to 52232 (TCP port 65535) passes the range
    // check below; anything else yields 0.
    const int offset = qEnvironmentVariableIntValue("EXAM_PORT_OFFSET", &ok);
    if (!ok)
        return 0;
    // Every port must stay a valid port number.
    if (offset < 1 - int(kClientUdpPort) || int(kTcpPort) + offset > 65535)
        return 0;
    return offset;
}

quint16 ProtocolPort(quint16 base)
{
    return quint16(int(base) + PortOffset());
}

QHostAddress DiscoveryAddress()
{
    return AddressFromEnv("EXAM_DISCOVERY_ADDR", QHostAddress(QHostAddress::Broadcast));
}

QHostAddress BindAddress()
{
    return AddressFromEnv("EXAM_BIND_ADDR", QHostAddress(QHostAddress::AnyIPv4));
}

} // namespace exam
