#pragma once
// The client's skins: six colour schemes and the bitmap pieces of the painted window frame. One
// process-wide object holds the current skin number; windows follow it through the changed signal.
#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QString>

class QPainter;

namespace exam
{

// A colour written as r + 256 g + 65536 b.
constexpr QRgb ColorValue(unsigned v)
{
    return qRgb(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
}

class TSkin : public QObject
{
    Q_OBJECT
public:
    static TSkin &Instance();

    int SkinIndex() const { return mIndex; }
    // The scheme actually painted: 1 to 6, anything else paints like 1.
    int Scheme() const { return mIndex >= 1 && mIndex <= 6 ? mIndex : 1; }
    // 0 keeps the current number; any other value becomes the current number. Open windows follow.
    void ApplySkin(int number);

    static QString Caption(int number); // "蓝色庄重" ... "水晶紫色", empty outside 1..6

    QColor SkinFormColor() const;
    QColor SkinCtrlPanelColor() const;
    QColor SkinTitleBackColor() const;
    QColor SkinMenuBackColor() const;
    QColor SkinMenuBtnColor() const;
    QColor MotherBackColor() const;
    QColor MotherLineColor() const;
    QColor TyppingBackColor() const;
    QColor TyppingLineColor() const;

    // A frame piece of the current skin: LEFTTOP, TOP, RIGHTTOP, LEFT, RIGHT, LEFTBOTTOM, BOTTOM,
    // RIGHTBOTTOM or CLOSE.
    QPixmap Piece(const char *name) const;
    QPixmap LoadCloseImage() const { return Piece("CLOSE"); }

    // Paints the skin background of a W x H window.
    void DrawSkinFrame(QPainter &p, int w, int h) const;

signals:
    void changed(int skinIndex);

private:
    TSkin() = default;
    int mIndex = 1;
};

inline TSkin &Skin()
{
    return TSkin::Instance();
}

} // namespace exam
