/*
 * Draws and drives a two-level menu: groups own their sub-items through unique_ptr, and the
 * selected, hot and pressed items are plain pointers into that tree, cleared whenever their items
 * are removed. Layout derives all geometry afresh from the groups, the first expanded group and
 * the scroll offset. The open group and those above it stack at the top, the rest at the bottom,
 * and the open group's sub-items fill the space between as tiles scrolled by mOffset.
 * UpdateButtons caches the scroll buttons for the mouse handlers; a press selects and emits
 * Changed, a release scrolls, opens a group or emits Click.
 */
#include "Vxmenu.h"

#include "Cellfont.h"
#include "Subject.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace exam
{

// Makes eight 32-pixel tiles, two per kind letter: the plain one at index 2k and a 50% lighter
// marked one at 2k+1.
QList<QPixmap> KindTiles(const QColor (&colours)[4])
{
    const QString letters[4] = {u"选"_s, u"填"_s, u"打"_s, u"操"_s};
    QList<QPixmap> out;
    for (int k = 0; k < 4; ++k) {
        for (int marked = 0; marked < 2; ++marked) {
            QPixmap p(32, 32);
            p.fill(Qt::transparent);
            QPainter painter(&p);
            painter.setBrush(marked ? colours[k].lighter(150) : colours[k]);
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(p.rect().adjusted(1, 1, -1, -1), 5, 5);
            painter.setPen(Qt::white);
            painter.setFont(CellFont(16, true));
            painter.drawText(p.rect(), Qt::AlignCenter, letters[k]);
            out << p;
        }
    }
    return out;
}

TVXMenu::TVXMenu(QWidget *parent) : QWidget(parent)
{
    // Mouse tracking gives hover highlights without a held button; paintEvent fills the whole
    // widget, so no background erase is needed.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(CellFont(12));
    // Single-shot 800 ms: HoverTimer then checks whether the cursor has left.
    mHoverTimer.setInterval(800);
    mHoverTimer.setSingleShot(true);
    connect(&mHoverTimer, &QTimer::timeout, this, &TVXMenu::HoverTimer);
}

TVXMenuItem *TVXMenu::Group(int GUID) const
{
    for (const auto &g : mGroups)
        if (g->GUID == GUID)
            return g.get();
    return nullptr;
}

TVXMenuItem *TVXMenu::Item(TVXMenuItem *group, int GUID) const
{
    // A null group, as from a failed Group lookup, yields null, so the two lookups can be chained.
    if (group)
        for (const auto &i : group->items)
            if (i->GUID == GUID)
                return i.get();
    return nullptr;
}

int TVXMenu::AddItem(int GUID, const QString &caption, int parentGUID, int imageIndex, bool expanded)
{
    auto item = std::make_unique<TVXMenuItem>();
    item->GUID = GUID;
    item->caption = caption;
    item->imageIndex = static_cast<qint16>(imageIndex);
    // A parentGUID of -1 adds a group, and only groups take the expanded flag; an unknown parent
    // adds nothing and returns -1. Duplicate GUIDs are not refused, and lookups return the first
    // match.
    if (parentGUID == -1) {
        item->expanded = expanded;
        mGroups.push_back(std::move(item));
    } else {
        TVXMenuItem *group = Group(parentGUID);
        if (!group)
            return -1;
        item->parent = group;
        group->items.push_back(std::move(item));
    }
    UpdateButtons();
    update();
    return GUID;
}

void TVXMenu::InsertSubItem(int parentGUID, int GUID, int imageIndex, int beforeGUID)
{
    TVXMenuItem *group = Group(parentGUID);
    if (!group)
        return;
    auto item = std::make_unique<TVXMenuItem>();
    item->GUID = GUID;
    item->imageIndex = static_cast<qint16>(imageIndex);
    item->parent = group;
    // With no item of beforeGUID the new item goes to the end; it starts with an empty caption.
    auto at = std::find_if(group->items.begin(), group->items.end(),
                           [&](const auto &i) { return i->GUID == beforeGUID; });
    group->items.insert(at, std::move(item));
    UpdateButtons();
    update();
}

bool TVXMenu::DelItem(int GUID, int parentGUID)
{
    TVXMenuItem *group = Group(parentGUID);
    if (!group)
        return false;
    auto &items = group->items;
    auto at = std::find_if(items.begin(), items.end(), [&](const auto &i) { return i->GUID == GUID; });
    if (at == items.end())
        return false;
    TVXMenuItem *gone = at->get();
    // Del reports the item that now takes the removed one's place, or 0 when the last item went.
    const int after = at + 1 != items.end() ? (*(at + 1))->GUID : 0;
    // The state pointers are cleared before the erase frees the item, so none is left pointing at
    // it.
    if (mSelected == gone)
        mSelected = nullptr;
    if (mHot == gone)
        mHot = nullptr;
    if (mPressed == gone)
        mPressed = nullptr;
    items.erase(at);
    emit Del(GUID, after);
    UpdateButtons();
    update();
    return true;
}

void TVXMenu::ClearItems()
{
    // The pointers are dropped before the items they point to are freed.
    mSelected = mHot = mPressed = nullptr;
    mGroups.clear();
    mOffset = 0;
    UpdateButtons();
    update();
}

void TVXMenu::ClearSubItems()
{
    mSelected = mHot = mPressed = nullptr;
    for (auto &g : mGroups)
        g->items.clear();
    mOffset = 0;
    UpdateButtons();
    update();
}

void TVXMenu::SetTH(int GUID)
{
    for (auto &g : mGroups) {
        // A GUID of -1 renumbers every group; each group's items are numbered from 1 in their
        // order, as 第1题, 第2题.
        if (GUID != -1 && g->GUID != GUID)
            continue;
        int n = 0;
        for (auto &i : g->items)
            i->caption = u"第"_s + QString::number(++n) + u"题"_s;
    }
    update();
}

int TVXMenu::CaclSubItemDrawed(const QRect &r) const
{
    if (mSubItemHeight <= 0)
        return 0;
    // Tiles that fit below all group bands: 400 pixels with 4 groups of 30 and tiles of 56 gives
    // (400-120)/56 = 5; never negative.
    return std::max(0, (r.height() - static_cast<int>(mGroups.size()) * mMainItemHeight) / mSubItemHeight);
}

int TVXMenu::GetSubItemCount(int groupGUID) const
{
    const TVXMenuItem *g = Group(groupGUID);
    return g ? static_cast<int>(g->items.size()) : 0;
}

int TVXMenu::OpenGroupGUID() const
{
    for (const auto &g : mGroups)
        if (g->expanded)
            return g->GUID;
    return 0;
}

bool TVXMenu::SetSelItem(int parentGUID, int GUID)
{
    TVXMenuItem *group = Group(parentGUID);
    TVXMenuItem *item = Item(group, GUID);
    if (!item)
        return false;
    // Changed fires only on a real change, with the old selection, the new one and the group.
    if (mSelected != item) {
        const int last = GetSelGUID();
        mSelected = item;
        emit Changed(last, GUID, parentGUID);
    }
    const TLayout l = Layout();
    // Scrolling follows only when the item's group is open: with 5 tiles visible, offset 0 and the
    // item at index 7, the offset becomes 3.
    if (l.open >= 0 && mGroups[l.open].get() == group) {
        const int index = static_cast<int>(std::find_if(group->items.begin(), group->items.end(),
                                                        [&](const auto &i) { return i.get() == item; }) -
                                           group->items.begin());
        const int visible = CaclSubItemDrawed(l.work);
        if (index < mOffset)
            mOffset = index;
        else if (index >= mOffset + visible)
            mOffset = std::max(0, index - visible + 1);
        UpdateButtons();
    }
    return true;
}

bool TVXMenu::ExpandSubItem(int GUID)
{
    // Opening always starts at the first tile. Every group but the matching one is closed, so an
    // unknown GUID closes them all; the result is true only when the matching group was closed
    // before.
    mOffset = 0;
    bool opened = false, changed = false;
    for (auto &g : mGroups) {
        const bool open = g->GUID == GUID;
        if (open && !g->expanded)
            opened = true;
        changed = changed || g->expanded != open;
        g->expanded = open;
    }
    UpdateButtons();
    if (changed)
        update();
    return opened;
}

void TVXMenu::SetImageIndex(int parentGUID, int GUID, int imageIndex)
{
    if (TVXMenuItem *item = Item(Group(parentGUID), GUID)) {
        item->imageIndex = static_cast<qint16>(imageIndex);
        update();
    }
}

TVXMenuItem *TVXMenu::Find(int GUID) const
{
    // A group's own GUID is checked before its items, and the first match in group order wins.
    for (const auto &g : mGroups) {
        if (g->GUID == GUID)
            return g.get();
        for (const auto &i : g->items)
            if (i->GUID == GUID)
                return i.get();
    }
    return nullptr;
}

QString TVXMenu::Caption(int GUID) const
{
    const TVXMenuItem *found = Find(GUID);
    return found ? found->caption : QString();
}

int TVXMenu::ImageIndex(int GUID) const
{
    const TVXMenuItem *found = Find(GUID);
    return found ? found->imageIndex : -1;
}

TVXMenu::TLayout TVXMenu::Layout() const
{
    TLayout l;
    l.work = rect().adjusted(1, 1, -1, -1);
    const int top = l.work.top(), bottom = l.work.top() + l.work.height();
    const int G = static_cast<int>(mGroups.size());
    for (int i = 0; i < G; ++i)
        if (mGroups[i]->expanded) {
            l.open = i;
            break;
        }
    // Without an open group every band stacks from the top.
    const int lastTop = l.open < 0 ? G - 1 : l.open;
    for (int i = 0; i <= lastTop; ++i)
        l.groupBands.push_back(
            QRect(l.work.left(), top + i * mMainItemHeight, l.work.width(), mMainItemHeight));
    if (l.open < 0)
        return l;
    // Groups after the open one are pinned to the bottom: with 4 groups of 30, group 1 open and a
    // work area from 1 to 301, groups 2 and 3 sit at 241 and 271, and tiles start at 61.
    for (int j = l.open + 1; j < G; ++j)
        l.groupBands.push_back(
            QRect(l.work.left(), bottom - (G - j) * mMainItemHeight, l.work.width(), mMainItemHeight));
    const TVXMenuItem &open = *mGroups[l.open];
    const int fit = CaclSubItemDrawed(l.work);
    const int tilesTop = top + (l.open + 1) * mMainItemHeight;
    for (int k = 0; k < fit && mOffset + k < static_cast<int>(open.items.size()); ++k)
        l.tiles.emplace_back(
            open.items[mOffset + k].get(),
            QRect(l.work.left(), tilesTop + k * mSubItemHeight, l.work.width(), mSubItemHeight));
    const int right = l.work.left() + l.work.width();
    l.upVisible = mOffset > 0;
    // Down shows while items remain below the last shown tile, up while any are scrolled off
    // above.
    l.downVisible = static_cast<int>(open.items.size()) > fit + mOffset;
    // The up button sits at the top right of the tile area, the down button just above the first
    // band pinned to the bottom.
    l.up = QRect(right - 5 - 19, tilesTop + 5, 19, 19);
    const int followTop = bottom - (G - l.open - 1) * mMainItemHeight;
    l.down = QRect(right - 5 - 19, followTop - 24, 19, 19);
    return l;
}

void TVXMenu::UpdateButtons()
{
    const TLayout l = Layout();
    // The mouse handlers test these cached rectangles, so each change of offset, groups or size
    // calls this.
    mUpRect = l.up, mDownRect = l.down;
    mUpVisible = l.upVisible, mDownVisible = l.downVisible;
}

void TVXMenu::resizeEvent(QResizeEvent *e)
{
    // A selection made while the menu had no room for a tile (a window not yet laid out)
    // scrolled the open group past its items: with the room it has now, it scrolls no
    // further than its last tile needs, and the selected item is in view.
    const TLayout l = Layout();
    const int visible = CaclSubItemDrawed(l.work);
    if (l.open >= 0 && visible > 0) {
        const auto &items = mGroups[l.open]->items;
        // The offset is first capped: 10 items with 4 visible allow at most 6.
        mOffset = std::min(mOffset, std::max(0, static_cast<int>(items.size()) - visible));
        const auto at =
            std::find_if(items.begin(), items.end(), [this](const auto &i) { return i.get() == mSelected; });
        if (at != items.end()) {
            const int index = static_cast<int>(at - items.begin());
            if (index < mOffset)
                mOffset = index;
            else if (index >= mOffset + visible)
                mOffset = index - visible + 1;
        }
    }
    UpdateButtons();
    QWidget::resizeEvent(e);
}

QRect TVXMenu::ItemRect(int GUID) const
{
    const TLayout l = Layout();
    // Bands are kept in group order: the open group and those above it at the top, the rest at the bottom.
    for (size_t i = 0; i < l.groupBands.size(); ++i)
        if (mGroups[i]->GUID == GUID)
            return l.groupBands[i];
    // A sub-item yields its tile only while it is scrolled into view in the open group; otherwise
    // the rectangle is empty.
    for (const auto &[item, r] : l.tiles)
        if (item->GUID == GUID)
            return r;
    return {};
}

TVXMenuItem *TVXMenu::HitTest(QPoint pos) const
{
    const TLayout l = Layout();
    // A 6-pixel margin on the left and 7 on the right hits nothing.
    if (pos.x() < l.work.left() + 6 || pos.x() >= l.work.left() + l.work.width() - 7)
        return nullptr;
    auto inside = [&](const QRect &r) {
        // The boundary line between two bands belongs to neither.
        return pos.y() > r.top() && pos.y() < r.top() + r.height();
    };
    for (size_t i = 0; i < l.groupBands.size(); ++i)
        if (inside(l.groupBands[i]))
            return mGroups[i].get();
    for (const auto &[item, r] : l.tiles)
        if (inside(r))
            return item;
    return nullptr;
}

void TVXMenu::HoverTimer()
{
    mHoverTimer.stop();
    // The hover highlight is dropped only while something is selected and the cursor has left the
    // widget.
    if (!rect().contains(mapFromGlobal(QCursor::pos())) && mSelected) {
        mHot = nullptr;
        update();
    }
}

void TVXMenu::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // Over a visible scroll button no item is hot or pressed, and the hover timer is not started.
    if ((mUpVisible && mUpRect.contains(pos)) || (mDownVisible && mDownRect.contains(pos))) {
        mHot = mPressed = nullptr;
        setCursor(Qt::ArrowCursor);
        return;
    }
    TVXMenuItem *hit = HitTest(pos);
    if (hit != mHot) {
        mHot = hit;
        update();
    }
    setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Later moves do not restart a running timer, so it fires 800 ms after the first move of a
    // run.
    if (!mHoverTimer.isActive())
        mHoverTimer.start();
}

void TVXMenu::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    // A scroll button only shows as pressed here; the scroll itself happens on release over it.
    if (mUpVisible && mUpRect.contains(pos)) {
        mUpPressed = true;
        repaint();
        return;
    }
    if (mDownVisible && mDownRect.contains(pos)) {
        mDownPressed = true;
        repaint();
        return;
    }
    TVXMenuItem *hit = HitTest(pos);
    // A second press on the already pressed item is ignored.
    if (!hit || hit == mPressed)
        return;
    mPressed = hit;
    const int last = GetSelGUID();
    // Only sub-items become selected, so pressing a group clears the selection; Changed's third
    // argument is the hit item's own GUID, group or sub-item.
    mSelected = hit->parent ? hit : nullptr;
    emit Changed(last, GetSelGUID(), hit->GUID);
    repaint();
}

void TVXMenu::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    mUpPressed = mDownPressed = false;
    if (mUpVisible && mUpRect.contains(pos)) {
        mOffset = std::max(0, mOffset - 1);
        UpdateButtons();
        update();
        return;
    }
    if (mDownVisible && mDownRect.contains(pos)) {
        // The down button is visible only while items remain below, so one click never scrolls
        // past the last tile.
        ++mOffset;
        UpdateButtons();
        update();
        return;
    }
    if (TVXMenuItem *hit = HitTest(pos)) {
        const int guid = hit->GUID;
        // Releasing over a group opens it, closing the others, before Click; a sub-item only emits
        // Click.
        if (!hit->parent)
            ExpandSubItem(guid);
        emit Click(guid);
    }
    mPressed = nullptr;
    update();
}

void TVXMenu::DrawFrame(QPainter &p, const QRect &r, bool pressed)
{
    const QColor light = palette().color(QPalette::Light), shadow = palette().color(QPalette::Dark);
    // Light top and left edges with dark bottom and right look raised; pressed swaps them to look
    // sunken.
    p.setPen(pressed ? shadow : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pressed ? light : shadow);
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

void TVXMenu::DrawGroup(QPainter &p, const TVXMenuItem &g, const QRect &r)
{
    const bool pressed = mPressed == &g;
    p.fillRect(r, mBtnColor);
    DrawFrame(p, r, pressed);
    if (mHot == &g)
        DrawFrame(p, r.adjusted(1, 1, -1, -1), false);
    // A pressed group's image and caption shift 2 pixels down and right.
    const int shift = pressed ? 2 : 0;
    const QRect inner = r.translated(shift, shift);
    p.setPen(Qt::black);
    // An image index outside the list draws no image, and the caption is centred instead.
    const QPixmap pix = g.imageIndex >= 0 && g.imageIndex < mImage.size() ? mImage[g.imageIndex] : QPixmap();
    if (!pix.isNull()) {
        p.drawPixmap(inner.left() + 3, inner.top() + (inner.height() - pix.height()) / 2, pix);
        p.drawText(inner.adjusted(pix.width() + 6, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, g.caption);
    } else {
        p.drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine, g.caption);
    }
}

void TVXMenu::DrawTile(QPainter &p, const TVXMenuItem &item, const QRect &r)
{
    const QFontMetrics fm(font());
    const QPixmap pix =
        item.imageIndex >= 0 && item.imageIndex < mImage.size() ? mImage[item.imageIndex] : QPixmap();
    const int textH = fm.height() + 2;
    // Image and caption are centred together vertically, then moved 2 pixels lower.
    const int imgTop = r.top() + (r.height() - pix.height() - textH) / 2 + 2;
    const QRect img(r.left() + (r.width() - pix.width()) / 2, imgTop, pix.width(), pix.height());
    if (!pix.isNull() && (mHot == &item || mPressed == &item || mSelected == &item)) {
        const QRect back = img.adjusted(-2, -2, 2, 2);
        QColor outline(50, 106, 197), fill;
        // The highlight colour follows pressed, then hot, then selected; with mIs256 all three are
        // grey.
        if (mIs256)
            outline = QColor(128, 128, 128), fill = QColor(192, 192, 192);
        else if (mPressed == &item)
            fill = QColor(151, 181, 226);
        else if (mHot == &item)
            fill = QColor(193, 210, 238);
        else
            fill = QColor(208, 225, 253);
        p.setPen(outline);
        p.setBrush(fill);
        p.drawRect(back.adjusted(0, 0, -1, -1));
        p.setBrush(Qt::NoBrush);
    }
    if (!pix.isNull())
        p.drawPixmap(img.topLeft(), pix);
    p.setPen(Qt::black);
    const QRect below(r.left() + 1, img.bottom() + 1, r.width() - 2, r.bottom() - 1 - img.bottom());
    p.drawText(below, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, item.caption);
}

void TVXMenu::DrawScrollBtn(QPainter &p, const QRect &r, bool up, bool pressed)
{
    p.fillRect(r, mUpDownBtnColor);
    DrawFrame(p, r, pressed);
    const int shift = pressed ? 2 : 0;
    p.setPen(Qt::black);
    const int cx = r.left() + 9 + shift;
    // Five lines of widths 1 to 9 pixels form the arrow; an up arrow widens downwards, a down
    // arrow narrows.
    for (int k = 0; k < 5; ++k) {
        const int half = up ? k : 4 - k;
        const int y = r.top() + (up ? 6 : 7) + k + shift;
        p.drawLine(cx - half, y, cx + half, y);
    }
}

void TVXMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), mBackColor);
    DrawFrame(p, rect().adjusted(0, 0, -1, -1), true);
    p.setFont(font());
    const TLayout l = Layout();
    for (size_t i = 0; i < l.groupBands.size(); ++i)
        DrawGroup(p, *mGroups[i], l.groupBands[i].adjusted(0, 0, 0, -1));
    p.save();
    if (l.open >= 0) {
        const int tilesTop = l.work.top() + (l.open + 1) * mMainItemHeight;
        const int followTop = l.work.top() + l.work.height() -
                              (static_cast<int>(mGroups.size()) - l.open - 1) * mMainItemHeight;
        // Tiles are clipped to the space between the open group's band and the first band pinned
        // to the bottom.
        p.setClipRect(QRect(l.work.left(), tilesTop, l.work.width(), followTop - tilesTop));
    }
    for (const auto &[item, r] : l.tiles)
        DrawTile(p, *item, r);
    p.restore();
    if (l.upVisible)
        DrawScrollBtn(p, l.up, true, mUpPressed);
    if (l.downVisible)
        DrawScrollBtn(p, l.down, false, mDownPressed);
}

void AddQuestionGroups(TVXMenu &menu, bool openFirst)
{
    // One group per kind in display order, with no image; only the first is opened, and only when
    // openFirst is set.
    for (const quint8 kind : kDisplayOrder)
        menu.AddItem(GroupGUID(kind), KindCaption(kind), -1, -1, openFirst && kind == kDisplayOrder[0]);
}

} // namespace exam
