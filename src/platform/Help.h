#pragma once
// The help library: "Help" (Help.dll, libHelp.so) beside the programs, with the export
// Help(const char *file) taking the help file's name in GBK ("Manage.chm", ...). The
// library is looked for in the program's own folder only, loaded for the one call and
// unloaded again. Without the library or its export nothing happens.
#include <QString>

namespace exam
{

// Shows `helpFile`; false when the library or its export is missing.
bool ShowHelp(const QString &helpFile);
// The same with the library taken from `folder` (tests).
bool ShowHelp(const QString &helpFile, const QString &folder);

} // namespace exam
