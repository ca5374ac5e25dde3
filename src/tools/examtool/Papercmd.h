/*
 * Declares the paper command group and the mark subcommand it dispatches to. kPaperUsage is the
 * text printed when a paper subcommand returns the usage exit code.
 */
#pragma once
#include "Commands.h"

namespace examtool
{

// Each line gives one subcommand with its arguments and a short description.
inline constexpr char kPaperUsage[] =
    "examtool paper show FILE                      print the paper as JSON (exit 1: not a paper, 3: cut "
    "short)\n"
    "examtool paper build JSON OUT [--folder DIR]  write a paper from JSON, packing DIR as its files\n"
    "examtool paper release FILE DIR               release the paper's files into DIR (prepared and marked)\n"
    "examtool paper mark FILE [--folder DIR]       what machine marking gives per question (writes nothing)";

int paperGroup(const QStringList &args, Io &io);
// Markcmd.cpp
int PaperMarkCommand(const QStringList &args, Io &io);

} // namespace examtool
