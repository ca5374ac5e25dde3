#pragma once
// Fixed-width text fields of stored records (20 bytes: at most 19 text bytes and a
// zero byte), as used in the paper header, the discovery datagram and the student record.
#include <QByteArray>
#include <QString>

namespace exam {

constexpr qsizetype kFieldSize = 20;

// Copies at most fieldSize-1 bytes of text to the field and a zero byte after them;
// the rest of the field keeps its content. A longer text is cut at that byte count,
// even inside a double-byte character.
void CopyToField(char *field, QByteArrayView text, qsizetype fieldSize);

// The field's bytes up to the first zero byte (or the whole field when it has none).
QByteArray FieldBytes(const char *field, qsizetype fieldSize);

// The field's text decoded from GBK.
QString FieldText(const char *field, qsizetype fieldSize);

} // namespace exam
