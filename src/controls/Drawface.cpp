/*
 * Keeps the one process-wide skin: its number, the colours of six schemes and the frame bitmaps in
 * the compiled-in resources. Every colour and piece goes through Scheme(), so an out-of-range
 * number paints like scheme 1. ApplySkin tells windows to repaint through the changed signal.
 */
#include "Drawface.h"

#include <QPainter>

using namespace Qt::StringLiterals;

// The pieces live in a static library: register its resources once.
static void InitSkinResources()
{
    // Qt's resource initialiser cannot be used inside a namespace, hence this function at file
    // scope.
    Q_INIT_RESOURCE(skins);
}

namespace exam
{

namespace
{

// Per scheme 1..6, in the order of the colour functions.
struct SchemeColors {
    // Each value is packed as r + 256 g + 65536 b and unpacked by ColorValue.
    unsigned form, ctrlPanel, titleBack, menuBack, menuBtn, motherBack, motherLine, typingBack, typingLine;
};
constexpr SchemeColors kSchemes[6] = {
    {16184304, 14202012, 14400163, 16248811, 16051173, 16051173, 14735570, 16579321, 15919072},
    {15857648, 12374711, 12443069, 16055027, 13887698, 15267559, 14342102, 16186099, 15722724},
    {15789816, 12892900, 13749225, 16052988, 14145004, 15724028, 14342102, 16250621, 15722724},
    {16116213, 14666723, 14666723, 16116213, 15589104, 15722225, 14342102, 16183799, 15656427},
    {15987196, 13353466, 13353466, 15987196, 15328764, 15987708, 14342102, 16448253, 15722724},
    {16050670, 15259105, 15259105, 16181744, 15918315, 16444661, 14342102, 16250621, 15722724},
};

} // namespace

TSkin &TSkin::Instance()
{
    static TSkin skin;
    // The static initialiser runs InitSkinResources once, on the first call.
    static const bool loaded = (InitSkinResources(), true);
    Q_UNUSED(loaded);
    return skin;
}

void TSkin::ApplySkin(int number)
{
    if (number != 0)
        mIndex = number;
    // The signal fires even for 0, so open windows repaint with the current number.
    emit changed(mIndex);
}

QString TSkin::Caption(int number)
{
    static const QString captions[6] = {u"蓝色庄重"_s, u"绿色淡雅"_s, u"棕色夜思"_s,
                                        u"淡咖啡"_s,   u"粉色回忆"_s, u"水晶紫色"_s};
    return number >= 1 && number <= 6 ? captions[number - 1] : QString();
}

// Scheme() is always 1 to 6, so the index into kSchemes stays 0 to 5.
#define EXAM_SKIN_COLOR(fn, field)                                                                           \
    QColor TSkin::fn() const                                                                                 \
    {                                                                                                        \
        return QColor(ColorValue(kSchemes[Scheme() - 1].field));                                             \
    }
EXAM_SKIN_COLOR(SkinFormColor, form)
EXAM_SKIN_COLOR(SkinCtrlPanelColor, ctrlPanel)
EXAM_SKIN_COLOR(SkinTitleBackColor, titleBack)
EXAM_SKIN_COLOR(SkinMenuBackColor, menuBack)
EXAM_SKIN_COLOR(SkinMenuBtnColor, menuBtn)
EXAM_SKIN_COLOR(MotherBackColor, motherBack)
EXAM_SKIN_COLOR(MotherLineColor, motherLine)
EXAM_SKIN_COLOR(TyppingBackColor, typingBack)
EXAM_SKIN_COLOR(TyppingLineColor, typingLine)
#undef EXAM_SKIN_COLOR

QPixmap TSkin::Piece(const char *name) const
{
    // For scheme 2 and "TOP" the resource is ":/skins/TOP2.png"; a missing one gives a null
    // pixmap.
    return QPixmap(u":/skins/"_s + QLatin1String(name) + QString::number(Scheme()) + u".png"_s);
}

void TSkin::DrawSkinFrame(QPainter &p, int w, int h) const
{
    p.fillRect(0, 0, w, h, SkinFormColor());
    const QPixmap leftTop = Piece("LEFTTOP"), top = Piece("TOP"), rightTop = Piece("RIGHTTOP");
    const QPixmap left = Piece("LEFT"), right = Piece("RIGHT");
    const QPixmap leftBottom = Piece("LEFTBOTTOM"), bottom = Piece("BOTTOM"),
                  rightBottom = Piece("RIGHTBOTTOM");
    p.drawPixmap(0, 0, leftTop);
    // A missing tile has width 0 and would never advance x, so its loop is skipped.
    if (top.width() > 0)
        for (int x = leftTop.width(); x < w; x += top.width())
            p.drawPixmap(x, 0, top);
    // Corners are drawn after the tiles beside them, covering the last tile's overrun at the edge.
    p.drawPixmap(w - rightTop.width(), 0, rightTop);
    // The side edges start below the top-right corner's height and tile down to h, under the
    // bottom corners drawn afterwards.
    const int y0 = rightTop.height();
    if (left.height() > 0)
        for (int y = y0; y < h; y += left.height())
            p.drawPixmap(0, y, left);
    if (right.height() > 0)
        for (int y = y0; y < h; y += right.height())
            p.drawPixmap(w - right.width(), y, right);
    p.drawPixmap(0, h - leftBottom.height(), leftBottom);
    if (bottom.width() > 0)
        for (int x = leftBottom.width(); x < w; x += bottom.width())
            p.drawPixmap(x, h - bottom.height(), bottom);
    p.drawPixmap(w - rightBottom.width(), h - rightBottom.height(), rightBottom);
}

} // namespace exam
