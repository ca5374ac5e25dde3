// The exam session's discovery endpoint, TCP server and sender.
#include "Sessionnet.h"

#include "Consoledebug.h"
#include "Serversimpleudp.h"
#include "Simpleudpdata.h"
#include "Tcpserver.h"

using namespace Qt::StringLiterals;

namespace exam
{

TSessionNet::TSessionNet(TPublicSettings settings, QObject *parent)
    : QObject(parent), FSettings(std::move(settings))
{
}

TSessionNet::~TSessionNet()
{
    delete FUdp;
    delete FServer;
}

TResult<void> TSessionNet::Open(const QHostAddress &address)
{
    FListenAddress = address;
    delete FUdp;
    FUdp = new TServerSimpleUdp(FSettings, this, address);
    if (FUdp->Status() != TSimpleUdp::usOk)
        return TFailure{FailIo,
                        u"discovery port %1 could not be opened"_s.arg(ProtocolPort(kConsoleUdpPort))};
    recreateServer();
    if (!FServer->IsListening()) {
        qCWarning(lcConsole).noquote() << "TCP port" << ProtocolPort(kTcpPort) << "could not be opened";
        return TFailure{FailIo, u"TCP port %1 could not be opened"_s.arg(ProtocolPort(kTcpPort))};
    }
    return {};
}

void TSessionNet::DropClients()
{
    if (FServer)
        recreateServer();
}

quint16 TSessionNet::UdpPort() const
{
    return FUdp ? FUdp->LocalPort() : 0;
}

void TSessionNet::recreateServer()
{
    delete FServer;
    FServer = new TTCPServer(this, TTransportLimits::FromSettings(), FListenAddress);
    connect(FServer, &TTCPServer::MessageReceived, this, &TSessionNet::MessageReceived);
    connect(FServer, &TTCPServer::ClientDisconnected, this, &TSessionNet::ClientDisconnected);
}

void TSessionNet::Send(const QString &address, qint32 code, const QByteArray &body)
{
    if (FSender)
        FSender(address, code, body);
    else if (FServer)
        FServer->SendTo(address, code, body);
}

bool TSessionNet::HasConnection(const QString &address) const
{
    if (FProbe)
        return FProbe(address);
    return FServer && FServer->HasConnection(address);
}

} // namespace exam
