#pragma once
// Texts that a line of a file or a log prints must stay on that line and in their column.
#include <QByteArray>
#include <QString>

namespace exam
{

// The text with every control character (below 0x20, and 0x7F) made a space, so a text a
// client sent or the database holds cannot split a line or a column. GBK never uses these
// bytes inside a double-byte character (a trail byte is 0x40 or above and never 0x7F), so
// the GBK form is cleaned byte by byte. *changed tells whether anything was replaced.
QByteArray SpacedControls(QByteArray text, bool *changed = nullptr);
QString SpacedControls(QString text, bool *changed = nullptr);

} // namespace exam
