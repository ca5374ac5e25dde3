#pragma once
// The file and folder dialogs of the teacher programs. They stand in for the static
// QFileDialog::getOpenFileName / getSaveFileName / getExistingDirectory with the same
// caption, start folder or default name, filter and result (the chosen path, or empty when
// the teacher cancels), and differ in one thing: the size and date columns are written in
// the program's default locale (Chinese wherever exam::LoadQtTranslation ran: "100 字节",
// "2026/9/1 08:05"), not in the machine's own language, which Qt's file list follows by
// itself. The dialogs are Qt's own widgets, never the desktop's, so they look the same on
// every machine.
#include <QFileDialog>
#include <QString>

class QWidget;

namespace exam
{

// Gives a file dialog built by the caller the columns described above. Call it before the
// dialog is shown.
void UseDefaultLocaleColumns(QFileDialog &dialog);

// An existing file to open; `dir` is the start folder, or a file there to select.
QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
// A file name to save to; `dir` may carry the default name ("图表.png").
QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
// An existing folder; only folders are listed.
QString GetExistingDirectory(QWidget *parent, const QString &caption, const QString &dir);

} // namespace exam
