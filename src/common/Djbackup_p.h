#pragma once
// Byte layout of the 128-byte student record of the answer-sheet backup (little-endian).
namespace exam::djb {

constexpr int kRecordSize = 128;
constexpr int rSchool = 0;   // 20-byte text field
constexpr int rGrade = 20;   // 20
constexpr int rClass = 40;   // 20
constexpr int rSeat = 60;    // i32
constexpr int rName = 64;    // 20
constexpr int rTicket = 84;  // 20
constexpr int rState = 104;  // i32
constexpr int rTotal = 108;  // i32
constexpr int rFillIn = 112; // i32
constexpr int rChoice = 116; // i32
constexpr int rTyping = 120; // i32
constexpr int rOperate = 124; // i32
constexpr int kTextField = 20;

} // namespace exam::djb
