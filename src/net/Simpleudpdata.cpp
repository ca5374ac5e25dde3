/*
 * Encodes and decodes the 92-byte discovery datagram and holds the console's rule for answering
 * it. A probe is answered with the public exam settings turned into flags, a skin number, grade
 * and class texts, and one flag per entry of GRADE_NAMES; anything else gets no reply.
 */
#include "Simpleudpdata.h"
#include "Gbk.h"
#include "Memcpy.h"
#include "Wire_p.h"

#include <QtEndian>

namespace exam {

using namespace wire;

static_assert(kDatagramSize == wire::kDgSize);
// The flag bytes, one per grade, must end within the datagram.
static_assert(kDgGradeFlags + kGradeCount <= wire::kDgSize);

QByteArray GradeNameGbk(int index)
{
    // An index outside the 13 grades gives empty bytes.
    if (index < 0 || index >= kGradeCount)
        return {};
    const std::u16string_view name = GRADE_NAMES[size_t(index)];
    return ToGbk(QStringView(name.data(), qsizetype(name.size())));
}

QByteArray TDiscoveryDatagram::Encode() const
{
    QByteArray out(wire::kDgSize, '\0');
    char *p = out.data();
    qToLittleEndian<qint32>(type, p + kDgType);
    p[kDgExamRunning] = examRunning ? 1 : 0;
    p[kDgRegBySelf] = regBySelf ? 1 : 0;
    p[kDgTicket] = ticketLogin ? 1 : 0;
    p[kDgOneClass] = oneClass ? 1 : 0;
    p[kDgStyle] = char(style);
    CopyToField(p + kDgGrade, grade, kFieldSize);
    CopyToField(p + kDgClass, klass, kFieldSize);
    for (int i = 0; i < kGradeCount; ++i)
        p[kDgGradeFlags + i] = gradeFlags[size_t(i)] ? 1 : 0;
    return out;
}

std::optional<TDiscoveryDatagram> TDiscoveryDatagram::Decode(QByteArrayView bytes)
{
    if (bytes.size() != wire::kDgSize)
        return std::nullopt;
    const char *p = bytes.data();
    TDiscoveryDatagram d;
    d.type = qFromLittleEndian<qint32>(p + kDgType);
    // Any other type means the bytes are not a discovery datagram.
    if (d.type != dtProbe && d.type != dtAnswer)
        return std::nullopt;
    // Any nonzero byte reads as true, not only the 1 that Encode writes.
    d.examRunning = p[kDgExamRunning] != 0;
    d.regBySelf = p[kDgRegBySelf] != 0;
    d.ticketLogin = p[kDgTicket] != 0;
    d.oneClass = p[kDgOneClass] != 0;
    d.style = quint8(p[kDgStyle]);
    d.grade = FieldBytes(p + kDgGrade, kFieldSize);
    d.klass = FieldBytes(p + kDgClass, kFieldSize);
    for (int i = 0; i < kGradeCount; ++i)
        d.gradeFlags[size_t(i)] = p[kDgGradeFlags + i] != 0;
    return d;
}

TDiscoveryDatagram BuildAnswer(const TExamPublicSettings &settings)
{
    TDiscoveryDatagram d;
    d.type = dtAnswer;
    d.examRunning = settings.ExamRunning;
    d.regBySelf = settings.RegBySelf;
    d.ticketLogin = settings.TK;
    d.oneClass = settings.IsOneClass;
    // The style is cut to one byte: a Style of 300 goes out as 44.
    d.style = quint8(settings.Style);
    for (int i = 0; i < kGradeCount; ++i)
        d.gradeFlags[size_t(i)] = settings.IsOneClass || settings.GradeList.contains(GradeNameGbk(i));
    if (settings.IsOneClass) {
        d.grade = settings.ExamGrade;
        d.klass = settings.ExamClass;
    }
    return d;
}

std::optional<QByteArray> AnswerProbe(QByteArrayView datagram, const TExamPublicSettings &settings)
{
    const auto probe = TDiscoveryDatagram::Decode(datagram);
    // Answers and malformed datagrams get no reply, so consoles that hear each other's answers
    // stay quiet.
    if (!probe || probe->type != dtProbe)
        return std::nullopt;
    return BuildAnswer(settings).Encode();
}

QByteArray ProbeDatagram()
{
    TDiscoveryDatagram d;
    d.type = dtProbe;
    return d.Encode();
}

} // namespace exam
