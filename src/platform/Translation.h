#pragma once
// Qt's own texts in Chinese: the standard buttons ("确定", "取消", "是(&Y)"...), the file
// and folder dialogs, the context menus of edit fields. Every program that shows windows
// installs Qt's catalogue "qtbase_zh_CN" right after its application object exists,
// whatever the machine's language, so no dialog a teacher or pupil sees is in English.
// The catalogue is looked for in Qt's translations folder (Debian: the package
// qt6-translations-l10n), then in "translations" beside the program (a Windows
// installation carries it there), then in the system's data folder (the packages carry a
// copy there).
#include <QString>
#include <QStringList>

namespace exam
{

// The folders looked in, in order.
QStringList QtTranslationFolders();

// Installs the catalogue on the application (which owns it) and makes Chinese the default
// locale (dates in the file dialogs), with the file list's names of a folder, a drive, a link
// and an unknown entry, which the catalogue lacks. False, with a warning in
// the log, when it was not found; Qt's English texts stay then.
bool LoadQtTranslation();

} // namespace exam
