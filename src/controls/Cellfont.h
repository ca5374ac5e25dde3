#pragma once
// The font of the question controls: monospaced, a double-byte character exactly two cells of "A".
#include <QByteArray>
#include <QFont>
#include <QString>

class QPainter;

namespace exam
{

// The first of "宋体", "WenQuanYi Micro Hei Mono", "Noto Sans Mono CJK SC" that is installed and in
// which a Chinese character is exactly two cells of "A" at the size asked (else the first installed).
QString CellFontFamily();

// That family at the given pixel size (even sizes keep the cells exact).
QFont CellFont(int pixelSize = 14, bool bold = false);

// Draws GBK bytes one character per cell pair at (x, top y), so that every character lands exactly on
// its cells whatever the font's own advances are. Returns the x after the text.
int DrawCells(QPainter &p, int x, int y, const QByteArray &gbk, int cx, int cy);

} // namespace exam
