/*
 * Writes and reads fixed-size, zero-terminated GBK text fields of raw record buffers.
 */
#include "Memcpy.h"
#include "Gbk.h"

#include <algorithm>
#include <cstring>

namespace exam {

void CopyToField(char *field, QByteArrayView text, qsizetype fieldSize)
{
    if (fieldSize <= 0)
        return;
    // Leaves room for the terminator: with fieldSize 20 and a 25-byte text, 19 bytes are copied
    // and field[19] becomes zero.
    const qsizetype n = std::min(text.size(), fieldSize - 1);
    if (n > 0)
        std::memcpy(field, text.data(), size_t(n));
    field[n] = 0;
}

QByteArray FieldBytes(const char *field, qsizetype fieldSize)
{
    const char *end = static_cast<const char *>(std::memchr(field, 0, size_t(fieldSize)));
    return QByteArray(field, end ? end - field : fieldSize);
}

QString FieldText(const char *field, qsizetype fieldSize)
{
    return FromGbk(FieldBytes(field, fieldSize));
}

} // namespace exam
