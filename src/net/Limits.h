#pragma once
// Limits of the TCP transport that protect the console from peers that stall or flood.
// Generous defaults; each value can be set under the system's settings key.
#include <QtGlobal>

namespace exam
{

struct TTransportLimits {
    // A connection that sent part of a header or body and then nothing for this long is closed.
    int readTimeoutMs = 120000;
    // A connection with bytes waiting to go out and no progress for this long is closed.
    int writeTimeoutMs = 120000;
    // Bytes queued for one connection; a message that would pass it closes the connection.
    // Well above the largest message (a paper of up to 100 MiB).
    qint64 queueLimit = 320ll * 1024 * 1024;
    // Bodies the console assembles at once over all connections; others wait in their
    // sockets (one message always proceeds, whatever its size).
    qint64 receiveBudget = 16ll * 1024 * 1024;
    // Bytes handed to one socket's own buffer at a time; the rest stays shared in the queue.
    qint64 writeWindow = 256 * 1024;
    // A connection in the middle of a message must deliver at least this many bytes in
    // every period of this length, or it is closed: a sender trickling a large body would
    // otherwise hold the receive budget for as long as it likes.
    qint64 minProgressBytes = 64 * 1024;
    int minProgressMs = 10000;
    // Bodies up to this size (logins, re-identifications, paper requests) are read at once,
    // never waiting for the receive budget.
    qint64 smallBody = 1024;

    // Defaults overridden by "TcpReadTimeout", "TcpWriteTimeout" (ms), "TcpQueueLimit",
    // "TcpReceiveBudget" (bytes), "TcpMinProgressBytes", "TcpMinProgressTime" (ms) of the
    // settings; values that are not positive are ignored.
    static TTransportLimits FromSettings();
};

} // namespace exam
