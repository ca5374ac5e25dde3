#pragma once
// The client's discovery endpoint: listens on 10331 (plus the port offset) at the bind
// address and sends probes to the discovery address, port 10332.
#include "Simpleudp.h"

namespace exam {

class TClientSimpleUdp : public TSimpleUdp
{
    Q_OBJECT
public:
    explicit TClientSimpleUdp(QObject *parent = nullptr);

    // One probe to the discovery address.
    bool SendProbe();
};

} // namespace exam
