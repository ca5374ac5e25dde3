#pragma once
// The session messages between console and client: their codes and the bodies both sides
// build and read. Texts are GBK bytes; text fields hold at most 19 bytes.
#include <QByteArray>
#include <QString>

#include <optional>

namespace exam
{

enum TMessageCode : qint32 {
    MSG_LOGIN = 11,           // client → console: STUDENT_RECORD
    MSG_LOGIN_OK = 12,        // console → client: STUDENT_RECORD, identity filled in
    MSG_LOGIN_DONE = 13,      // console → client: STUDENT_RECORD (already handed in or marked)
    MSG_LOGIN_BUSY = 14,      // console → client: STUDENT_RECORD (already in the exam)
    MSG_LOGIN_UNKNOWN = 15,   // console → client: STUDENT_RECORD
    MSG_LOGOUT = 16,          // client → console: STUDENT_RECORD, seat only
    MSG_RELOGIN = 18,         // client → console: STUDENT_RECORD, all fields
    MSG_REGISTER = 30,        // client → console: STUDENT_RECORD
    MSG_REGISTER_OK = 31,     // console → client: empty body
    MSG_REGISTER_EXISTS = 32, // console → client: STUDENT_RECORD with the existing student's name
    MSG_PAPER = 51,           // client → console: STUDENT_RECORD, grade only; console → client: the paper
    MSG_HAND_IN = 52,         // client → console: the answer sheet
    MSG_HAND_IN_OK = 53,      // console → client: int32 53
    MSG_FORCE_HAND_IN = 54,   // console → client: int32 54
    MSG_NO_PAPER = 55,        // console → client: STUDENT_RECORD with the grade
};

constexpr qsizetype kStudentRecordSize = 124;

// The 124-byte identity record of the session messages.
struct STUDENT_RECORD {
    QByteArray school;
    QByteArray grade; // one of GRADE_NAMES
    QByteArray klass; // e.g. "1班"
    qint32 seat = 0;
    QByteArray name;
    QByteArray machine; // machine name of the client PC
    QByteArray ticket;  // admission-ticket number

    // 124 bytes; unfilled fields are zero, texts are cut after their 19th byte.
    QByteArray Encode() const;
    // Nothing unless the body is exactly 124 bytes.
    static std::optional<STUDENT_RECORD> Decode(QByteArrayView body);
    bool operator==(const STUDENT_RECORD &) const = default;
};

// Bodies of the messages that carry no full record.
QByteArray LogoutBody(qint32 seat);                   // 16: the seat only
QByteArray PaperRequestBody(const QByteArray &grade); // 51 to the console: the grade only
QByteArray NoPaperBody(const QByteArray &grade);      // 55: the grade at its record offset
QByteArray HandInOkBody();                            // 53: int32 53
QByteArray ForceHandInBody();                         // 54: int32 54

// The console writes the client's address into a handed-in answer sheet (a 20-byte field
// at byte 216). False, and the sheet unchanged, when the sheet is too short to hold it.
bool StampSheetAddress(QByteArray &sheet, const QByteArray &address);
// The address that StampSheetAddress wrote (empty for a short sheet).
QByteArray SheetAddress(QByteArrayView sheet);

// The hand-in receipt: the first 8 hex digits (upper case) of the SHA-256 of a sheet's
// bytes. The client takes it over the bytes it sent, the console over the bytes it
// received, so that pupil and teacher can compare the two on the spot.
QString ReceiptCode(QByteArrayView sheet);

} // namespace exam
