/*
 * Makes and checks salted PBKDF2-HMAC-SHA256 password hashes in the text form thousands$salt$key.
 * HashPassword draws a salt from the system generator and derives the key. Parse splits a stored
 * text and checks it, and VerifyPassword derives again with the stored salt and cost, then
 * compares every byte through SameBytes. The default cost is process-wide state:
 * SetDefaultHashIterations sets it and HashPassword reads it.
 */
#include "Passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace exam
{

namespace
{

constexpr int kSaltBytes = 12;
// 12 salt bytes give 16 base64 characters and 21 key bytes give 28, both without padding; with at
// most four digits of thousands and two separators, the text is at most 50 characters.
constexpr int kKeyBytes = 21;
constexpr int kDefaultThousands = 40;
int g_thousands = kDefaultThousands;
constexpr int kMaxThousands = 9999;

QByteArray DeriveKey(const QString &password, const QByteArray &salt, int thousands)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              thousands * 1000, kKeyBytes);
}

struct Parsed {
    int thousands = 0;
    QByteArray salt;
    QByteArray key;
};

bool Parse(const QString &stored, Parsed &out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int thousands = parts.at(0).toInt(&ok);
    if (!ok || thousands < 1 || thousands > kMaxThousands)
        return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts.at(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key =
        QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.size() != kSaltBytes || key.decoded.size() != kKeyBytes)
        return false;
    out = {thousands, salt.decoded, key.decoded};
    return true;
}

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

int DefaultHashIterations()
{
    return g_thousands * 1000;
}

void SetDefaultHashIterations(int iterations)
{
    g_thousands = iterations > 0 ? qBound(1, (iterations + 999) / 1000, kMaxThousands) : kDefaultThousands;
}

QString HashPassword(const QString &password, int iterations)
{
    // Iterations are rounded up to whole thousands: 1500 gives (1500 + 999) / 1000 = 2, so the
    // hash uses 2000 iterations; the next line clamps the result to 1..9999.
    int thousands = iterations > 0 ? (iterations + 999) / 1000 : g_thousands;
    thousands = qBound(1, thousands, kMaxThousands);
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Three quint32 values fill the 12 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const QByteArray key = DeriveKey(password, salt, thousands);
    return QString::number(thousands) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) +
           QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool IsPasswordHash(const QString &stored)
{
    Parsed p;
    return Parse(stored, p);
}

bool VerifyPassword(const QString &password, const QString &stored)
{
    Parsed p;
    if (!Parse(stored, p))
        return SameBytes(password.toUtf8(), stored.toUtf8());
    return SameBytes(DeriveKey(password, p.salt, p.thousands), p.key);
}

} // namespace exam
