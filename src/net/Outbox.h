#pragma once
// The ordered outbound queue of one connection. Messages are kept as shared byte arrays
// (a paper sent to many clients is held once) and handed to the socket a window at a time.
#include <QByteArray>

#include <deque>

class QAbstractSocket;

namespace exam
{

class TOutbox
{
public:
    // Queues a header and its body (given as `body` followed by `more`); nothing is copied.
    void Append(const QByteArray &header, const QByteArray &body, const QByteArray &more = {});
    // Bytes queued and not yet handed to the socket.
    qint64 QueuedBytes() const { return FQueued; }
    bool IsEmpty() const { return FChunks.empty(); }
    void Clear();
    // Hands bytes to the socket while its own buffer holds less than window bytes.
    // False when the socket refused them.
    bool Pump(QAbstractSocket *socket, qint64 window);

private:
    std::deque<QByteArray> FChunks;
    qsizetype FOffset = 0; // bytes of the front chunk already handed over
    qint64 FQueued = 0;
};

} // namespace exam
