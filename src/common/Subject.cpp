/*
 * Reads and writes the question records of a paper stream, and holds the per-kind tables used to
 * show them. Every record starts with a 17-byte head (kind byte, GUID, points, score, state)
 * followed by the kind's own fields; each text is stored as a 4-byte length and then its bytes.
 * Loading goes through TRecordReader, which checks every read against the end of the bytes, so a
 * damaged stream yields -1 instead of a read past the end. Saving takes two steps: Save(nullptr)
 * measures the record and Save(dest) writes it. Along the way TTypped recomputes its score and
 * TOperate encodes its bitmap.
 */
#include "Subject.h"
#include "Paperlayout_p.h"

#include <QBuffer>

#include <cfloat>
#include <cmath>
#include <limits>

namespace exam
{

using namespace layout;

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
// The typing score truncates results computed in x87 extended precision; a narrower
// type truncates some products differently.
static_assert(LDBL_MANT_DIG == 64 && std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 80-bit extended type");
#endif

QString KindCaption(int kind)
{
    switch (kind) {
    case qkChoice:
        return QStringLiteral("选择题");
    case qkFillIn:
        return QStringLiteral("填空题");
    case qkOperate:
        return QStringLiteral("操作题");
    case qkTyping:
        return QStringLiteral("打字测试");
    default:
        return QString();
    }
}

qint32 DefaultPoints(int kind)
{
    switch (kind) {
    case qkChoice:
    case qkFillIn:
        return 2;
    case qkOperate:
        return 10;
    case qkTyping:
        return 30;
    default:
        return 1;
    }
}

// Images come in pairs: the even one is unmarked and the next odd one is marked. The pairs follow
// display order, not code order: choice 0/1, fill-in 2/3, typing 4/5, operation 6/7.
int KindImage(int kind, bool marked)
{
    int base = 0;
    switch (kind) {
    case qkChoice:
        base = 0;
        break;
    case qkFillIn:
        base = 2;
        break;
    case qkTyping:
        base = 4;
        break;
    case qkOperate:
        base = 6;
        break;
    default:
        return -1;
    }
    return base + (marked ? 1 : 0);
}

QString OpTypeCaption(int opType)
{
    // The array is indexed by the TOpType code, so the entries must stay in the enum's order 0..9.
    static const char16_t *const captions[] = {
        u"(手动阅卷)",     u"新建文件",         u"新建文件夹", u"删除文件",   u"删除文件夹",
        u"改变文件的属性", u"改变文件夹的属性", u"拷贝文件",   u"重命名文件", u"重命名文件夹"};
    if (opType < 0 || opType > 9)
        return QString();
    return QString::fromUtf16(captions[opType]);
}

// ---- bounded reading ----

namespace
{

// The next n bytes of `data` at `at` in p, `at` moved past them; false when fewer are left.
bool take(QByteArrayView data, qsizetype &at, qsizetype n, const char *&p)
{
    // Comparing the bytes left with n, instead of adding n to at, cannot overflow. A position past
    // the end makes the remainder negative, so that read fails too.
    if (at < 0 || n < 0 || data.size() - at < n)
        return false;
    p = data.data() + at;
    at += n;
    return true;
}

// A fixed-size little-endian value decoded by `get`.
template <class T, class Get> bool readFixed(QByteArrayView data, qsizetype &at, T &v, Get get)
{
    const char *p = nullptr;
    if (!take(data, at, qsizetype(sizeof(T)), p))
        return false;
    v = get(p);
    return true;
}

} // namespace

bool TRecordReader::U8(quint8 &v)
{
    return readFixed(data, at, v, [](const char *p) { return quint8(*p); });
}

bool TRecordReader::I32(qint32 &v)
{
    return readFixed(data, at, v, getI32);
}

bool TRecordReader::U32(quint32 &v)
{
    return readFixed(data, at, v, getU32);
}

bool TRecordReader::F32(float &v)
{
    // The four bytes are decoded as a little-endian integer and their bit pattern is copied into
    // the float, so the stored value round-trips bit for bit.
    quint32 bits = 0;
    if (!U32(bits))
        return false;
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool TRecordReader::Bytes(QByteArray &v, qsizetype n)
{
    const char *p = nullptr;
    if (!take(data, at, n, p))
        return false;
    v = QByteArray(p, n);
    return true;
}

bool TRecordReader::Text(QByteArray &v)
{
    const qsizetype start = at;
    qint32 n = 0;
    if (!I32(n))
        return false;
    // An out-of-range length uses up only its own 4 bytes and gives an empty text. A stored 0 or
    // -5 both read as empty, and reading goes on right after the length.
    if (n <= 0 || n >= kMaxTextLength) {
        v.clear();
        return true;
    }
    if (!Bytes(v, n)) {
        // Rewinding to before the length keeps the reader's rule that a failed read leaves the
        // position unchanged.
        at = start;
        return false;
    }
    return true;
}

namespace
{

qsizetype textSize(const QByteArray &t)
{
    return 4 + t.size();
}

char *putText(char *p, const QByteArray &t)
{
    p = putI32(p, qint32(t.size()));
    return putBytes(p, t.constData(), t.size());
}

} // namespace

// ---- TSubject ----

TSubject::TSubject(quint8 kind) : Kind(kind), Points(DefaultPoints(kind)) {}

TSubject::~TSubject() = default;

qsizetype TSubject::LoadHead(TRecordReader &r)
{
    const qsizetype start = r.Pos();
    // Kind, GUID, points, score and state are consumed in this order: 1 + 4 × 4 = 17 bytes, the
    // kHeadSize that Save reports.
    if (!r.U8(Kind) || !r.I32(GUID) || !r.I32(Points) || !r.I32(Score) || !r.U32(State))
        return -1;
    return r.Pos() - start;
}

char *TSubject::SaveHead(char *dest) const
{
    dest[kRecKind] = char(Kind);
    putI32(dest + kRecGUID, GUID);
    putI32(dest + kRecPoints, Points);
    putI32(dest + kRecScore, Score);
    putU32(dest + kRecState, State);
    return dest + kRecHead;
}

qsizetype TSubject::LoadTexts(QByteArrayView bytes, qsizetype pos, std::initializer_list<QByteArray *> texts)
{
    TRecordReader r(bytes, pos);
    if (LoadHead(r) < 0)
        return -1;
    // Texts are read in list order, so each kind's Load and Save must name the same fields in the
    // same order.
    for (QByteArray *t : texts)
        if (!r.Text(*t))
            return -1;
    return r.Pos() - pos;
}

qsizetype TSubject::SaveTexts(char *dest, std::initializer_list<const QByteArray *> texts) const
{
    // The size is computed whether or not dest is given. For example, a fill-in with texts of 10,
    // 0 and 3 bytes measures 17 + 14 + 4 + 7 = 42.
    qsizetype size = kHeadSize;
    for (const QByteArray *t : texts)
        size += textSize(*t);
    if (dest) {
        char *p = SaveHead(dest);
        for (const QByteArray *t : texts)
            p = putText(p, *t);
    }
    return size;
}

qsizetype TSubject::Load(QByteArrayView bytes, qsizetype pos)
{
    TRecordReader r(bytes, pos);
    return LoadHead(r);
}

qsizetype TSubject::Save(char *dest)
{
    if (dest)
        SaveHead(dest);
    return kHeadSize;
}

// ---- TChoice ----

TChoice::TChoice() : TSubject(qkChoice) {}

qsizetype TChoice::Load(QByteArrayView bytes, qsizetype pos)
{
    return LoadTexts(bytes, pos, {&Subject, &Option1, &Option2, &Option3, &Option4, &Reply, &Result});
}

qsizetype TChoice::Save(char *dest)
{
    return SaveTexts(dest, {&Subject, &Option1, &Option2, &Option3, &Option4, &Reply, &Result});
}

// ---- TFillIn ----

TFillIn::TFillIn() : TSubject(qkFillIn) {}

qsizetype TFillIn::Load(QByteArrayView bytes, qsizetype pos)
{
    return LoadTexts(bytes, pos, {&Subject, &Reply, &Result});
}

qsizetype TFillIn::Save(char *dest)
{
    return SaveTexts(dest, {&Subject, &Reply, &Result});
}

// ---- TTypped ----

TTypped::TTypped() : TSubject(qkTyping)
{
    State = msByMachine;
}

qsizetype TTypped::Load(QByteArrayView bytes, qsizetype pos)
{
    TRecordReader r(bytes, pos);
    if (LoadHead(r) < 0)
        return -1;
    if (!r.Text(Mother) || !r.U8(LimitByTime) || !r.I32(LimitSecs) || !r.I32(LimitChars) || !r.F32(Deduct) ||
        !r.I32(RightChars) || !r.I32(UsedSecs) || !r.I32(TotalChars))
        return -1;
    return r.Pos() - pos;
}

qsizetype TTypped::Save(char *dest)
{
    // The 1 is the LimitByTime byte, and 4 × 6 covers LimitSecs, LimitChars, Deduct, RightChars,
    // UsedSecs and TotalChars. A 10-byte Mother gives 17 + 14 + 1 + 24 = 56.
    const qsizetype size = kHeadSize + textSize(Mother) + 1 + 4 * 6;
    if (dest) {
        // The score is recomputed only when writing, so the written Score matches the written
        // results; measuring leaves Score as it is.
        RecomputeTyping();
        char *p = SaveHead(dest);
        p = putText(p, Mother);
        *p++ = char(LimitByTime);
        p = putI32(p, LimitSecs);
        p = putI32(p, LimitChars);
        quint32 bits = 0;
        std::memcpy(&bits, &Deduct, sizeof bits);
        p = putU32(p, bits);
        p = putI32(p, RightChars);
        p = putI32(p, UsedSecs);
        putI32(p, TotalChars);
    }
    return size;
}

namespace
{

// Conversion toward zero of an extended-precision value, kept inside the 32-bit range
// (a damaged record may hold any values; NaN counts as 0).
qint64 truncExtended(long double v)
{
    // Clamping at ±9e18 keeps the cast to qint64 defined. TypingScore then narrows the result to
    // 0..INT32_MAX.
    if (std::isnan(v))
        return 0;
    if (v >= 9.0e18L)
        return qint64(9.0e18);
    if (v <= -9.0e18L)
        return -qint64(9.0e18);
    return qint64(v);
}

} // namespace

qint32 TypingScore(qint32 points, quint8 limitByTime, qint32 limitSecs, qint32 limitChars, float deduct,
                   qint32 rightChars, qint32 usedSecs)
{
    const qint64 P = points, R = rightChars, C = limitChars, U = usedSecs, T = limitSecs;
    const long double d = deduct;
    qint64 score = 0;
    // Full points only when enough characters are right within the time. Otherwise, a test limited
    // by time deducts per missing character. A test not limited by time but with enough characters
    // deducts per second over time. One short on characters deducts the truncated time penalty
    // plus the character penalty, and the sum is truncated again. Example: points 30, deduct 0.5,
    // 10 s over and 15 characters short gives truncExtended(5 + 7.5) = 12, so the score is 18.
    if (R >= C && U <= T) {
        score = P;
    } else if (limitByTime != 0) {
        score = truncExtended((long double)P - (long double)(C - R) * d);
    } else if (R >= C) {
        score = truncExtended((long double)P - (long double)(U - T) * d);
    } else {
        const long double first = U > T ? (long double)truncExtended((long double)(U - T) * d) : 0.0L;
        score = P - truncExtended(first + (long double)(C - R) * d);
    }
    // A negative result, such as 30 - 100 × 0.5 = -20, scores 0.
    if (score < 0)
        score = 0;
    if (score > std::numeric_limits<qint32>::max())
        score = std::numeric_limits<qint32>::max();
    return qint32(score);
}

void TTypped::RecomputeTyping()
{
    Score = TypingScore(Points, LimitByTime, LimitSecs, LimitChars, Deduct, RightChars, UsedSecs);
}

// ---- TOperate ----

TOperate::TOperate() : TSubject(qkOperate) {}

qsizetype TOperate::Load(QByteArrayView bytes, qsizetype pos)
{
    TRecordReader r(bytes, pos);
    if (LoadHead(r) < 0)
        return -1;
    // Picture becomes present and empty before the fields are read, so after a failed read it is
    // empty rather than holding an older picture.
    Picture.emplace();
    qint32 pictureLength = 0;
    if (!r.Text(Subject) || !r.I32(OpType) || !r.Text(SrcName) || !r.Text(DestName) || !r.I32(Attrib) ||
        !r.Text(Result) || !r.I32(pictureLength))
        return -1;
    // The picture length is taken as stored; a negative one reads as empty.
    if (pictureLength > 0 && !r.Bytes(*Picture, pictureLength))
        return -1;
    return r.Pos() - pos;
}

void TOperate::preparePicture()
{
    // Only a present, empty Picture receives the bitmap. Once it holds bytes, later changes to
    // Bitmap are not encoded, and an absent Picture keeps Bitmap out of the record.
    if (Picture && Picture->isEmpty() && !Bitmap.isNull()) {
        QBuffer buffer(&*Picture);
        buffer.open(QIODevice::WriteOnly);
        Bitmap.save(&buffer, "BMP");
    }
}

qsizetype TOperate::Save(char *dest)
{
    // Encoding happens before measuring, so Save(nullptr) and Save(dest) agree on the picture's
    // size.
    preparePicture();
    const qsizetype pictureSize = Picture ? Picture->size() : 0;
    const qsizetype size = kHeadSize + textSize(Subject) + 4 + textSize(SrcName) + textSize(DestName) + 4 +
                           textSize(Result) + 4 + pictureSize;
    if (dest) {
        char *p = SaveHead(dest);
        p = putText(p, Subject);
        p = putI32(p, OpType);
        p = putText(p, SrcName);
        p = putText(p, DestName);
        p = putI32(p, Attrib);
        p = putText(p, Result);
        p = putI32(p, qint32(pictureSize));
        if (Picture)
            putBytes(p, Picture->constData(), pictureSize);
    }
    return size;
}

// The caller owns the returned question.
TSubject *NewQuestion(int kind)
{
    switch (kind) {
    case qkChoice:
        return new TChoice;
    case qkFillIn:
        return new TFillIn;
    case qkOperate:
        return new TOperate;
    case qkTyping:
        return new TTypped;
    default:
        return nullptr;
    }
}

TNextSerial &TNextSerial::Instance()
{
    static TNextSerial counter;
    return counter;
}

} // namespace exam
