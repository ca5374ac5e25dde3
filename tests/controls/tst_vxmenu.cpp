// The question menu: scroll buttons, selection scrolling, deleting, the events of a click, numbering.
#include "Vxmenu.h"

#include <QSignalSpy>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Group GUIDs sit in the top byte and an item adds a small index below it. Masking an item GUID
// with 0xff000000, as delItem does, therefore gives back its group. kOperate's value 3 lies
// between the fill-in and typing groups, even though it is added last.
constexpr int kChoice = 1 << 24, kFillin = 2 << 24, kTyping = 4 << 24, kOperate = 3 << 24;

// Four groups, the first open with `items` items; room for three tiles.
struct TFixture {
    TVXMenu m;
    // Every Changed, Click and Del signal is appended here as text in the order it is emitted, so
    // one QStringList comparison checks both the events and their order.
    QStringList events;
    explicit TFixture(int items = 12)
    {
        // The height 2 + 4·22 + 3·60 + 10 = 280 is what scrollButtons shows gives room for exactly
        // three tiles below the four group bands. Only the choice group is created open.
        m.resize(120, 2 + 4 * 22 + 3 * 60 + 10);
        m.AddItem(kChoice, u"选择题"_s, -1, -1, true);
        m.AddItem(kFillin, u"填空题"_s, -1, -1, false);
        m.AddItem(kTyping, u"打字测试"_s, -1, -1, false);
        m.AddItem(kOperate, u"操作题"_s, -1, -1, false);
        // Items get the GUIDs kChoice + 1 to kChoice + items, so a test row can name an item by
        // its 1-based index. The two fill-in items give delItem and setTH a second group; all item
        // captions start empty.
        for (int i = 1; i <= items; ++i)
            m.AddItem(kChoice + i, QString(), kChoice, 0, false);
        m.AddItem(kFillin + 1, QString(), kFillin, 0, false);
        m.AddItem(kFillin + 2, QString(), kFillin, 0, false);
        QObject::connect(&m, &TVXMenu::Changed, &m, [this](int last, int cur, int parent) {
            events << u"changed %1 %2 %3"_s.arg(last).arg(cur).arg(parent);
        });
        QObject::connect(&m, &TVXMenu::Click, &m, [this](int id) { events << u"click %1"_s.arg(id); });
        QObject::connect(&m, &TVXMenu::Del, &m,
                         [this](int gone, int after) { events << u"del %1 %2"_s.arg(gone).arg(after); });
    }
    // Returns the 1-based index of the first choice item whose ItemRect is non-empty, taking an
    // empty rect to mean the item is scrolled out of view. It returns 0 when none is shown, and it
    // tries indices only up to 100.
    int FirstShown() const
    {
        for (int i = 1; i <= 100; ++i)
            if (!m.ItemRect(kChoice + i).isEmpty())
                return i;
        return 0;
    }
};

} // namespace

class tst_VXMenu : public QObject
{
    Q_OBJECT
private slots:
    void scrollButtons();
    void setSelItemScrolls_data();
    void setSelItemScrolls();
    void selectedBeforeLayout_data();
    void selectedBeforeLayout();
    void delItem_data();
    void delItem();
    void groupClick();
    void itemClick();
    void setTH_data();
    void setTH();
    void addItemUnknownParent();
};

void tst_VXMenu::scrollButtons()
{
    TFixture f;
    // The content rect is the widget less one pixel on each side. Three tiles fit in it, so with
    // 12 items the down button is shown and the up button is not.
    QCOMPARE(f.m.CaclSubItemDrawed(f.m.rect().adjusted(1, 1, -1, -1)), 3);
    QVERIFY(f.m.DownVisible());
    QVERIFY(!f.m.UpVisible());
    QCOMPARE(f.FirstShown(), 1);
    QTest::mouseClick(&f.m, Qt::LeftButton, {}, f.m.DownRect().center());
    // Each click on the down button moves the offset by one item: offset 1 hides item 1 and shows
    // items 2 to 4.
    QCOMPARE(f.m.ScrollOffset(), 1);
    QCOMPARE(f.FirstShown(), 2);
    QVERIFY(f.m.UpVisible());
    QVERIFY(f.events.isEmpty()); // the scroll buttons raise no events
    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(&f.m, Qt::LeftButton, {}, f.m.DownRect().center());
    // The offset stops at 12 items − 3 tiles = 9, which shows items 10 to 12, so after nine clicks
    // in all the down button is hidden.
    QCOMPARE(f.m.ScrollOffset(), 9); // the last three items shown
    QVERIFY(!f.m.DownVisible());
    // The rect is kept from before, so the next click lands where the hidden button was drawn.
    const QRect down = f.m.DownRect();
    QTest::mouseClick(&f.m, Qt::LeftButton, {}, down.center()); // hidden: no scrolling
    QCOMPARE(f.m.ScrollOffset(), 9);
    QTest::mouseClick(&f.m, Qt::LeftButton, {}, f.m.UpRect().center());
    // One step up gives offset 8, showing items 9 to 11, so there is again something below and the
    // down button returns.
    QCOMPARE(f.m.ScrollOffset(), 8);
    QVERIFY(f.m.DownVisible());
}

void tst_VXMenu::setSelItemScrolls_data()
{
    QTest::addColumn<int>("start");  // scroll offset before
    QTest::addColumn<int>("item");   // 1-based item selected
    QTest::addColumn<int>("offset"); // offset after
    // Worked rows: item 8 seen from offset 0 becomes the last of three tiles at 8 − 3 = 5. Item 2
    // seen from offset 6 becomes the first tile at offset 1. Item 4 is already among items 3 to 5
    // at offset 2, so nothing moves. Item 12 gives the largest offset, 9.
    QTest::newRow("below the shown part: last visible tile") << 0 << 8 << 5;
    QTest::newRow("above the shown part: first visible tile") << 6 << 2 << 1;
    QTest::newRow("already visible: no scrolling") << 2 << 4 << 2;
    QTest::newRow("the last item") << 0 << 12 << 9;
}

void tst_VXMenu::setSelItemScrolls()
{
    QFETCH(int, start);
    QFETCH(int, item);
    QFETCH(int, offset);
    TFixture f;
    // The starting offset is reached through the down button, the way a user would scroll.
    for (int i = 0; i < start; ++i)
        QTest::mouseClick(&f.m, Qt::LeftButton, {}, f.m.DownRect().center());
    QCOMPARE(f.m.ScrollOffset(), start);
    QVERIFY(f.m.SetSelItem(kChoice, kChoice + item));
    QCOMPARE(f.m.ScrollOffset(), offset);
    QVERIFY(!f.m.ItemRect(kChoice + item).isEmpty());
    QCOMPARE(f.m.GetSelGUID(), kChoice + item);
    // The first selection reports last 0, because nothing was selected before, then the new item
    // and its group.
    QCOMPARE(f.events, QStringList{u"changed 0 %1 %2"_s.arg(kChoice + item).arg(kChoice)});
    QVERIFY(f.m.SetSelItem(kChoice, kChoice + item)); // unchanged: no second event
    QCOMPARE(f.events.size(), 1);
    // SetSelItem refuses an item that is not a child of the given group, and it refuses an unknown
    // group.
    QVERIFY(!f.m.SetSelItem(kChoice, kFillin + 1));
    QVERIFY(!f.m.SetSelItem(12345, kChoice + 1));
}

void tst_VXMenu::selectedBeforeLayout_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("item");   // 1-based item selected while there is no room for a tile
    QTest::addColumn<int>("offset"); // once the menu has room for three
    QTest::newRow("one item") << 1 << 1 << 0;
    QTest::newRow("an early item") << 12 << 2 << 1;
    QTest::newRow("the last item") << 12 << 12 << 9;
}

void tst_VXMenu::selectedBeforeLayout()
{
    QFETCH(int, items);
    QFETCH(int, item);
    QFETCH(int, offset);
    TFixture f(items);
    const QSize room = f.m.size();
    // A height of 2 + 4·22 + 10 = 100 leaves room for the group bands but for no tile, so the
    // selection below is made before any tile can be laid out.
    f.m.resize(120, 2 + 4 * 22 + 10); // the groups only
    f.m.show();
    QVERIFY(f.m.SetSelItem(kChoice, kChoice + item));
    // Restoring the 280-pixel height must bring the pending selection into view. Item 2 of 12 ends
    // at offset 1 as the first tile, item 12 at 12 − 3 = 9, and a single item needs no scrolling.
    f.m.resize(room);
    QCOMPARE(f.m.ScrollOffset(), offset);
    QVERIFY(!f.m.ItemRect(kChoice + item).isEmpty());
    QCOMPARE(f.m.UpVisible(), offset > 0);
}

void tst_VXMenu::delItem_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("gone");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("selAfter");
    // Del reports the deleted GUID and the item after it, or 0 when the last item goes. Deleting
    // the selected item clears the selection; deleting any other item keeps it.
    QTest::newRow("the selected last item") << kChoice + 12 << kChoice << kChoice + 12 << true
                                            << QStringList{u"del %1 0"_s.arg(kChoice + 12)} << 0;
    QTest::newRow("an item in the middle")
        << kChoice + 12 << kChoice << kChoice + 5 << true
        << QStringList{u"del %1 %2"_s.arg(kChoice + 5).arg(kChoice + 6)} << kChoice + 12;
    QTest::newRow("an item of another group")
        << kChoice + 1 << kFillin << kFillin + 1 << true
        << QStringList{u"del %1 %2"_s.arg(kFillin + 1).arg(kFillin + 2)} << kChoice + 1;
    // For an unknown item or group, DelItem returns false, emits nothing and leaves the selection
    // as it was.
    QTest::newRow("no such item") << kChoice + 1 << kChoice << kFillin + 1 << false << QStringList{}
                                  << kChoice + 1;
    QTest::newRow("no such group") << kChoice + 1 << 77 << kChoice + 1 << false << QStringList{}
                                   << kChoice + 1;
}

void tst_VXMenu::delItem()
{
    QFETCH(int, selected);
    QFETCH(int, group);
    QFETCH(int, gone);
    QFETCH(bool, ok);
    QFETCH(QStringList, events);
    QFETCH(int, selAfter);
    TFixture f;
    // The group passed is the item GUID's top byte.
    QVERIFY(f.m.SetSelItem(selected & 0xff000000, selected));
    // Events from the setup selection are dropped, so only the deletion's events are compared.
    f.events.clear();
    QCOMPARE(f.m.DelItem(gone, group), ok);
    QCOMPARE(f.events, events);
    QCOMPARE(f.m.GetSelGUID(), selAfter);
}

void tst_VXMenu::groupClick()
{
    TFixture f;
    QVERIFY(f.m.SetSelItem(kChoice, kChoice + 2));
    f.events.clear();
    const QRect band = f.m.ItemRect(kTyping);
    QVERIFY(!band.isEmpty());
    QTest::mouseClick(&f.m, Qt::LeftButton, {}, band.center());
    // A click on a group band first reports Changed with the old item, no new item and the clicked
    // group, then Click with the group. The group opens, nothing is selected and the scroll offset
    // returns to 0.
    QCOMPARE(f.events,
             (QStringList{u"changed %1 0 %2"_s.arg(kChoice + 2).arg(kTyping), u"click %1"_s.arg(kTyping)}));
    QCOMPARE(f.m.OpenGroupGUID(), kTyping);
    QCOMPARE(f.m.GetSelGUID(), 0);
    QCOMPARE(f.m.ScrollOffset(), 0);
}

void tst_VXMenu::itemClick()
{
    TFixture f;
    const QRect tile = f.m.ItemRect(kChoice + 2);
    QTest::mouseClick(&f.m, Qt::LeftButton, {}, tile.center());
    QCOMPARE(f.events, (QStringList{u"changed 0 %1 %1"_s.arg(kChoice + 2), u"click %1"_s.arg(kChoice + 2)}));
    QCOMPARE(f.m.GetSelGUID(), kChoice + 2);
    // The boundary line between two bands and the left margin hit nothing.
    f.events.clear();
    // The tile's top pixel row is the boundary with the band above, and x = 4 lies in the left
    // margin; neither click may raise an event.
    QTest::mouseClick(&f.m, Qt::LeftButton, {}, QPoint(tile.center().x(), tile.top()));
    QTest::mouseClick(&f.m, Qt::LeftButton, {}, QPoint(4, tile.center().y()));
    QCOMPARE(f.events, QStringList{});
}

void tst_VXMenu::setTH_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("choice3");
    QTest::addColumn<QString>("fillin2");
    // With −1 every group is numbered from 1 in its own order. With one group GUID only that group
    // gets captions, so choice item 3 keeps its empty caption.
    QTest::newRow("every group") << -1 << u"第3题"_s << u"第2题"_s;
    QTest::newRow("one group") << kFillin << QString() << u"第2题"_s;
}

void tst_VXMenu::setTH()
{
    QFETCH(int, group);
    TFixture f;
    f.m.SetTH(group);
    QTEST(f.m.Caption(kChoice + 3), "choice3");
    QTEST(f.m.Caption(kFillin + 2), "fillin2");
    // After a deletion the numbers close up again.
    QVERIFY(f.m.DelItem(kFillin + 1, kFillin));
    f.m.SetTH(group);
    QCOMPARE(f.m.Caption(kFillin + 2), u"第1题"_s);
}

void tst_VXMenu::addItemUnknownParent()
{
    TFixture f;
    // AddItem returns −1 for an unknown parent GUID and adds nothing, so the caption lookup finds
    // no item. On success it returns the new GUID.
    QCOMPARE(f.m.AddItem(99, u"x"_s, 12345, 0, false), -1);
    QCOMPARE(f.m.Caption(99), QString());
    QCOMPARE(f.m.AddItem(kTyping + 1, u"x"_s, kTyping, 0, false), kTyping + 1);
    QCOMPARE(f.m.GetSubItemCount(kTyping), 1);
    // The new item goes in front of kTyping + 1, so numbering the group makes it number 1.
    f.m.InsertSubItem(kTyping, kTyping + 2, 0, kTyping + 1); // before the first
    f.m.SetTH(kTyping);
    QCOMPARE(f.m.Caption(kTyping + 2), u"第1题"_s);
}

QTEST_MAIN(tst_VXMenu)
#include "tst_vxmenu.moc"
