// The choice, fill-in and operation windows, and the question menu fed by the paper model.
#include "Choicewnd.h"
#include "Fillinwnd.h"
#include "Gbk.h"
#include "Operatewnd.h"
#include "Subject.h"
#include "Subjects.h"
#include "Vxmenu.h"

#include <QApplication>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Shows the window at the given size, or 560 × 360 by default, and makes it the active window. It
// waits until the window is active so that key and mouse clicks sent afterwards reach it.
template <typename W> void Show(W &w, QSize size = QSize(560, 360))
{
    w.resize(size);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Collects the nID of each edit field in the order Edits() holds them; fillinFields compares this
// list with the ids expected from the text.
QList<int> FieldIds(const TQNWnd &w)
{
    QList<int> ids;
    for (const auto &e : w.Edits())
        ids << e->nID;
    return ids;
}

} // namespace

class tst_Windows : public QObject
{
    Q_OBJECT
private slots:
    void choiceClicks_data();
    void choiceClicks();
    void choiceLowerCaseAnswerShown();
    void fillinFields_data();
    void fillinFields();
    void fillinAnswersComeBack();
    void fillinIds_data();
    void fillinIds();
    void operatePicture_data();
    void operatePicture();
    void menuFromPaper();
};

void tst_Windows::choiceClicks_data()
{
    QTest::addColumn<int>("option"); // clicked option 0..3, or -1 below the options
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("A") << 0 << QByteArray("A");
    QTest::newRow("B") << 1 << QByteArray("B");
    // A click 40 pixels below option B, the last option with text, hits no option and leaves the
    // answer empty.
    QTest::newRow("below the two options") << -1 << QByteArray();
}

void tst_Windows::choiceClicks()
{
    QFETCH(int, option);
    TChoiceWnd w;
    Show(w);
    // Only options A and B get text. C and D are empty, so their rects are expected to be empty as
    // well.
    w.AddSuject(3, 2, ToGbk(u"电脑的“大脑”是"), "CPU", ToGbk(u"内存"), {}, {}, {});
    w.repaint();
    QVERIFY(!w.OptionRect(0).isEmpty());
    QVERIFY(!w.OptionRect(1).isEmpty());
    QVERIFY(w.OptionRect(2).isEmpty());
    QVERIFY(w.OptionRect(3).isEmpty());
    const QPoint at = option >= 0 ? w.OptionRect(option).center()
                                  : QPoint(w.OptionRect(1).center().x(), w.OptionRect(1).bottom() + 40);
    QTest::mouseClick(&w, Qt::LeftButton, {}, at);
    int id = 0;
    QByteArray answer;
    w.GetResult(id, answer);
    QTEST(answer, "answer");
}

void tst_Windows::choiceLowerCaseAnswerShown()
{
    TChoiceWnd w;
    Show(w);
    w.OptionTextSelColor = QColor(255, 0, 0);
    // The stored answer is a lower-case "b", which must still mark option B in OptionTextSelColor.
    w.AddSuject(3, 2, "Q", "aaaa", "bbbb", {}, {}, "b");
    const QImage image = w.grab().toImage();
    // Option B's text is painted in the selection colour, option A's is not.
    auto hasRed = [&](const QRect &r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Thresholds are used instead of an exact colour, so that anti-aliased pixels of
                // the red text also count.
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
    };
    QVERIFY(hasRed(w.OptionRect(1)));
    QVERIFY(!hasRed(w.OptionRect(0)));
}

void tst_Windows::fillinFields_data()
{
    QTest::addColumn<QByteArray>("stem");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("firstCells"); // width of the first field in cells
    // Markers have the form #id.width#, where width counts cells of CharWidth pixels. An empty or
    // non-numeric id or width leaves the marker as plain text, which is why only #7.3# becomes a
    // field in the next row.
    QTest::newRow("three blanks") << QByteArray("a #1.4# b #2.6# c #3.2#") << QList<int>{1, 2, 3} << 4;
    QTest::newRow("empty id or width is text") << QByteArray("#.5# #3.# #x.1# #7.3#") << QList<int>{7} << 3;
    QTest::newRow("no markers") << ToGbk(u"没有空") << QList<int>{} << 0;
    // A width of 500 exceeds a line, so the field is cut; firstCells −1 stands for lineCells − 1
    // cells.
    QTest::newRow("a blank wider than a line is cut") << QByteArray("#1.500#") << QList<int>{1} << -1;
    QTest::newRow("Chinese before a blank") << ToGbk(u"中文#9.3#") << QList<int>{9} << 3;
}

void tst_Windows::fillinFields()
{
    QFETCH(QByteArray, stem);
    QFETCH(QList<int>, ids);
    QFETCH(int, firstCells);
    TFillinWnd w;
    Show(w);
    w.AddSubject(20, 1, stem, {});
    QVERIFY(w.Edits().empty()); // created at the next paint
    w.repaint();
    QCOMPARE(FieldIds(w), ids);
    if (ids.isEmpty())
        return;
    const int cx = w.CharWidth();
    // The cells left on a line are the content width less two 7-pixel margins and the two cells of
    // the label, divided by the cell width, less one.
    const int lineCells = (w.ContentRect().width() - 2 * 7 - 2 * cx) / cx - 1; // label "1." is two cells
    const int cells = w.Edits().front()->rect.width() / cx;
    QCOMPARE(cells, firstCells < 0 ? lineCells - 1 : firstCells);
    // After layout the first field is the current one, which is where typed keys go.
    QCOMPARE(w.Current(), w.Edits().front().get());
}

void tst_Windows::fillinAnswersComeBack()
{
    TFillinWnd w;
    Show(w);
    const QByteArray stem = ToGbk(u"计算机由#1.6#和#2.6#组成");
    // Each saved answer is a NUL byte, the field id, a dot and the text. The explicit length 6
    // keeps the leading NUL, where a C string would otherwise end.
    QByteArray saved("\0"
                     "2.old",
                     6);
    w.AddSubject(20, 1, stem, saved);
    w.repaint();
    QCOMPARE(w.Edit(2)->text, QByteArray("old"));
    QCOMPARE(w.Edit(1)->text, QByteArray());
    // The keys go to field 1, the current field after layout.
    QTest::keyClicks(&w, u"cpu"_s);
    w.Edit(2)->text = ToGbk(u"软件");
    int id = 0;
    QByteArray answers;
    w.GetResult(id, answers);
    QCOMPARE(id, 20);
    QCOMPARE(TFillinWnd::GetResult(answers, 1), QByteArray("cpu"));
    QCOMPARE(TFillinWnd::GetResult(answers, 2), ToGbk(u"软件"));
    // Answers come back in field order, each with the same NUL, id and dot prefix; field 2's text
    // is in GBK bytes.
    QCOMPARE(answers, QByteArray("\0"
                                 "1.cpu",
                                 6) +
                          QByteArray("\0"
                                     "2.",
                                     3) +
                          ToGbk(u"软件"));
    // Shown again, the question gets back what was typed.
    w.AddSubject(20, 1, stem, answers);
    w.repaint();
    QCOMPARE(w.Edit(1)->text, QByteArray("cpu"));
    QCOMPARE(w.Edit(2)->text, ToGbk(u"软件"));
}

void tst_Windows::fillinIds_data()
{
    QTest::addColumn<QByteArray>("stem");
    QTest::addColumn<QList<int>>("ids");
    // Ids come out in text order, not sorted. GetFirstID and GetNextID share the position held in
    // from, so each call continues after the last marker found.
    QTest::newRow("in text order") << QByteArray("#3.2# x #1.4# y #12.1#") << QList<int>{3, 1, 12};
    QTest::newRow("none") << QByteArray("# #. 5#") << QList<int>{};
    // #a.1# is skipped, and the scan continues to #2.2# directly behind it.
    QTest::newRow("invalid ones skipped") << QByteArray("#a.1##2.2#") << QList<int>{2};
}

void tst_Windows::fillinIds()
{
    QFETCH(QByteArray, stem);
    QFETCH(QList<int>, ids);
    QList<int> found;
    int id = 0;
    qsizetype from = 0;
    for (bool ok = TFillinWnd::GetFirstID(stem, id, from); ok; ok = TFillinWnd::GetNextID(stem, id, from))
        found << id;
    QCOMPARE(found, ids);
}

void tst_Windows::operatePicture_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QSize>("picture");
    // The expected result is one of three: a small picture drawn at its own size and centred, a
    // large one shrunk in both directions, or no picture rect at all.
    QTest::addColumn<QString>("expect"); // "centred", "shrunk", "none"
    QTest::newRow("small picture keeps its size")
        << QByteArray("Copy the file.") << QSize(60, 40) << u"centred"_s;
    QTest::newRow("large picture is shrunk")
        << QByteArray("Copy the file.") << QSize(2000, 1500) << u"shrunk"_s;
    QTest::newRow("no picture") << QByteArray("Copy the file.") << QSize() << u"none"_s;
    // 4000 characters leave the picture no room, so even a small one gets no rect.
    QTest::newRow("text fills the area") << QByteArray(4000, 'x') << QSize(60, 40) << u"none"_s;
}

void tst_Windows::operatePicture()
{
    QFETCH(QByteArray, text);
    QFETCH(QSize, picture);
    QFETCH(QString, expect);
    TOperateWnd w;
    Show(w, QSize(560, 400));
    QImage image;
    if (picture.isValid()) {
        image = QImage(picture, QImage::Format_RGB32);
        image.fill(Qt::green);
    }
    w.AddSubject(9, 4, text, image);
    const QImage shot = w.grab().toImage();
    const QRect pic = w.PictureRect();
    if (expect == u"none") {
        QVERIFY(pic.isEmpty());
        return;
    }
    QVERIFY(w.TextRect().contains(pic));
    QCOMPARE(shot.pixelColor(pic.center()), QColor(Qt::green));
    if (expect == u"centred") {
        QCOMPARE(pic.size(), picture);
        // Centred means the gaps to frame edges 14 pixels inside the text rect differ by at most
        // one pixel, which allows for an odd leftover pixel.
        const int frameLeft = w.TextRect().left() + 14, frameRight = w.TextRect().right() - 14;
        QVERIFY(qAbs((pic.left() - frameLeft) - (frameRight - pic.right())) <= 1);
    } else {
        QVERIFY(pic.width() < picture.width());
        QVERIFY(pic.height() < picture.height());
    }
}

void tst_Windows::menuFromPaper()
{
    TVXMenu menu;
    menu.resize(120, 400);
    for (int kind : kDisplayOrder)
        menu.AddItem(GroupGUID(kind), QString(), -1, -1, kind == qkChoice);
    // TVXMenuQuestions is handed to the loaded paper so that its questions reach the menu. The
    // saved paper lives in its own scope, so only the stream carries the questions across.
    TVXMenuQuestions questions(menu);
    QByteArray stream;
    {
        TSubjects paper;
        for (int i = 0; i < 3; ++i)
            paper.AddQuestion(qkChoice, paper.NewGUID(qkChoice));
        paper.AddQuestion(qkFillIn, paper.NewGUID(qkFillIn));
        paper.Save(stream);
    }
    TSubjects loaded(&questions);
    loaded.Load(stream);
    QCOMPARE(menu.GetSubItemCount(GroupGUID(qkChoice)), 3);
    QCOMPARE(menu.GetSubItemCount(GroupGUID(qkFillIn)), 1);
    const TSubject *second = loaded.First(qkChoice)->Next;
    // The second choice question in the paper's list is captioned as number 2.
    QCOMPARE(menu.Caption(second->GUID), u"第2题"_s);
    // Clear removes the items from the groups but keeps the groups themselves and which one is
    // open.
    loaded.Clear();
    QCOMPARE(menu.GetSubItemCount(GroupGUID(qkChoice)), 0);
    QCOMPARE(menu.OpenGroupGUID(), GroupGUID(qkChoice)); // the groups stay
}

QTEST_MAIN(tst_Windows)
#include "tst_windows.moc"
