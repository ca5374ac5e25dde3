/*
 * Declares the djb command and its one-line usage text.
 */
#pragma once
#include "Commands.h"

namespace examtool
{

inline constexpr char kDjbUsage[] =
    "examtool djb list FILE                           student records and sheets of a backup as JSON";

int DjbCommand(const QStringList &args, Io &io);

} // namespace examtool
