// Untrusted bytes from the network: discovery datagrams, student records, the client's
// reply handler and the frame reader of both sides, fed in pieces of varying size.
#include "Clientdata.h"
#include "Serverdata.h"
#include "Simpleudpdata.h"
#include "Socketdata.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace exam;

namespace
{

// Hands out the input in pieces whose sizes come from the input itself.
void ReadFrames(TFrameReader::TSide side, const QByteArray &bytes)
{
    QByteArray fed;
    QBuffer device(&fed);
    device.open(QIODevice::ReadOnly);
    TFrameReader reader(side, side == TFrameReader::fsClient);
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype step = 1 + (uchar(bytes.at(pos)) % 97);
        fed.append(bytes.mid(pos, step));
        pos += step;
        for (int guard = 0; guard < 1000; ++guard) {
            TMessage m;
            const auto r = reader.Read(&device, &m);
            if (r == TFrameReader::frBodyWanted) {
                reader.AcceptBody();
                continue;
            }
            if (r != TFrameReader::frMessage)
                break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto d = TDiscoveryDatagram::Decode(bytes))
        (void)d->Encode();
    if (const auto r = STUDENT_RECORD::Decode(bytes))
        (void)r->Encode();
    if (bytes.size() >= 4) {
        TClientData client;
        client.SetExamWindowExists([&] { return bytes.at(0) & 1; });
        client.HandleConsoleMessage(qint32(uchar(bytes.at(1))), bytes.mid(4));
    }
    // Announced lengths are bounded by the reader; keep the fed stream small.
    if (bytes.size() <= 4096) {
        ReadFrames(TFrameReader::fsConsole, bytes);
        ReadFrames(TFrameReader::fsClient, bytes);
    }
    return 0;
}
