/*
 * Picks a CJK family whose double-byte characters span exactly two cells at a pixel size, and
 * paints GBK text cell by cell so columns line up whatever the font's own advances.
 */
#include "Cellfont.h"

#include "Dbcs.h"
#include "Gbk.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

// True when a Chinese character is exactly two cells of "A" in the family at that size.
bool TwoCells(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    const QFontMetrics fm(font);
    // A family lacking the test character fails outright; with "A" 7 pixels wide, the character
    // must be exactly 14.
    return fm.inFont(QChar(0x4fe1)) && fm.horizontalAdvance(QChar(0x4fe1)) == 2 * fm.horizontalAdvance(u'A');
}

QString PickFamily(int pixelSize)
{
    const QStringList installed = QFontDatabase::families();
    QStringList candidates;
    for (const QString &name :
         {u"宋体"_s, u"SimSun"_s, u"WenQuanYi Micro Hei Mono"_s, u"Noto Sans Mono CJK SC"_s})
        if (installed.contains(name))
            candidates << name;
    // The first family whose cells come out exact at this size; else the first one installed.
    for (const QString &name : candidates)
        if (TwoCells(name, pixelSize))
            return name;
    return candidates.isEmpty() ? u"monospace"_s : candidates.first();
}

} // namespace

QString CellFontFamily()
{
    // Always measured at 14 pixels and not cached, unlike CellFont.
    return PickFamily(14);
}

QFont CellFont(int pixelSize, bool bold)
{
    // The family is picked once per pixel size and kept for the process.
    static QHash<int, QString> families;
    auto it = families.find(pixelSize);
    if (it == families.end())
        it = families.insert(pixelSize, PickFamily(pixelSize));
    QFont font(*it);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::TypeWriter);
    font.setKerning(false);
    return font;
}

int DrawCells(QPainter &p, int x, int y, const QByteArray &gbk, int cx, int cy)
{
    qsizetype i = 0;
    while (i < gbk.size()) {
        const int len = CharLenAt(gbk, i);
        const QString ch = FromGbk(QByteArrayView(gbk.constData() + i, len));
        p.drawText(QRect(x, y, cx * len, cy), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, ch);
        // Each character gets cx times its byte count: from x 10 with cx 7, a one-byte then a
        // two-byte character return 31.
        x += cx * len;
        i += len;
    }
    return x;
}

} // namespace exam
