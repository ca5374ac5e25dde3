#pragma once
// The help library: "Help" (Help.dll, libHelp.so) beside the programs, with the export
// Help(const char *file) taking the help file's name in GBK ("Manage.chm", ...). The
// library is looked for in the program's own folder only, loaded for the one call and
// unloaded again. Where the library or its export is missing, the program's own manual
// viewer (when one is set) shows the help instead.
#include <QString>

namespace exam
{

// Shows `helpFile` through the library, else through the manual viewer; false when neither
// showed it.
bool ShowHelp(const QString &helpFile);
// The library alone, taken from `folder` (tests): false when it or its export is missing.
bool ShowHelp(const QString &helpFile, const QString &folder);

// The viewer ShowHelp falls back to, called with the help file's name ("Manage.chm"...)
// and returning whether it showed a manual; nullptr for none.
using THelpViewer = bool (*)(const QString &helpFile);
void SetHelpViewer(THelpViewer viewer);

} // namespace exam
