#pragma once
// Framing of the TCP messages: a 12-byte header (body length, sequence number, message
// code; little-endian int32) followed by the body. TFrameReader takes whole messages out
// of a socket whose bytes arrive split or run together.
#include <QByteArray>

class QIODevice;

namespace exam
{

constexpr qsizetype kHeaderSize = 12;
// The largest body either side accepts; a longer announced body ends the connection.
constexpr qint32 kMaxBodyLength = 104857600;

struct TMessageHeader {
    qint32 length = 0;
    qint32 sequence = 0;
    qint32 code = 0;

    QByteArray Encode() const;
    // Reads the first 12 bytes; the caller guarantees that many.
    static TMessageHeader Decode(const char *bytes);
};

struct TMessage {
    qint32 code = 0;
    qint32 sequence = 0;
    QByteArray body;
};

class TFrameReader
{
public:
    // The console drops empty messages and ends the connection on a negative length; the
    // client hands empty messages on and skips a header with a negative length (no body
    // follows it, so the stream stays in step).
    enum TSide { fsConsole, fsClient };
    enum TResult {
        frNeedMore,   // everything available was taken; no message complete yet
        frMessage,    // *out holds a whole message
        frBodyWanted, // a header is in; AcceptBody() before the body is read
        frBroken,     // the stream can't go on (bad length or read error): close it
    };

    explicit TFrameReader(TSide side, bool autoAccept = true) : FSide(side), FAutoAccept(autoAccept) {}

    // Reads from the device only what the current message still needs.
    TResult Read(QIODevice *device, TMessage *out);
    // Allocates the announced body; Read() then fills it.
    void AcceptBody();

    // Part of a header or body has arrived and the rest is missing.
    bool MidFrame() const { return FHeaderGot > 0; }
    bool BodyWanted() const { return FState == rsBodyWanted; }
    qint32 AnnouncedLength() const { return FHeader.length; }
    // Bytes taken from devices so far (to see progress).
    qint64 Consumed() const { return FConsumed; }

private:
    enum TState { rsHeader, rsBodyWanted, rsBody };
    void Restart();
    // Reads what the device has of the `size` bytes wanted at `dest`, `got` of them already
    // there: the number of bytes that came (0 when none did), -1 on a read error.
    qint64 readPart(QIODevice *device, char *dest, qsizetype size, qsizetype &got);

    TSide FSide;
    bool FAutoAccept;
    TState FState = rsHeader;
    char FHeaderBytes[kHeaderSize] = {};
    qsizetype FHeaderGot = 0;
    TMessageHeader FHeader;
    QByteArray FBody;
    qsizetype FBodyGot = 0;
    qint64 FConsumed = 0;
};

} // namespace exam
