#pragma once
// The command groups of examtool. Each group lives in its own source file and gets the
// arguments after its name; it returns the process exit code.
#include <QStringList>
#include <QTextStream>

namespace examtool {

struct Io {
    QTextStream &out; // UTF-8 to stdout
    QTextStream &err; // UTF-8 to stderr
};

using GroupFunction = int (*)(const QStringList &args, Io &io);

struct Group {
    const char *name;
    GroupFunction run;
    const char *usage; // one or more lines, each a complete command line
};

// Dbcmd.cpp: creating the exam database and read-only listings.
int DbCommand(const QStringList &args, Io &io);
inline constexpr const char *kDbUsage =
    "examtool db init\nexamtool db users\nexamtool db classes\nexamtool db students [CLASS-NUMBER]\nexamtool db addclass SCHOOL GRADE CLASS COUNT [TICKET-PREFIX]";

} // namespace examtool
