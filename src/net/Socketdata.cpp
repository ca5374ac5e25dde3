/*
 * Frames session messages as a little-endian header (length, sequence, code) followed by a body of
 * that length, and reads them back from a stream in whatever pieces arrive. TFrameReader is a
 * state machine (header, body wanted, body) that keeps partial headers and bodies between Read
 * calls. It can stop before allocating a body, so the caller decides when to accept it.
 */
#include "Socketdata.h"
#include "Wire_p.h"

#include <QIODevice>
#include <QtEndian>

namespace exam
{

using namespace wire;

static_assert(kHeaderSize == wire::kHdrSize);

QByteArray TMessageHeader::Encode() const
{
    QByteArray out(wire::kHdrSize, Qt::Uninitialized);
    qToLittleEndian<qint32>(length, out.data() + kHdrLength);
    qToLittleEndian<qint32>(sequence, out.data() + kHdrSequence);
    qToLittleEndian<qint32>(code, out.data() + kHdrCode);
    return out;
}

TMessageHeader TMessageHeader::Decode(const char *bytes)
{
    TMessageHeader h;
    h.length = qFromLittleEndian<qint32>(bytes + kHdrLength);
    h.sequence = qFromLittleEndian<qint32>(bytes + kHdrSequence);
    h.code = qFromLittleEndian<qint32>(bytes + kHdrCode);
    return h;
}

void TFrameReader::Restart()
{
    FState = rsHeader;
    FHeaderGot = 0;
    FBody = QByteArray();
    FBodyGot = 0;
}

void TFrameReader::AcceptBody()
{
    if (FState != rsBodyWanted)
        return;
    // The body is allocated only here, after its length has passed the header checks, so a message
    // waiting for acceptance holds no body memory.
    FBody = QByteArray(FHeader.length, Qt::Uninitialized);
    FBodyGot = 0;
    FState = rsBody;
}

qint64 TFrameReader::readPart(QIODevice *device, char *dest, qsizetype size, qsizetype &got)
{
    const qint64 n = device->read(dest + got, size - got);
    if (n > 0) {
        got += n;
        FConsumed += n;
    }
    return n;
}

TFrameReader::TResult TFrameReader::Read(QIODevice *device, TMessage *out)
{
    // Every pass either takes at least one byte, finishes a header or a message, or returns.
    for (;;) {
        switch (FState) {
        case rsHeader: {
            if (const qint64 n = readPart(device, FHeaderBytes, kHeaderSize, FHeaderGot); n <= 0)
                return n < 0 ? frBroken : frNeedMore;
            if (FHeaderGot < kHeaderSize)
                continue;
            FHeader = TMessageHeader::Decode(FHeaderBytes);
            if (FHeader.length > kMaxBodyLength)
                return frBroken;
            // A negative length breaks the stream on the console; on the client the header alone
            // is skipped and reading goes on.
            if (FHeader.length < 0) {
                if (FSide == fsConsole)
                    return frBroken;
                Restart();
                continue;
            }
            // An empty message: the client gets it with an empty body, while the console drops it
            // and reads on.
            if (FHeader.length == 0) {
                const TMessageHeader header = FHeader;
                Restart();
                if (FSide == fsConsole)
                    continue; // consumed, nothing to hand on
                out->code = header.code;
                out->sequence = header.sequence;
                out->body = QByteArray();
                return frMessage;
            }
            FState = rsBodyWanted;
            // Without auto-accept the reader stays in rsBodyWanted, and each Read returns
            // frBodyWanted until AcceptBody is called.
            if (!FAutoAccept)
                return frBodyWanted;
            AcceptBody();
            continue;
        }
        case rsBodyWanted:
            return frBodyWanted;
        case rsBody: {
            if (const qint64 n = readPart(device, FBody.data(), FBody.size(), FBodyGot); n <= 0)
                return n < 0 ? frBroken : frNeedMore;
            if (FBodyGot < FBody.size())
                continue;
            out->code = FHeader.code;
            out->sequence = FHeader.sequence;
            // The body is moved out before Restart, which leaves the reader ready for the next
            // header.
            out->body = std::move(FBody);
            Restart();
            return frMessage;
        }
        }
    }
}

} // namespace exam
