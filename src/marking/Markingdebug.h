#pragma once
// The logging category of the marking library, "exam.marking": marked sheets that could
// not be stored and scores that could not be written, by the window's runs and saves and by
// the headless run, with the class and the seat. Debug detail is off unless the usual Qt
// rules turn it on (QT_LOGGING_RULES="exam.marking.debug=true"). Lines go to stderr.
#include "Seatkey.h"

#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcMarking)

// A seat as log lines name it: "school/grade/class seat N".
QString SeatText(const TSeatKey &key);
} // namespace exam
