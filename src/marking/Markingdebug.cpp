#include "Markingdebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcMarking, "exam.marking", QtInfoMsg)

QString SeatText(const TSeatKey &key)
{
    return key.school + u'/' + key.grade + u'/' + key.className + QStringLiteral(" seat ") +
           QString::number(key.seat);
}
} // namespace exam
