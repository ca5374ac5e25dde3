#pragma once
// The logging category of the console's session, "exam.console": exam start and stop,
// refused logins and sheets, store failures and database errors, with the address and the
// student where known. Debug detail is off unless the usual Qt rules turn it on
// (QT_LOGGING_RULES="exam.console.debug=true"). Lines go to stderr, never a password.
#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcConsole)
} // namespace exam
