#pragma once
// The font of the question controls: monospaced, a double-byte character exactly two cells of "A".
#include <QByteArray>
#include <QFont>
#include <QString>

class QPainter;

namespace exam {

// "宋体" where installed, else "WenQuanYi Micro Hei Mono", else "Noto Sans Mono CJK SC".
QString CellFontFamily();

// That family at the given pixel size.
QFont CellFont(int pixelSize = 14, bool bold = false);

// Draws GBK bytes one character per cell pair at (x, top y), so that every character lands exactly on
// its cells whatever the font's own advances are. Returns the x after the text.
int DrawCells(QPainter &p, int x, int y, const QByteArray &gbk, int cx, int cy);

} // namespace exam
