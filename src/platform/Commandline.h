#pragma once
// The programs' command lines: every program reads its arguments with a
// QCommandLineParser and lets this function answer --help and --version and refuse what
// it does not understand, so all of them behave alike.
#include "Exitcode.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace exam
{

// Adds --help and --version to the parser and parses `arguments` (the program name
// first). Returns the exit code when the program ends here: --help prints `usage` on
// stdout (ExitOk), --version the program's name and version (ExitOk), and arguments not
// understood print the parser's complaint and `usage` on stderr (ExitUsage). Nothing
// when the program goes on.
std::optional<int> ParseCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                                    const QString &usage);

// The same for a program that hands argc and argv on after the check: `options` are the
// ones it knows, named `program` in messages.
std::optional<int> CheckCommandLine(int argc, char **argv, const QString &program,
                                    const QList<QCommandLineOption> &options, const QString &usage);

// The program's arguments (its name first) read from argv, for a window program that
// answers --help, --version and arguments it does not understand before its application
// object exists: those answers need no display. Texts are decoded as the system's 8-bit
// encoding, as the application object decodes them.
QStringList ArgumentsOf(int argc, char **argv);

// For the command-line tools, which run as core applications (no display, no platform
// plugin): when XDG_RUNTIME_DIR is not set (a plain root shell), the folder Qt would fall
// back to (/tmp/runtime-<user>) prepared private to this user, so Qt prints no warning
// into the output a script reads; anything unexpected there is left for Qt to report.
// Call before the application object exists.
void PrepareToolEnvironment();

// The version every program reports.
QString ExamVersion();

} // namespace exam
