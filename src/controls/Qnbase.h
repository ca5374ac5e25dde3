#pragma once
// The frame of every question display: a title area with an optional tip, a content area that the
// subclasses draw, and a control panel with the buttons "上一题" and "下一题".
#include "Look.h"

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QWidget>

namespace exam
{

enum TQNBtn { qbNext = 0, qbPrior = 1 };
enum TQNBtnStyle { bsNormal = 0, bsPressed = 1, bsHot = 2 };

class TQNBase : public QWidget
{
    Q_OBJECT
public:
    explicit TQNBase(QWidget *parent = nullptr);

    QString Title() const { return mTitle; }
    void SetTitle(const QString &title);
    QString TitleTip() const { return mTitleTip; }
    void SetTitleTip(const QString &tip); // repaints the title area at once
    QFont TitleTextFont() const { return mTitleFont; }
    void SetTitleTextFont(const QFont &f) { SetLook(this, mTitleFont, f); }
    QFont TitleTipFont() const { return mTipFont; }
    void SetTitleTipFont(const QFont &f) { SetLook(this, mTipFont, f); }
    // The tip's text colour (the colour of its font).
    QColor TitleTipColor() const { return mTipColor; }
    void SetTitleTipColor(const QColor &c) { SetLook(this, mTipColor, c); }
    QFont CtrlPanelFont() const { return mPanelFont; }
    void SetCtrlPanelFont(const QFont &f) { SetLook(this, mPanelFont, f); }
    QColor TitleBackColor() const { return mTitleBackColor; }
    void SetTitleBackColor(const QColor &c) { SetLook(this, mTitleBackColor, c); }
    QColor CtrlPanelColor() const { return mCtrlPanelColor; }
    void SetCtrlPanelColor(const QColor &c) { SetLook(this, mCtrlPanelColor, c); }
    QColor Color() const { return mColor; }
    void SetColor(const QColor &c) { SetLook(this, mColor, c); }
    int TitleAreaHeight() const { return mTitleAreaHeight; }
    void SetTitleAreaHeight(int h) { SetLook(this, mTitleAreaHeight, h); }
    int CtrlPanelHeight() const { return mCtrlPanelHeight; }
    void SetCtrlPanelHeight(int h) { SetLook(this, mCtrlPanelHeight, h); }
    bool DrawEdge() const { return mDrawEdge; }
    void SetDrawEdge(bool on) { SetLook(this, mDrawEdge, on); }
    void SetImage(const QList<QPixmap> &glyphs) { SetLook(this, mImage, glyphs); }
    void SetBtnNextImageIndex(int i) { SetLook(this, mNextGlyph, i); }
    void SetBtnPirorImageIndex(int i) { SetLook(this, mPriorGlyph, i); }

    // One setting for every control of the family; the setters do not repaint.
    static bool CtrlPanlNextVisible() { return sNextVisible; }
    static void SetCtrlPanlNextVisible(bool on) { sNextVisible = on; }
    static bool CtrlPanelPriorVisible() { return sPriorVisible; }
    static void SetCtrlPanelPriorVisible(bool on) { sPriorVisible = on; }

    // The content area as the last paint laid it out (computed from the current size).
    QRect ContentRect() const;
    QRect ButtonRect(TQNBtn which) const { return mBtnRect[which]; }
    TQNBtnStyle ButtonStyle(TQNBtn which) const { return mBtnStyle[which]; }

signals:
    void NextBtnClick(QObject *sender);
    void PirorBtnClick(QObject *sender);

protected:
    virtual void OnDraw(QPainter &p, const QRect &content) {}
    virtual void OnClose() {}
    virtual void OnLButtonDown(int x, int y) {}
    virtual void OnLButtonUp(int x, int y) {}
    // Returns the cursor the control shows; the default is passed in.
    virtual Qt::CursorShape OnMouseMove(int x, int y, Qt::CursorShape cursor) { return cursor; }
    virtual void OnNext() { emit NextBtnClick(this); }
    virtual void OnPiror() { emit PirorBtnClick(this); }

    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void closeEvent(QCloseEvent *) override;

    QRect TitleRect() const;
    // Repaints the caret's old and new places and tells the input method where it is now.
    void CaretMoved(const QRect &old, const QRect &caret);
    // Lays out the frame for the current size; the rectangles of the panel's button slots.
    QRect Layout(QRect *titleRect, QRect *nextSlot, QRect *priorSlot) const;

private:
    QRect DrawBtn(QPainter &p, const QRect &slot, int glyph, TQNBtnStyle look, const QString &caption);
    bool ButtonVisible(TQNBtn which) const { return which == qbNext ? sNextVisible : sPriorVisible; }
    int ButtonAt(QPoint pos) const;

    static bool sNextVisible;
    static bool sPriorVisible;

    QString mTitle, mTitleTip;
    QFont mTitleFont, mTipFont, mPanelFont;
    QColor mTitleBackColor, mCtrlPanelColor, mColor, mTipColor = Qt::black;
    int mTitleAreaHeight = 28;
    int mCtrlPanelHeight = 37;
    bool mDrawEdge = false;
    QList<QPixmap> mImage;
    int mNextGlyph = -1, mPriorGlyph = -1;
    QRect mBtnRect[2];
    TQNBtnStyle mBtnStyle[2] = {bsNormal, bsNormal};
    bool mBtnPressing = false;
    bool mContentPressing = false;
};

} // namespace exam
