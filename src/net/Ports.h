#pragma once
// The protocol's ports and addresses. EXAM_PORT_OFFSET (default 0) is added to the three
// ports so that several systems can share one machine; EXAM_DISCOVERY_ADDR (default the
// limited broadcast address) is where a client sends its probes; EXAM_BIND_ADDR (default
// any) is the local address of a client's UDP and TCP sockets.
#include <QHostAddress>

namespace exam {

constexpr quint16 kClientUdpPort = 10331;
constexpr quint16 kConsoleUdpPort = 10332;
constexpr quint16 kTcpPort = 13303;

// The offset from the environment; 0 when unset, not a number, or pushing a port out of range.
int PortOffset();

// base + PortOffset().
quint16 ProtocolPort(quint16 base);

// EXAM_DISCOVERY_ADDR when it holds an IPv4 address, else 255.255.255.255.
QHostAddress DiscoveryAddress();

// EXAM_BIND_ADDR when it holds an IPv4 address, else any IPv4 address.
QHostAddress BindAddress();

} // namespace exam
