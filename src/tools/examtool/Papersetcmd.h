/*
 * Declares the examtool paper set command group: the usage lines that main prints among the tool's
 * help, and the function main calls with the arguments left after the group name.
 */
#pragma once
#include "Commands.h"

namespace examtool
{

inline constexpr char kPapersetUsage[] =
    "examtool paperset new FILE                       create an empty paper set\n"
    "examtool paperset list FILE [GRADE]              grades, or a grade's papers: name, size, date\n"
    "examtool paperset add FILE GRADE PAPER PAPERFILE store a paper (grade created when missing)\n"
    "examtool paperset cat FILE GRADE PAPER           the paper stream on stdout\n"
    "examtool paperset rm FILE GRADE [PAPER]          remove a grade or a paper\n"
    "examtool paperset mv FILE GRADE OLD NEW          rename a paper";

// Its return value is returned by main as the process exit code.
int PapersetCommand(const QStringList &args, Io &io);

} // namespace examtool
