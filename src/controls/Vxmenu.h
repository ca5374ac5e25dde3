#pragma once
// The menu of questions: a column of group buttons, one of them open with its items shown below it as
// picture tiles, and small arrow buttons to scroll the tiles. Owners talk to it in GUIDs only.
#include "Look.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

namespace exam
{

struct TVXMenuItem {
    QString caption;
    qint32 GUID = 0;
    qint16 imageIndex = -1;
    bool expanded = false;                           // groups only
    std::vector<std::unique_ptr<TVXMenuItem>> items; // groups only
    TVXMenuItem *parent = nullptr;                   // items only
};

// The tiles of the four question kinds (choice, fill-in, typing test, operation), each
// plain and then lighter for a marked or visited question, in that order: the images a
// question menu's items index. `colours` gives each kind's colour.
QList<QPixmap> KindTiles(const QColor (&colours)[4]);

class TVXMenu : public QWidget
{
    Q_OBJECT
public:
    explicit TVXMenu(QWidget *parent = nullptr);

    void SetImage(const QList<QPixmap> &images) { SetLook(this, mImage, images); }
    const QList<QPixmap> &Image() const { return mImage; }
    int MainItemHeight() const { return mMainItemHeight; }
    void SetMainItemHeight(int h) { SetLook(this, mMainItemHeight, h); }
    int SubItemHeight() const { return mSubItemHeight; }
    void SetSubItemHeight(int h) { SetLook(this, mSubItemHeight, h); }
    QColor BackColor() const { return mBackColor; }
    void SetBackColor(const QColor &c) { SetLook(this, mBackColor, c); }
    QColor BtnColor() const { return mBtnColor; }
    void SetBtnColor(const QColor &c) { SetLook(this, mBtnColor, c); }
    QColor UpDownBtnColor() const { return mUpDownBtnColor; }
    void SetUpDownBtnColor(const QColor &c) { SetLook(this, mUpDownBtnColor, c); }
    bool Is256() const { return mIs256; }
    void SetIs256(bool on) { SetLook(this, mIs256, on); }

    int AddItem(int GUID, const QString &caption, int parentGUID, int imageIndex, bool expanded);
    void InsertSubItem(int parentGUID, int GUID, int imageIndex, int beforeGUID);
    bool DelItem(int GUID, int parentGUID);
    void ClearItems();
    void ClearSubItems();
    void SetTH(int GUID);
    int GetSelGUID() const { return mSelected ? mSelected->GUID : 0; }
    bool SetSelItem(int parentGUID, int GUID);
    bool ExpandSubItem(int GUID);
    void SetImageIndex(int parentGUID, int GUID, int imageIndex);
    int CaclSubItemDrawed(const QRect &r) const;
    int GetSubItemCount(int groupGUID) const;

    // What painting and hit testing see (for the owners' tests and tools).
    int ScrollOffset() const { return mOffset; }
    bool UpVisible() const { return mUpVisible; }
    bool DownVisible() const { return mDownVisible; }
    QRect UpRect() const { return mUpRect; }
    QRect DownRect() const { return mDownRect; }
    // The band of a group or the tile of an item as laid out now; empty when not shown.
    QRect ItemRect(int GUID) const;
    QString Caption(int GUID) const;
    // The image index of a group or item; -1 when it has none or does not exist.
    int ImageIndex(int GUID) const;
    int OpenGroupGUID() const;

signals:
    void Click(int nItemID);
    void Changed(int nLastGUID, int nCurGUID, int nParentGUID);
    void Del(int nDelGUID, int nAfterGUID);

public slots:
    void HoverTimer();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    struct TLayout {
        QRect work;
        int open = -1;
        std::vector<QRect> groupBands;
        std::vector<std::pair<TVXMenuItem *, QRect>> tiles;
        QRect up, down;
        bool upVisible = false, downVisible = false;
    };
    TLayout Layout() const;
    TVXMenuItem *Group(int GUID) const;
    TVXMenuItem *Item(TVXMenuItem *group, int GUID) const;
    // A group of that GUID, else an item of that GUID in any group; null when there is none.
    TVXMenuItem *Find(int GUID) const;
    TVXMenuItem *HitTest(QPoint pos) const;
    void UpdateButtons();
    void DrawFrame(QPainter &p, const QRect &r, bool pressed);
    void DrawGroup(QPainter &p, const TVXMenuItem &g, const QRect &r);
    void DrawTile(QPainter &p, const TVXMenuItem &item, const QRect &r);
    void DrawScrollBtn(QPainter &p, const QRect &r, bool up, bool pressed);

    std::vector<std::unique_ptr<TVXMenuItem>> mGroups;
    TVXMenuItem *mSelected = nullptr, *mHot = nullptr, *mPressed = nullptr;
    int mOffset = 0;
    QRect mUpRect, mDownRect;
    bool mUpVisible = false, mDownVisible = false, mUpPressed = false, mDownPressed = false;
    QTimer mHoverTimer;
    QList<QPixmap> mImage;
    int mMainItemHeight = 22, mSubItemHeight = 60;
    QColor mBackColor = Qt::black, mBtnColor = Qt::black, mUpDownBtnColor = Qt::black;
    bool mIs256 = false;
};

} // namespace exam

#include "Questionmenu.h"

namespace exam
{

// The paper model's view of a question menu: items go into the menu's groups by GUID.
class TVXMenuQuestions : public TQuestionMenu
{
public:
    explicit TVXMenuQuestions(TVXMenu &menu) : mMenu(menu) {}
    void AddItem(qint32 groupGuid, qint32 guid, const QString &caption, int imageIndex) override
    {
        mMenu.AddItem(guid, caption, groupGuid, imageIndex, false);
    }
    void SetTH(int index) override { mMenu.SetTH(index); }
    void ClearItems() override { mMenu.ClearSubItems(); } // the four groups stay
    void Repaint() override { mMenu.update(); }

private:
    TVXMenu &mMenu;
};

// The paper's four question groups in display order, each captioned with its kind's name;
// the first group open when `openFirst`.
void AddQuestionGroups(TVXMenu &menu, bool openFirst);

} // namespace exam
