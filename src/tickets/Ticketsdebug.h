#pragma once
// The logging category of the admission-ticket library, "exam.tickets": a generation of
// numbers that failed (every number then stays as it was) with the database's reason.
// Debug detail is off unless the usual Qt rules turn it on
// (QT_LOGGING_RULES="exam.tickets.debug=true"). Lines go to stderr.
#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcTickets)
} // namespace exam
