#pragma once
// Byte layout of the paper stream, shared by its reader and its writer: the header
// offsets, the record head and the attached-file entry. Integers are little-endian.
#include <QtEndian>
#include <QtGlobal>

#include <cstring>

namespace exam::layout
{

// PaperHeader
constexpr int kTag = 0;
constexpr int kVersion = 4;
constexpr int kSubjectOffset = 8;
constexpr int kSubjectSize = 12;
constexpr int kFileOffset = 16;
constexpr int kFileSize = 20;
constexpr int kTitle = 24;
constexpr int kExamTime = 44;
constexpr int kTypingOwnClock = 48;
constexpr int kAuthor = 49;
constexpr int kInvigilator = 69;
constexpr int kMarker = 89;
constexpr int kReserved1 = 109; // 3 bytes
constexpr int kSeat = 112;
constexpr int kStudentName = 116;
constexpr int kClassName = 136;
constexpr int kGradeName = 156;
constexpr int kSchoolName = 176;
constexpr int kAllowID = 196;
constexpr int kClientIP = 216;
constexpr int kReserved2 = 236; // 20 bytes
constexpr int kHeaderSize = 256;
constexpr int kTextField = 20;

// Question record head
constexpr int kRecKind = 0;
constexpr int kRecGUID = 1;
constexpr int kRecPoints = 5;
constexpr int kRecScore = 9;
constexpr int kRecState = 13;
constexpr int kRecHead = 17;

// Attached-file entry: dir length, dir, name length, name, attributes, size, content.
constexpr int kEntryFixed = 16;

inline quint32 getU32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}
inline qint32 getI32(const char *p)
{
    return qFromLittleEndian<qint32>(p);
}
inline char *putU32(char *p, quint32 v)
{
    qToLittleEndian<quint32>(v, p);
    return p + 4;
}
inline char *putI32(char *p, qint32 v)
{
    qToLittleEndian<qint32>(v, p);
    return p + 4;
}
inline char *putBytes(char *p, const char *src, qsizetype n)
{
    if (n > 0)
        std::memcpy(p, src, size_t(n));
    return p + n;
}

} // namespace exam::layout
