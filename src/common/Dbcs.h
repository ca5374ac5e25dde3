#pragma once
// Character boundaries in GBK byte strings. A lead byte (0x81 to 0xFE) starts a double-byte character
// whose second byte may be any value, so boundaries are found by walking from the start, never by
// looking at one byte alone.
#include "Gbk.h"

#include <QByteArray>

namespace exam
{

// Bytes of the character that starts at pos (1 or 2; 0 at or past the end).
inline int CharLenAt(const QByteArray &s, qsizetype pos)
{
    if (pos < 0 || pos >= s.size())
        return 0;
    return IsGbkLeadByte(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size() ? 2 : 1;
}

// The start of the character that holds byte pos (pos itself when it starts one); pos = size stays.
inline qsizetype CharStart(const QByteArray &s, qsizetype pos)
{
    if (pos <= 0)
        return 0;
    if (pos >= s.size())
        return s.size();
    qsizetype i = 0;
    while (i < s.size()) {
        const int len = CharLenAt(s, i);
        if (i + len > pos)
            return i;
        i += len;
    }
    return s.size();
}

// Bytes of the character that ends just before pos (0 at the start).
inline int CharLenBefore(const QByteArray &s, qsizetype pos)
{
    if (pos <= 0)
        return 0;
    return static_cast<int>(pos - CharStart(s, pos - 1));
}

} // namespace exam

#include <QList>

namespace exam
{

// Breaks GBK text into display lines of at most `cells` bytes: printable single bytes count one, a
// double-byte character counts two and is never split (so a line ending with one can hold cells + 1
// bytes), other control bytes are dropped and CR ends a line.
inline QList<QByteArray> WrapCells(const QByteArray &s, int cells)
{
    QList<QByteArray> lines;
    QByteArray line;
    cells = std::max(cells, 1);
    for (qsizetype i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            const int len = CharLenAt(s, i);
            line.append(s.constData() + i, len);
            i += len;
        } else {
            ++i;
            if (b == '\r') {
                lines.append(line);
                line.clear();
                continue;
            }
            if (b < 32 || b > 126)
                continue;
            line.append(static_cast<char>(b));
        }
        if (line.size() >= cells) {
            lines.append(line);
            line.clear();
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace exam
