#pragma once
// The logging category of the exam database, "exam.db": failed statements and
// connections. Debug detail is off unless the usual Qt rules turn it on
// (QT_LOGGING_RULES="exam.db.debug=true"). Bound values (passwords) are never logged.
#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcDb)
} // namespace exam
