/*
 * Builds and reads the fixed-layout bodies of the session messages: the student record with a
 * little-endian seat and zero-padded texts, short bodies that reuse a partly filled record or
 * carry one int32 code, and the answer sheet's address field. It also computes the SHA-256 receipt
 * code that both sides take over a sheet.
 */
#include "Serverdata.h"
#include "Memcpy.h"
#include "Wire_p.h"

#include <QCryptographicHash>
#include <QtEndian>

#ifdef EXAM_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace exam
{

using namespace wire;

static_assert(kStudentRecordSize == wire::kRecSize);

QByteArray STUDENT_RECORD::Encode() const
{
    // Starting from zeros is what leaves unset fields, and the padding after each text, zero.
    QByteArray out(wire::kRecSize, '\0');
    char *p = out.data();
    CopyToField(p + kRecSchool, school, kFieldSize);
    CopyToField(p + kRecGrade, grade, kFieldSize);
    CopyToField(p + kRecClass, klass, kFieldSize);
    qToLittleEndian<qint32>(seat, p + kRecSeat);
    CopyToField(p + kRecName, name, kFieldSize);
    CopyToField(p + kRecMachine, machine, kFieldSize);
    CopyToField(p + kRecTicket, ticket, kFieldSize);
    return out;
}

std::optional<STUDENT_RECORD> STUDENT_RECORD::Decode(QByteArrayView body)
{
    if (body.size() != wire::kRecSize)
        return std::nullopt;
    const char *p = body.data();
    // A text field without its zero byte ends at byte 19, like a cut text.
    const auto text = [p](qsizetype offset) {
        return FieldBytes(p + offset, kFieldSize).left(kFieldSize - 1);
    };
    STUDENT_RECORD r;
    r.school = text(kRecSchool);
    r.grade = text(kRecGrade);
    r.klass = text(kRecClass);
    r.seat = qFromLittleEndian<qint32>(p + kRecSeat);
    r.name = text(kRecName);
    r.machine = text(kRecMachine);
    r.ticket = text(kRecTicket);
    return r;
}

QByteArray LogoutBody(qint32 seat)
{
    // A default record, so everything but the seat goes out as zeros.
    STUDENT_RECORD r;
    r.seat = seat;
    return r.Encode();
}

QByteArray PaperRequestBody(const QByteArray &grade)
{
    STUDENT_RECORD r;
    r.grade = grade;
    return r.Encode();
}

QByteArray NoPaperBody(const QByteArray &grade)
{
    // The same layout as the paper request: a record holding only the grade.
    return PaperRequestBody(grade);
}

namespace
{
QByteArray Int32Body(qint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(value, out.data());
    return out;
}
} // namespace

QByteArray HandInOkBody()
{
    return Int32Body(MSG_HAND_IN_OK);
}

QByteArray ForceHandInBody()
{
    return Int32Body(MSG_FORCE_HAND_IN);
}

bool StampSheetAddress(QByteArray &sheet, const QByteArray &address)
{
    // A sheet that ends before the field's last byte is refused, not grown.
    if (sheet.size() < kSheetAddress + kFieldSize)
        return false;
    CopyToField(sheet.data() + kSheetAddress, address, kFieldSize);
    return true;
}

QByteArray SheetAddress(QByteArrayView sheet)
{
    if (sheet.size() < kSheetAddress + kFieldSize)
        return {};
    return FieldBytes(sheet.data() + kSheetAddress, kFieldSize).left(kFieldSize - 1);
}

QString ReceiptCode(QByteArrayView sheet)
{
    QByteArray digest;
#ifdef EXAM_HAVE_OPENSSL
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(sheet.data(), size_t(sheet.size()), md, &length, EVP_sha256(), nullptr) == 1 && length >= 4)
        digest = QByteArray(reinterpret_cast<const char *>(md), int(length));
#endif
    // Without OpenSSL, or when its digest fails, Qt's SHA-256 gives the same bytes, so builds with
    // and without it produce equal codes.
    if (digest.isEmpty())
        digest = QCryptographicHash::hash(sheet, QCryptographicHash::Sha256);
    // Four digest bytes become eight hex digits: bytes 1a 2b 3c 4d give "1A2B3C4D".
    return QString::fromLatin1(digest.left(4).toHex().toUpper());
}

} // namespace exam
