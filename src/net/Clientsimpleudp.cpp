/*
 * A TSimpleUdp bound to the client's fixed port pair and addresses, with one call that sends a
 * probe datagram.
 */
#include "Clientsimpleudp.h"
#include "Ports.h"
#include "Simpleudpdata.h"

namespace exam {

TClientSimpleUdp::TClientSimpleUdp(QObject *parent)
    : TSimpleUdp(ProtocolPort(kClientUdpPort), ProtocolPort(kConsoleUdpPort), BindAddress(), DiscoveryAddress(),
                 parent)
{
}

bool TClientSimpleUdp::SendProbe()
{
    return Send(ProbeDatagram(), QString());
}

} // namespace exam
