#pragma once
// The logging category of the student client, "exam.client": a failed or lost connection to
// the console, a refused or timed-out logon, a paper that failed to download or to load, a
// sheet that could not be packed, kept or handed in, with the console's address and the
// student where known. Debug detail is off unless the usual Qt rules turn it on
// (QT_LOGGING_RULES="exam.client.debug=true"). Lines go to stderr, never a password.
#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcClient)
} // namespace exam
