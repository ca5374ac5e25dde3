#include "Cellfont.h"

#include "Dbcs.h"
#include "Gbk.h"

#include <QFontDatabase>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace exam {

QString CellFontFamily()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &name : {u"宋体"_s, u"SimSun"_s, u"WenQuanYi Micro Hei Mono"_s,
                                    u"Noto Sans Mono CJK SC"_s})
            if (installed.contains(name))
                return name;
        return u"monospace"_s;
    }();
    return family;
}

QFont CellFont(int pixelSize, bool bold)
{
    QFont font(CellFontFamily());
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
        x += cx * len;
        i += len;
    }
    return x;
}

} // namespace exam
