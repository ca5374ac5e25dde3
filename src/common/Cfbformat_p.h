#pragma once
// Byte layout of the Compound File Binary format (MS-CFB): offsets and constants shared by
// the reader and the writer of the compound-file store. All integers are little-endian.
#include <QtEndian>
#include <QtGlobal>

namespace exam::cfb {

// Sector numbers with a meaning of their own.
constexpr quint32 kMaxRegSect = 0xFFFFFFFA;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF; // directory entry "none"

// Header (the first 512 bytes; version 4 pads the header to a whole 4096-byte sector).
constexpr int kHeaderSize = 512;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr int hSignature = 0;       // 8 bytes
constexpr int hClsid = 8;           // 16 bytes, zero
constexpr int hMinorVersion = 24;   // u16, 0x003E
constexpr int hMajorVersion = 26;   // u16, 3 or 4
constexpr int hByteOrder = 28;      // u16, 0xFFFE
constexpr int hSectorShift = 30;    // u16, 9 (v3) or 12 (v4)
constexpr int hMiniSectorShift = 32; // u16, 6
constexpr int hReserved = 34;        // 6 bytes
constexpr int hNumDirSectors = 40;   // u32, 0 in version 3
constexpr int hNumFatSectors = 44;   // u32
constexpr int hFirstDirSector = 48;  // u32
constexpr int hTransaction = 52;     // u32
constexpr int hMiniCutoff = 56;      // u32, 4096
constexpr int hFirstMiniFat = 60;    // u32
constexpr int hNumMiniFat = 64;      // u32
constexpr int hFirstDifat = 68;      // u32
constexpr int hNumDifat = 72;        // u32
constexpr int hDifat = 76;           // 109 x u32
constexpr int kHeaderDifatCount = 109;

constexpr quint16 kMinorVersion = 0x003E;
constexpr quint16 kByteOrderMark = 0xFFFE;
constexpr quint32 kMiniCutoff = 4096;
constexpr int kMiniSectorShift = 6;
constexpr int kMiniSectorSize = 64;

// Directory entry (128 bytes).
constexpr int kDirEntrySize = 128;
constexpr int dName = 0;        // 64 bytes, UTF-16LE with terminating zero
constexpr int dNameLength = 64; // u16, bytes including the terminator
constexpr int dType = 66;       // u8
constexpr int dColor = 67;      // u8
constexpr int dLeft = 68;       // u32
constexpr int dRight = 72;      // u32
constexpr int dChild = 76;      // u32
constexpr int dClsid = 80;      // 16 bytes
constexpr int dState = 96;      // u32
constexpr int dCreated = 100;   // u64 FILETIME
constexpr int dModified = 108;  // u64 FILETIME
constexpr int dStart = 116;     // u32
constexpr int dSize = 120;      // u64 (only the low 32 bits count in version 3)
constexpr int kMaxNameChars = 31;

enum EntryType : quint8 { etUnused = 0, etStorage = 1, etStream = 2, etRoot = 5 };
enum Color : quint8 { cRed = 0, cBlack = 1 };

inline quint16 get16(const char *p) { return qFromLittleEndian<quint16>(p); }
inline quint32 get32(const char *p) { return qFromLittleEndian<quint32>(p); }
inline quint64 get64(const char *p) { return qFromLittleEndian<quint64>(p); }
inline void put16(char *p, quint16 v) { qToLittleEndian(v, p); }
inline void put32(char *p, quint32 v) { qToLittleEndian(v, p); }
inline void put64(char *p, quint64 v) { qToLittleEndian(v, p); }

} // namespace exam::cfb
