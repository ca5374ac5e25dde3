#pragma once
// The logging category of the console's session, "exam.console": exam start and stop,
// refused logins and sheets, store failures and database errors, with the address and the
// student where known. Debug detail is off unless the usual Qt rules turn it on
// (QT_LOGGING_RULES="exam.console.debug=true"). Lines go to stderr, never a password.
#include <QLoggingCategory>
#include <QString>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcConsole)

// A log message as one line: a control character (a tab, a line end, ...) or a line
// separator in it is written as an escape ("\t", "\n", "\x1f", "\u2028"), so no text a
// line prints (a pupil's name from the database, a machine name a client sent) can make
// a line of its own or a column.
QString EscapedLogLine(const QString &message);
// Makes every log line of the program pass through EscapedLogLine on its way to the
// handler installed before.
void InstallLogEscaping();
} // namespace exam
