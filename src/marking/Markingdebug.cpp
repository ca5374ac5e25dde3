/*
 * Defines the marking log category, shown from info level by default, and the seat text its lines
 * use.
 */
#include "Markingdebug.h"

using namespace Qt::StringLiterals;

namespace exam
{
Q_LOGGING_CATEGORY(lcMarking, "exam.marking", QtInfoMsg)

QString SeatText(const TSeatKey &key)
{
    return key.school + u'/' + key.grade + u'/' + key.className + u" seat "_s + QString::number(key.seat);
}
} // namespace exam
