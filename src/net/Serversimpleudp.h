#pragma once
// The console's discovery endpoint: listens on 10332 (plus the port offset) and answers
// every probe at once, unicast to the sender's port 10331, with the exam settings of
// that moment.
#include "Simpleudp.h"
#include "Simpleudpdata.h"

#include <functional>

namespace exam {

class TServerSimpleUdp : public TSimpleUdp
{
    Q_OBJECT
public:
    using TSettingsSource = std::function<TExamPublicSettings()>;
    // Binds any address unless told otherwise (tests run two consoles on one machine).
    explicit TServerSimpleUdp(TSettingsSource settings, QObject *parent = nullptr,
                              const QHostAddress &bindAddress = QHostAddress(QHostAddress::AnyIPv4));

signals:
    // An answer went out to this address.
    void Answered(const QString &address);

private:
    void OnProbe(const QByteArray &datagram, const QString &sender);

    TSettingsSource FSettings;
};

} // namespace exam
