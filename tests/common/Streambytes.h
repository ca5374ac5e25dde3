/*
 * Appends fields to one byte array in the order they are called, and each call returns the builder
 * so calls can be chained. Every multi-byte value is written little-endian. Tests use it with
 * PaperHeaderBytes to lay out stream and header bytes for a reader to parse.
 */
#pragma once
// Builds paper-stream bytes by hand in tests, independently of the product's writer.
#include <QByteArray>
#include <QtEndian>

struct StreamBytes {
    QByteArray b;
    StreamBytes &u8(quint8 v)
    {
        b.append(char(v));
        return *this;
    }
    StreamBytes &i32(qint32 v)
    {
        char le[4];
        qToLittleEndian(v, le);
        b.append(le, 4);
        return *this;
    }
    StreamBytes &f32(float v)
    {
        quint32 bits;
        // Copies the float's bits into an integer without converting the value, so i32 writes its
        // IEEE 754 bytes unchanged.
        std::memcpy(&bits, &v, 4);
        return i32(qint32(bits));
    }
    StreamBytes &text(const QByteArray &t)
    {
        // A 32-bit byte count comes first, then the bytes with no terminator, so "ab" becomes 02
        // 00 00 00 61 62.
        i32(qint32(t.size()));
        b.append(t);
        return *this;
    }
    StreamBytes &raw(const QByteArray &t)
    {
        b.append(t);
        return *this;
    }
    StreamBytes &head(quint8 kind, qint32 guid, qint32 points, qint32 score, qint32 state)
    {
        // Seventeen bytes in all: one kind byte, then four 32-bit fields.
        return u8(kind).i32(guid).i32(points).i32(score).i32(state);
    }
};

// A 256-byte header with tag, version and the area sizes; other bytes as given.
inline QByteArray PaperHeaderBytes(qint32 subjectSize, qint32 fileSize, quint32 tag = 366,
                                   quint32 version = 200000)
{
    QByteArray h(256, '\0');
    qToLittleEndian<quint32>(tag, h.data());
    qToLittleEndian<quint32>(version, h.data() + 4);
    qToLittleEndian<qint32>(256, h.data() + 8);
    qToLittleEndian<qint32>(subjectSize, h.data() + 12);
    // With subjectSize 100, offset 8 holds 256 and offset 16 holds 356.
    qToLittleEndian<qint32>(256 + subjectSize, h.data() + 16);
    qToLittleEndian<qint32>(fileSize, h.data() + 20);
    return h;
}
