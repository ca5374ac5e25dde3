/*
 * Builds the transport limits from the struct's defaults, replacing each one the settings hold as
 * a positive number that fits its field. It then raises the queue limit so that it can hold one
 * maximal message with its header.
 */
#include "Limits.h"
#include "Settings.h"
#include "Socketdata.h"

#include <algorithm>
#include <limits>

namespace exam
{

namespace
{

template <typename T> void Take(QSettings &s, const char *key, T &value)
{
    bool ok = false;
    const qlonglong v = s.value(QLatin1String(key)).toLongLong(&ok);
    // Unset or non-numeric values (ok false), zero, negatives and values too big for T keep the
    // default: for an int field, 3000000000 is ignored.
    if (ok && v > 0 && v <= qlonglong(std::numeric_limits<T>::max()))
        value = T(v);
}

} // namespace

TTransportLimits TTransportLimits::FromSettings()
{
    TTransportLimits limits;
    const auto settings = OpenSettings();
    Take(*settings, "TcpReadTimeout", limits.readTimeoutMs);
    Take(*settings, "TcpWriteTimeout", limits.writeTimeoutMs);
    Take(*settings, "TcpQueueLimit", limits.queueLimit);
    Take(*settings, "TcpReceiveBudget", limits.receiveBudget);
    Take(*settings, "TcpMinProgressBytes", limits.minProgressBytes);
    Take(*settings, "TcpMinProgressTime", limits.minProgressMs);
    // A queue must hold at least one whole message.
    limits.queueLimit = std::max<qint64>(limits.queueLimit, qint64(kMaxBodyLength) + kHeaderSize);
    return limits;
}

} // namespace exam
