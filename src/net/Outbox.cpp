/*
 * Keeps one connection's outgoing bytes as a deque of whole byte arrays plus an offset into the
 * front one. Append adds to the back, Pump drains the front into the socket, and FQueued counts
 * what is left.
 */
#include "Outbox.h"

#include <QAbstractSocket>

#include <algorithm>

namespace exam
{

void TOutbox::Append(const QByteArray &header, const QByteArray &body, const QByteArray &more)
{
    FChunks.push_back(header);
    FQueued += header.size();
    for (const QByteArray *part : {&body, &more}) {
        if (!part->isEmpty()) {
            FChunks.push_back(*part);
            FQueued += part->size();
        }
    }
}

void TOutbox::Clear()
{
    FChunks.clear();
    FOffset = 0;
    FQueued = 0;
}

bool TOutbox::Pump(QAbstractSocket *socket, qint64 window)
{
    while (!FChunks.empty()) {
        // Only tops the socket's buffer up to window: with a 256 KiB window and 200 KiB still
        // buffered, at most 56 KiB goes out now.
        const qint64 room = window - socket->bytesToWrite();
        if (room <= 0)
            return true;
        const QByteArray &chunk = FChunks.front();
        const qint64 n = std::min<qint64>(room, chunk.size() - FOffset);
        const qint64 written = socket->write(chunk.constData() + FOffset, n);
        if (written < 0)
            return false;
        // A socket that takes nothing is not a failure; the queue is kept for a later call.
        if (written == 0)
            return true;
        FOffset += written;
        FQueued -= written;
        if (FOffset == chunk.size()) {
            FChunks.pop_front();
            FOffset = 0;
        }
    }
    return true;
}

} // namespace exam
