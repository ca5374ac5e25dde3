#pragma once
// Byte offsets of the records that travel between console and client; the one place
// that the readers and writers of src/net share. All integers are little-endian.
#include <QtGlobal>

namespace exam::wire {

// Discovery datagram (probe and answer).
constexpr qsizetype kDgSize = 92;
constexpr qsizetype kDgType = 0;        // int32
constexpr qsizetype kDgExamRunning = 4; // byte
constexpr qsizetype kDgRegBySelf = 5;   // byte
constexpr qsizetype kDgTicket = 6;      // byte
constexpr qsizetype kDgOneClass = 7;    // byte
constexpr qsizetype kDgStyle = 8;       // byte
constexpr qsizetype kDgGrade = 9;       // 20-byte text field
constexpr qsizetype kDgClass = 29;      // 20-byte text field
constexpr qsizetype kDgGradeFlags = 49; // one byte per grade name

// Frame header in front of every TCP message.
constexpr qsizetype kHdrSize = 12;
constexpr qsizetype kHdrLength = 0;   // int32 body length
constexpr qsizetype kHdrSequence = 4; // int32
constexpr qsizetype kHdrCode = 8;     // int32

// Student record of the session messages.
constexpr qsizetype kRecSize = 124;
constexpr qsizetype kRecSchool = 0;
constexpr qsizetype kRecGrade = 20;
constexpr qsizetype kRecClass = 40;
constexpr qsizetype kRecSeat = 60; // int32
constexpr qsizetype kRecName = 64;
constexpr qsizetype kRecMachine = 84;
constexpr qsizetype kRecTicket = 104;

// The client's address inside a handed-in answer sheet (20-byte text field).
constexpr qsizetype kSheetAddress = 216;

} // namespace exam::wire
