#pragma once
// The 92-byte discovery datagram: a client's probe (type 1) and the console's answer
// (type 2) with the public settings of the running exam.
#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace exam {

constexpr qsizetype kDatagramSize = 92;

enum TDatagramType : qint32 { dtProbe = 1, dtAnswer = 2 };

constexpr int kGradeCount = 13;

// The grade names in their fixed order; the answer's grade flags follow this order.
inline constexpr std::array<std::u16string_view, kGradeCount> GRADE_NAMES = {
    u"小学一年级", u"小学二年级", u"小学三年级", u"小学四年级", u"小学五年级", u"小学六年级", u"初一",
    u"初二",       u"初三",       u"高一",       u"高二",       u"高三",       u"其它"};

// GRADE_NAMES[index] as GBK bytes.
QByteArray GradeNameGbk(int index);

struct TDiscoveryDatagram {
    qint32 type = dtProbe;
    bool examRunning = false;
    bool regBySelf = false;
    bool ticketLogin = false; // students log in by admission-ticket number
    bool oneClass = false;
    quint8 style = 0;         // client skin number
    QByteArray grade;         // GBK, at most 19 bytes on the wire
    QByteArray klass;         // GBK, at most 19 bytes on the wire
    std::array<bool, kGradeCount> gradeFlags{};

    // The 92 bytes; texts longer than 19 bytes are cut, reserved bytes are zero.
    QByteArray Encode() const;
    // Nothing unless the bytes are exactly 92 and the type is a probe or an answer.
    static std::optional<TDiscoveryDatagram> Decode(QByteArrayView bytes);
};

// The console's exam settings that its answer publishes.
struct TExamPublicSettings {
    bool ExamRunning = false;
    bool RegBySelf = false;
    bool TK = false;
    bool IsOneClass = false;
    int Style = 0;
    QByteArray ExamGrade;       // GBK
    QByteArray ExamClass;       // GBK
    QList<QByteArray> GradeList; // the grades of the exam's paper set, GBK
};

// The answer to every probe: every grade may log in to a one-class exam, otherwise only
// the grades that the paper set holds spelled exactly as in GRADE_NAMES.
TDiscoveryDatagram BuildAnswer(const TExamPublicSettings &settings);

// The console's handling of one datagram: the answer's bytes for a probe, nothing else.
std::optional<QByteArray> AnswerProbe(QByteArrayView datagram, const TExamPublicSettings &settings);

// The probe a client sends: type 1, all other bytes zero.
QByteArray ProbeDatagram();

} // namespace exam
