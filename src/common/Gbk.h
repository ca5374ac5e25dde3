#pragma once
// Texts that are stored or transmitted are GBK bytes (code page 936). Conversion to
// and from Unicode happens only at the user interface and the database, through here.
#include <QByteArray>
#include <QString>

namespace exam {

// Unicode to GBK. A character GBK cannot hold becomes '?' and sets *ok to false.
QByteArray ToGbk(QStringView text, bool *ok = nullptr);

// GBK to Unicode; every byte sequence decodes (invalid ones to replacement characters).
QString FromGbk(QByteArrayView bytes);

// True when every character of the text has a GBK form.
bool IsGbkEncodable(QStringView text);

// Length in GBK bytes (a Chinese character counts two).
inline qsizetype GbkLength(QStringView text) { return ToGbk(text).size(); }

// True when byte b starts a double-byte GBK character.
constexpr bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

} // namespace exam
