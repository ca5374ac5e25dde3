/*
 * Connects the discovery socket to the probe rules: each received datagram goes through
 * AnswerProbe with settings fetched at that moment, and an answer goes back to its sender alone.
 */
#include "Serversimpleudp.h"
#include "Netdebug.h"
#include "Ports.h"

namespace exam
{

TServerSimpleUdp::TServerSimpleUdp(TSettingsSource settings, QObject *parent, const QHostAddress &bindAddress)
    : TSimpleUdp(ProtocolPort(kConsoleUdpPort), ProtocolPort(kClientUdpPort), bindAddress, DiscoveryAddress(),
                 parent),
      FSettings(std::move(settings))
{
    connect(this, &TSimpleUdp::DatagramReceived, this, &TServerSimpleUdp::OnProbe);
}

void TServerSimpleUdp::OnProbe(const QByteArray &datagram, const QString &sender)
{
    // With no settings source the defaults are published, so the exam shows as not running.
    const auto answer = AnswerProbe(datagram, FSettings ? FSettings() : TExamPublicSettings{});
    if (!answer) {
        qCDebug(lcNet).noquote() << "refused a probe from" << sender;
        return;
    }
    if (Send(*answer, sender))
        emit Answered(sender);
}

} // namespace exam
