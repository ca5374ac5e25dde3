// The marking window offscreen: its captions, menus and accelerators, the student list's
// texts and colours, Enter/Esc/Alt+R wherever the focus is, F10 and Alt for the menus, the
// status tips, the question shown in the window of its kind with the pupil's reply and the
// reference answer, the question menu's tiles, the title tip's colours, the progress
// dialog and the restore's status line.
#include "Backends.h"
#include "Connection.h"
#include "Djfile.h"
#include "Examdb.h"
#include "Inspectordlg.h"
#include "Inspectorwindow.h"
#include "Installroot.h"
#include "Settings.h"
#include "Testsheets.h"

#include "Backupcj.h"
#include "Choicewnd.h"
#include "Fillinwnd.h"
#include "Operatewnd.h"
#include "Restorecj.h"
#include "Scores.h"
#include "Typedwnd.h"
#include "Vxmenu.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <functional>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

using TTestInspector = test::TRecordingInspector;

// Gathers the texts of the menu's entries, separators left out, in menu order. Each submenu's
// entries follow their own entry and get two leading spaces per level of nesting, so a two-level
// tree reads like an outline. The captions test compares that flat list.
QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        out << a->text();
        if (a->menu())
            out << menuTexts(a->menu()).replaceInStrings(QRegularExpression(u"^"_s), u"  "_s);
    }
    // An empty menu, or one holding only separators, gives an empty list.
    return out;
}

// The sheet of class 2, seat 1: one question of each kind, each with the pupil's reply.
struct TFullSheet {
    // Zero until fullSheet fills them. Once filled they are the ids the tests select, look up and
    // compare tiles by.
    qint32 choice = 0, fillIn = 0, typing = 0, operate = 0;
};

// Builds one question of each of the four kinds, each with a reply already in it. The ids go into
// `ids` for later lookups, and the result is the bytes that initTestCase stores for class 2, seat
// 1.
QByteArray fullSheet(TFullSheet &ids)
{
    TMarkSubjects paper;
    // The id is asked for by kind before the question is added under that same kind and id.
    ids.choice = paper.NewGUID(qkChoice);
    paper.AddQuestion(qkChoice, ids.choice);
    paper.SetChoice(ids.choice, 2, ToGbk(u"下列哪个是输入设备？"_s), ToGbk(u"键盘"_s), ToGbk(u"显示器"_s),
                    ToGbk(u"打印机"_s), ToGbk(u"音箱"_s), "A");
    // The reply "B" differs from the reference "A". The view test can then tell the pupil's field
    // ("[B]") apart from the reference answer's tip.
    static_cast<TChoice *>(paper.FindQuestion(ids.choice))->Reply = "B";
    ids.fillIn = test::AddFillIn(paper, 4);
    ids.typing = paper.NewGUID(qkTyping);
    paper.AddQuestion(qkTyping, ids.typing);
    paper.SetTyping(ids.typing, 10, "the quick brown fox jumps", 0, 120, 25, 0.5f);
    auto *t = static_cast<TTypped *>(paper.FindQuestion(ids.typing));
    // 20 right characters out of 24, in 75 seconds. The typing report expects "24个", "20个" and
    // "1分15秒" (75 = 60 + 15).
    t->RightChars = 20;
    t->TotalChars = 24;
    t->UsedSecs = 75;
    // A 16x8 picture written as BMP bytes. The operation window's picture must come back with this
    // size, so questionView expects "16x8".
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    ids.operate = paper.NewGUID(qkOperate);
    paper.AddQuestion(qkOperate, ids.operate);
    // The last text is the reference answer that questionView expects in the tooltip, after
    // "参考答案：".
    paper.SetOperate(ids.operate, 10, ToGbk(u"把a.txt改名为b.txt"_s), otManual, QByteArray(), QByteArray(), 0,
                     ToGbk(u"文件名为b.txt"_s), &bmp);
    // The header names seat 1 of 初一 2班, the same key the sheet is stored under in initTestCase.
    test::SetSheetHeader(paper, 1, u"初一"_s, u"2班"_s);
    return test::SheetImage(paper);
}

// The texts the shown question's window holds (after a paint, which lays out its fields):
// its number, its texts, and what its fields show of the pupil's reply.
QStringList shownTexts(TInspectorDlg &w)
{
    // Gathers the texts in the order the expected lists in questionView_data use them.
    QStringList out;
    TQNWnd *fields = nullptr;
    // The four question windows are found by object name. The first visible one, checked in this
    // order, decides what is read.
    auto *choice = w.findChild<TChoiceWnd *>(u"FChoiceWnd"_s);
    auto *fillin = w.findChild<TFillinWnd *>(u"FFillinWnd"_s);
    auto *operate = w.findChild<TOperateWnd *>(u"FOperateWnd"_s);
    auto *typed = w.findChild<TTypedWnd *>(u"FTypedWnd"_s);
    if (choice->isVisible()) {
        fields = choice;
        // grab() paints the window so its fields get their rectangles. The "(not drawn)" checks
        // below depend on this.
        choice->grab();
        out << QString::number(choice->Number()) << FromGbk(choice->Stem());
        for (int i = 0; i < 4; ++i)
            out << FromGbk(choice->Option(i));
    } else if (fillin->isVisible()) {
        fields = fillin;
        fillin->grab();
        out << QString::number(fillin->Number()) << FromGbk(fillin->Stem());
    } else if (operate->isVisible()) {
        fields = operate;
        operate->grab();
        out << QString::number(operate->Number()) << FromGbk(operate->Text())
            << u"%1x%2"_s.arg(operate->Picture().width()).arg(operate->Picture().height());
        // An empty picture rectangle adds an extra line, so a picture that was not laid out fails
        // the comparison.
        if (operate->PictureRect().isEmpty())
            out << u"(picture not drawn)"_s;
    } else if (typed->isVisible()) {
        // The typing window has no edit fields: `fields` stays null and only its report lines are
        // returned.
        typed->grab();
        out << typed->ReportLines();
    }
    // Each field's text is put in brackets. A field whose rectangle is empty also gets " (not
    // drawn)", so the expected "[B]" also asserts that it was drawn.
    if (fields)
        for (const auto &e : fields->Edits())
            out << u"[%1]"_s.arg(FromGbk(e->text)) + (e->rect.isEmpty() ? u" (not drawn)"_s : QString());
    return out;
}

// Whether `image` holds a pixel of `colour` (at most `tolerance` off in each channel) in `area`.
bool holdsColour(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 0)
{
    // QRect's bottom() and right() are inclusive, so every pixel of the area is checked. It
    // returns at the first match, and an empty area gives false. Example: with a tolerance of 24,
    // the pixel (10,140,120) matches (0,128,128), since each channel is at most 12 off.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

} // namespace

// All the tests share one database and store, prepared once in initTestCase. The window helpers
// open fresh windows on that data, so a test that changes a sheet must clear SheetChanged.
class TestInspectorDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void captions();
    void listColours();
    void keys_data();
    void keys();
    void menuKeys_data();
    void menuKeys();
    void statusTips();
    void questionView_data();
    void questionView();
    void menuTiles();
    void titleTip_data();
    void titleTip();
    void progressCancel();
    void restoreStatus_data();
    void restoreStatus(); // last: a restore gives the classes new numbers

private:
    // Opens a window whose questions are answered No by default, then refreshes it so the lists
    // and the first sheet are loaded.
    std::unique_ptr<TTestInspector> window();
    // The window on class 2, whose one student's sheet holds a question of each kind.
    std::unique_ptr<TTestInspector> fullWindow();
    // Lives for the whole run. The marking folders and the store root "store" both sit in it.
    QTemporaryDir m_dir;
    // The id of 一中 初一 1班, whose five students start at states 5, 7, 8, 9 and 1.
    int m_class = 0;
    // The question ids of class 2's only sheet, filled by fullSheet in initTestCase.
    TFullSheet m_full;
};

// Creates class 1 with five students in seat order, and class 2 with one student whose sheet holds
// every kind of question.
void TestInspectorDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    test::UseMarkingFolders(m_dir);
    QString error;
    auto conn = TDbConnection::Open(TDbSettings::Read(), &error);
    QVERIFY2(conn, qPrintable(error));
    TExamDb db(conn->Database());
    m_class = *db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    TDJFile store;
    QVERIFY(store.SetRoot(m_dir.filePath(u"store"_s)));
    // Indexed by seat - 1. The list tests expect the rows in this order with these states' texts.
    const int states[] = {5, 7, 8, 9, 1};
    for (int seat = 1; seat <= 5; ++seat) {
        TStudentRow r = testdb::StudentRow(m_class, seat, u"学生%1"_s.arg(seat), QString(), states[seat - 1]);
        QVERIFY(db.AddStudent(r));
        // Only seats 1 to 3 get a sheet. Seats 4 and 5 are stored without one, which gives the
        // rows where the marking buttons are off.
        if (seat <= 3)
            QVERIFY(store.Save({u"一中"_s, u"初一"_s, u"1班"_s, seat},
                               test::MarkingSheet(seat, u"初一"_s, u"1班"_s, true)));
    }
    // Class 2 is the second entry of the class box. fullWindow selects it by index 1.
    const int second = *db.AddClass(u"一中"_s, u"初一"_s, u"2班"_s);
    QVERIFY(db.AddStudent(testdb::StudentRow(second, 1, u"学生甲"_s, QString(), 5)));
    QVERIFY(store.Save({u"一中"_s, u"初一"_s, u"2班"_s, 1}, fullSheet(m_full)));
}

// Both automatic options are switched off before the class changes, so opening the sheet does not
// mark it. It returns null unless the sheet opened on 学生甲, so a caller's QVERIFY(w) fails early.
std::unique_ptr<TTestInspector> TestInspectorDlg::fullWindow()
{
    auto w = window();
    if (!w)
        return nullptr;
    // The order matters: AcAutoNext is disabled while AcAutoInspector is checked (see captions),
    // so the automatic marking is switched off first.
    w->findChild<QAction *>(u"AcAutoInspector"_s)->setChecked(false);
    w->findChild<QAction *>(u"AcAutoNext"_s)->setChecked(false);
    w->findChild<QComboBox *>(u"ClassComboBox"_s)->setCurrentIndex(1);
    if (!w->State().SheetOpen() || w->State().CurrentStudent()->name != u"学生甲"_s)
        return nullptr;
    return w;
}

std::unique_ptr<TTestInspector> TestInspectorDlg::window()
{
    auto w = test::OpenInspector<TTestInspector>(testsupport::TAnswer::No);
    if (!w)
        return nullptr;
    w->Refresh();
    return w;
}

// Checks the title, the whole menu tree, the button captions, the list headers and how the three
// options depend on one another.
void TestInspectorDlg::captions()
{
    auto w = window();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"琦渊中小学《信息技术》考试系统-阅卷程序2.3"_s);
    QStringList menus;
    // Each top-level title is followed by its entries; only submenus get the indent.
    for (QAction *a : w->menuBar()->actions())
        menus << a->text() << menuTexts(a->menu());
    const QStringList expected{u"阅卷(&R)"_s,
                               u"指定考生答卷位置(&F)..."_s,
                               u"自动阅卷"_s,
                               u"保存答卷(&S)"_s,
                               u"设置(&S)"_s,
                               u"  临时文件夹(&F)..."_s,
                               u"  跳过已经批阅的题目(&J)"_s,
                               u"  自动打开下一题(&N)"_s,
                               u"  打开下一题时自动阅卷(&A)"_s,
                               u"退出(&X)"_s,
                               u"成绩(&C)"_s,
                               u"导出成绩"_s,
                               u"查看成绩(&L)..."_s,
                               u"成绩统计(&T)..."_s,
                               u"备份学生成绩(&B)..."_s,
                               u"还原备份(&R)..."_s,
                               u"删除备份(&D)..."_s,
                               u"用户(&U)"_s,
                               u"新用户(&N)..."_s,
                               u"更改密码(&R)..."_s,
                               u"删除用户(&D)..."_s,
                               u"帮助(&H)"_s,
                               u"帮助(&H)..."_s,
                               u"关于(&A)..."_s};
    QCOMPARE(menus, expected);
    QCOMPARE(w->findChild<QPushButton *>(u"PointOkBtn"_s)->text(), u"正确(&R)"_s);
    QCOMPARE(w->findChild<QPushButton *>(u"PointErrorBtn"_s)->text(), u"错误(&E)"_s);
    QCOMPARE(w->findChild<QPushButton *>(u"StuDirBtn"_s)->text(), u"打开考生文件夹"_s);
    QStringList headers;
    for (int c = 0; c < 3; ++c)
        headers << w->findChild<QTreeWidget *>(u"StudentsList"_s)->headerItem()->text(c);
    QCOMPARE(headers, (QStringList{u"座号"_s, u"姓名"_s, u"状态"_s}));
    // The options: all checked; the automatic marking disables the other two.
    QVERIFY(w->findChild<QAction *>(u"AcAutoInspector"_s)->isChecked() &&
            w->findChild<QAction *>(u"AcAutoNext"_s)->isChecked() &&
            w->findChild<QAction *>(u"AcJumpIfInspectored"_s)->isChecked());
    // Unchecking the automatic marking enables AcAutoNext again. Saving stays disabled, since
    // nothing has been marked yet.
    QVERIFY(!w->findChild<QAction *>(u"AcAutoNext"_s)->isEnabled());
    w->findChild<QAction *>(u"AcAutoInspector"_s)->setChecked(false);
    QVERIFY(w->findChild<QAction *>(u"AcAutoNext"_s)->isEnabled());
    QVERIFY(!w->findChild<QAction *>(u"FAcSave"_s)->isEnabled());
}

// One row per seat. The text is checked in column 2 and the colour on column 1's foreground. Row 3
// is state 8 read from the database, which gives "部分批阅" rather than the "部份批阅" that saving gives.
void TestInspectorDlg::listColours()
{
    auto w = window();
    QVERIFY(w);
    QCOMPARE(w->findChild<QTreeWidget *>(u"StudentsList"_s)->topLevelItemCount(), 5);
    const QStringList texts{u"已完成考试"_s, u"已批阅"_s, u"部分批阅"_s, u"试卷不存在"_s, u"尚未完成考试"_s};
    const QColor colours[] = {QColor(0, 0, 0), QColor(0x00, 0x40, 0x80), QColor(0xC4, 0x40, 0x40),
                              QColor(0xFF, 0, 0), QColor(0x80, 0x80, 0x80)};
    for (int r = 0; r < 5; ++r) {
        QCOMPARE(w->findChild<QTreeWidget *>(u"StudentsList"_s)->topLevelItem(r)->text(2), texts[r]);
        QCOMPARE(w->findChild<QTreeWidget *>(u"StudentsList"_s)->topLevelItem(r)->foreground(1).color(),
                 colours[r]);
    }
}

// Enter and Alt+R mark the shown choice right; Esc marks it wrong, which gives 0. The key is sent
// wherever the focus is.
void TestInspectorDlg::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("score"); // of the choice afterwards
    QTest::newRow("Enter on the list") << u"list"_s << int(Qt::Key_Return) << 0 << 2;
    // The keypad Enter carries KeypadModifier, just as a real keypad press does.
    QTest::newRow("Enter in the score box")
        << u"score"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 2;
    QTest::newRow("Esc on the list") << u"list"_s << int(Qt::Key_Escape) << 0 << 0;
    QTest::newRow("Alt+R on the teacher box") << u"teacher"_s << int(Qt::Key_R) << int(Qt::AltModifier) << 2;
}

void TestInspectorDlg::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, score);
    auto w = window();
    QVERIFY(w);
    // With both options off, the first question stays unmarked until the key marks it.
    w->findChild<QAction *>(u"AcAutoInspector"_s)->setChecked(false);
    w->findChild<QAction *>(u"AcAutoNext"_s)->setChecked(false);
    QVERIFY(w->State().SheetOpen());
    QVERIFY(w->findChild<QPushButton *>(u"PointOkBtn"_s)->isEnabled());
    const qint32 choice = w->State().CurrentGUID;
    QCOMPARE(KindOfGUID(choice), int(qkChoice));
    // The key goes to the widget named by the row's focus column; a real focus change happens
    // first.
    QWidget *target =
        focus == u"list"_s    ? static_cast<QWidget *>(w->findChild<QTreeWidget *>(u"StudentsList"_s))
        : focus == u"score"_s ? static_cast<QWidget *>(w->findChild<QComboBox *>(u"GetPointComboBox"_s))
                              : static_cast<QWidget *>(w->findChild<QComboBox *>(u"TeacherComboBox"_s));
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const TSubject *q = w->State().Sheet().FindQuestion(choice);
    QCOMPARE(q->State, quint32(msByTeacher));
    QCOMPARE(w->State().ScoreText, QString::number(score));
    QVERIFY(w->State().SheetChanged);
    QCOMPARE(w->State().StudentIndex, 0); // the selection did not move

    // With the marking buttons off (a student without a sheet), Alt+R opens the menu.
    w->State().SheetChanged = false;
    // SheetChanged was cleared just above, so this move does not store the key's marking into the
    // shared sheet. Row 4 is seat 5, which has no sheet.
    QVERIFY(w->State().SelectStudent(4));
    QVERIFY(!w->findChild<QPushButton *>(u"PointOkBtn"_s)->isEnabled());
    w->findChild<QTreeWidget *>(u"StudentsList"_s)->setFocus();
    QTest::keyClick(w->findChild<QTreeWidget *>(u"StudentsList"_s), Qt::Key_R, Qt::AltModifier);
    // The menu may open after the key has been handled, so the check is retried. Either an open
    // popup or an active menu-bar entry counts.
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr || w->menuBar()->activeAction() != nullptr);
}

void TestInspectorDlg::menuKeys_data()
{
    // With sheetOpen false the window moves to row 4 (seat 5, no sheet) before the key is sent.
    QTest::addColumn<bool>("sheetOpen"); // with a question shown, or with the marking buttons off
    QTest::addColumn<QString>("keys");
    QTest::newRow("F10, a question shown") << true << u"F10"_s;
    QTest::newRow("Alt alone, a question shown") << true << u"Alt"_s;
    QTest::newRow("F10, no sheet") << false << u"F10"_s;
    QTest::newRow("Alt alone, no sheet") << false << u"Alt"_s;
}

void TestInspectorDlg::menuKeys()
{
    QFETCH(bool, sheetOpen);
    QFETCH(QString, keys);
    auto w = window();
    QVERIFY(w);
    if (!sheetOpen)
        QVERIFY(w->State().SelectStudent(4));
    QCOMPARE(w->findChild<QPushButton *>(u"PointOkBtn"_s)->isEnabled(), sheetOpen);
    // The question shown before the key; after it, the question must still be unmarked.
    const qint32 shown = w->State().CurrentGUID;
    w->findChild<QTreeWidget *>(u"StudentsList"_s)->setFocus();
    if (keys == u"F10"_s) {
        QTest::keyClick(w->findChild<QTreeWidget *>(u"StudentsList"_s), Qt::Key_F10);
    } else {
        // A press carrying AltModifier and then a release without it, with nothing in between: a
        // bare Alt tap.
        QTest::keyPress(w->findChild<QTreeWidget *>(u"StudentsList"_s), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(w->findChild<QTreeWidget *>(u"StudentsList"_s), Qt::Key_Alt, Qt::NoModifier);
    }
    // The first menu, "阅卷(&R)", is active; nothing was marked.
    QTRY_COMPARE(w->menuBar()->activeAction() ? w->menuBar()->activeAction()->text() : QString(),
                 u"阅卷(&R)"_s);
    if (sheetOpen)
        QCOMPARE(w->State().Sheet().FindQuestion(shown)->State, quint32(msUnmarked));
    // Closes a menu left open, so that it does not stay over later tests.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// Walks every menu recursively. A menu without its own status tip adds its title, and an entry
// without one adds its text; the list must end up empty.
void TestInspectorDlg::statusTips()
{
    auto w = window();
    QVERIFY(w);
    // Every menu and menu entry has a hint; the status bar shows it when the mouse is on it.
    QStringList bare;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        if (menu->menuAction()->statusTip().isEmpty())
            bare << menu->title();
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu())
                walk(a->menu());
            else if (a->statusTip().isEmpty())
                bare << a->text();
        }
    };
    for (QAction *a : w->menuBar()->actions())
        walk(a->menu());
    QCOMPARE(bare, QStringList());
    for (QAction *a : {w->findChild<QAction *>(u"AcAutoInspectorAll"_s),
                       w->findChild<QAction *>(u"FAcSave"_s), w->findChild<QAction *>(u"AcAutoNext"_s)}) {
        // showStatusText puts the action's tip in the status bar of the given widget, which is
        // then compared with the tip.
        a->showStatusText(w.get());
        QCOMPARE(w->statusBar()->currentMessage(), a->statusTip());
    }
    // The controls beside the question tell what they do and which key does it.
    for (QWidget *c : std::initializer_list<QWidget *>{
             w->findChild<QPushButton *>(u"PointOkBtn"_s), w->findChild<QPushButton *>(u"PointErrorBtn"_s),
             w->findChild<QPushButton *>(u"StuDirBtn"_s), w->findChild<QComboBox *>(u"GetPointComboBox"_s),
             w->findChild<QTreeWidget *>(u"StudentsList"_s), w->findChild<QPushButton *>(u"FAcNextStu"_s),
             w->findChild<QComboBox *>(u"SchoolComboBox"_s), w->findChild<QComboBox *>(u"TeacherComboBox"_s),
             w->findChild<TVXMenu *>(u"QNMenu"_s)})
        QVERIFY2(!c->statusTip().isEmpty(), qPrintable(c->objectName()));
    // The marking buttons' and the first menu's tips must name the keys tested in keys and
    // menuKeys.
    QVERIFY(w->findChild<QPushButton *>(u"PointOkBtn"_s)->statusTip().contains(u"Alt+R"_s));
    QVERIFY(w->findChild<QPushButton *>(u"PointErrorBtn"_s)->statusTip().contains(u"Esc"_s));
    QVERIFY(w->menuBar()->actions().first()->statusTip().contains(u"F10"_s));
}

void TestInspectorDlg::questionView_data()
{
    // Each row picks the question of that kind on class 2's sheet; the texts are in the order
    // shownTexts produces them.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("hint"); // over the reply's field (the text area of an operation)
    QTest::newRow("choice") << int(qkChoice) << QStringList{u"1"_s,      u"下列哪个是输入设备？"_s,
                                                            u"键盘"_s,   u"显示器"_s,
                                                            u"打印机"_s, u"音箱"_s,
                                                            u"[B]"_s}
                            << u"参考答案： A "_s;
    QTest::newRow("fill-in") << int(qkFillIn) << QStringList{u"1"_s, u"x #1.4#"_s, u"[word]"_s}
                             << u"参考答案：Word"_s;
    // Typing has no reference tip, so the test ends before the mouse part.
    QTest::newRow("typing") << int(qkTyping)
                            << QStringList{u"1.学生打字测试完成报告:"_s,   u"    总  字  符  数: 24个"_s,
                                           u"    正 确 字 符 数: 20个"_s,  u"    所  用  时  间: 1分15秒"_s,
                                           u"    机  器  评  分: SCORE"_s, u"注:1个汉字 = 2个字符"_s}
                            << QString();
    QTest::newRow("operation") << int(qkOperate) << QStringList{u"1"_s, u"把a.txt改名为b.txt"_s, u"16x8"_s}
                               << u"参考答案：文件名为b.txt"_s;
}

// Selects the question, checks that only its kind's window is visible, compares the shown texts,
// and then hovers over the reply field until the reference tooltip appears.
void TestInspectorDlg::questionView()
{
    QFETCH(int, kind);
    QFETCH(QStringList, texts);
    QFETCH(QString, hint);
    auto w = fullWindow();
    QVERIFY(w);
    // Maps the row's kind to the id that fullSheet recorded for it.
    const qint32 guid = kind == qkChoice   ? m_full.choice
                        : kind == qkFillIn ? m_full.fillIn
                        : kind == qkTyping ? m_full.typing
                                           : m_full.operate;
    w->SelectQuestion(guid);
    QCOMPARE(w->State().CurrentGUID, guid);
    // Only the window of the question's kind is shown.
    const QList<QWidget *> windows{
        w->findChild<TChoiceWnd *>(u"FChoiceWnd"_s), w->findChild<TFillinWnd *>(u"FFillinWnd"_s),
        w->findChild<TTypedWnd *>(u"FTypedWnd"_s), w->findChild<TOperateWnd *>(u"FOperateWnd"_s)};
    const QWidget *expected = kind == qkChoice   ? windows[0]
                              : kind == qkFillIn ? windows[1]
                              : kind == qkTyping ? windows[2]
                                                 : windows[3];
    for (QWidget *page : windows)
        QCOMPARE(page->isVisible(), page == expected);
    const TSubject *q = w->State().Sheet().FindQuestion(guid);
    // The typing report shows the question's stored score, so the placeholder "SCORE" is replaced
    // with it before the comparison.
    texts.replaceInStrings(u"SCORE"_s, QString::number(q->Score));
    QCOMPARE(shownTexts(*w), texts);
    if (hint.isEmpty())
        return;
    // The reference answer under the mouse.
    QRect area;
    // For an operation the tooltip sits over the text area; for the others it sits over the first
    // edit field.
    if (kind == qkOperate)
        area = w->findChild<TOperateWnd *>(u"FOperateWnd"_s)->TextRect();
    else
        area = qobject_cast<TQNWnd *>(const_cast<QWidget *>(expected))->Edits().front()->rect;
    // The rectangle exists only because shownTexts painted the window just before; an empty one
    // would put the mouse nowhere.
    QVERIFY(!area.isEmpty());
    QTest::mouseMove(const_cast<QWidget *>(expected), area.center());
    QTRY_COMPARE(QToolTip::text(), hint);
    // Hides the tip so it does not carry over into the next row's QTRY_COMPARE.
    QToolTip::hideText();
}

// Checks which picture each question's tile uses, that group buttons have none, how the selected
// tile is drawn, and the switch to the marked picture after a mark.
void TestInspectorDlg::menuTiles()
{
    auto w = fullWindow();
    QVERIFY(w);
    TVXMenu *menu = w->findChild<TVXMenu *>(u"QNMenu"_s);
    // Four kinds, each with an unmarked and a marked picture: KindImage(kind, marked) picks one.
    QCOMPARE(menu->Image().size(), 8); // each kind unmarked and marked
    const std::pair<qint32, int> questions[] = {{m_full.choice, qkChoice},
                                                {m_full.fillIn, qkFillIn},
                                                {m_full.typing, qkTyping},
                                                {m_full.operate, qkOperate}};
    for (const auto &[guid, kind] : questions) {
        // Unmarked, but for the typing test, which the pupil's client has already scored.
        const int image = KindImage(kind, kind == qkTyping);
        // Only the typing question starts in a marked state; the others start unmarked.
        QCOMPARE(w->State().Sheet().FindQuestion(guid)->State != msUnmarked, kind == qkTyping);
        QCOMPARE(menu->ImageIndex(guid), image);
        QVERIFY(!menu->Image().at(image).isNull());
    }
    for (int kind : kDisplayOrder)
        QCOMPARE(menu->ImageIndex(GroupGUID(kind)), -1); // the group buttons have no picture
    // The selected question's tile carries its picture and the highlight behind it; a tile
    // not selected has no highlight. Two choice questions would be needed for a second tile
    // of the open group: the fill-in's group is opened to compare instead.
    const QColor selectedFill(208, 225, 253);
    QCOMPARE(menu->GetSelGUID(), m_full.choice);
    // A fresh grab after each change, since the pixels are read from the image, not from the
    // widget.
    QImage image = menu->grab().toImage();
    QRect tile = menu->ItemRect(m_full.choice);
    QVERIFY(!tile.isEmpty());
    // A tolerance of 0: only exact pixel values inside the tile's rectangle count.
    QVERIFY(holdsColour(image, tile, QColor(70, 120, 200)));
    QVERIFY(holdsColour(image, tile, selectedFill));
    // Opens the fill-in's group so that its tile is laid out and has a rectangle to test.
    menu->ExpandSubItem(GroupGUID(qkFillIn));
    image = menu->grab().toImage();
    tile = menu->ItemRect(m_full.fillIn);
    QVERIFY(!tile.isEmpty());
    QVERIFY(holdsColour(image, tile, QColor(60, 160, 90)));
    QVERIFY(!holdsColour(image, tile, selectedFill));

    // A question marked by the teacher takes the marked picture.
    w->SelectQuestion(m_full.choice);
    // Clicking "正确" marks the choice by the teacher. Its tile changes and the fill-in's does not.
    w->findChild<QPushButton *>(u"PointOkBtn"_s)->click();
    QCOMPARE(menu->ImageIndex(m_full.choice), KindImage(qkChoice, true));
    QCOMPARE(menu->ImageIndex(m_full.fillIn), KindImage(qkFillIn, false));
    w->State().SheetChanged = false; // the fixture's sheet stays unmarked
}

void TestInspectorDlg::titleTip_data()
{
    // Only "failed" goes through PendingTip; the other states are set on the operation question
    // itself.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("not marked") << u"unmarked"_s << u"尚未批阅"_s << QColor(0, 0, 128);
    // The teacher and the machine share one colour; only the tip text differs.
    QTest::newRow("by the teacher") << u"teacher"_s << u"教师批阅"_s << QColor(0, 128, 128);
    QTest::newRow("by the machine") << u"machine"_s << u"机器批阅"_s << QColor(0, 128, 128);
    QTest::newRow("machine marking failed") << u"failed"_s << u"机器阅卷失败"_s << QColor(0x80, 0x00, 0x40);
}

void TestInspectorDlg::titleTip()
{
    QFETCH(QString, state);
    QFETCH(QString, tip);
    QFETCH(QColor, colour);
    auto w = fullWindow();
    QVERIFY(w);
    // The state is changed before SelectQuestion so that the window reads it when showing the
    // question.
    TSubject *q = w->State().Sheet().FindQuestion(m_full.operate);
    if (state == u"teacher"_s)
        q->State = msByTeacher;
    else if (state == u"machine"_s)
        q->State = msByMachine;
    else if (state == u"failed"_s)
        w->State().PendingTip = tip;
    w->SelectQuestion(m_full.operate);
    auto *operate = w->findChild<TOperateWnd *>(u"FOperateWnd"_s);
    QCOMPARE(operate->TitleTip(), tip);
    QCOMPARE(operate->TitleTipColor(), colour);
    // Drawn in that colour at the right of the title area, the caption at its left in black.
    const QImage image = operate->grab().toImage();
    // The title area spans the whole width from the top, for the height the window reports.
    const QRect title(0, 0, image.width(), operate->TitleAreaHeight());
    // Keeps the right half: for a width of 400 that is x from 200 to 399.
    const QRect right = title.adjusted(title.width() / 2, 0, 0, 0);
    // A tolerance of 24 in each channel lets near shades of the drawn text count as the colour.
    QVERIFY(holdsColour(image, right, colour, 24));
    // The left half must not hold the colour at all, since the caption there is black.
    QVERIFY(!holdsColour(image, title.adjusted(0, 0, -title.width() / 2, 0), colour, 24));
    // The question's state was changed in memory; clearing the flag keeps it from being written to
    // the shared sheet.
    w->State().SheetChanged = false;
}

// Checks the progress dialog's texts, that its cancel button takes no focus, that it shows without
// activating, and that a click emits Cancelled and hides the dialog.
void TestInspectorDlg::progressCancel()
{
    TInspectorProcessDlg dlg;
    QCOMPARE(dlg.windowTitle(), u"正在自动阅卷..."_s);
    QCOMPARE(dlg.findChild<QPushButton *>(u"CancelBtn"_s)->text(), u"取消(&C)"_s);
    QCOMPARE(dlg.findChild<QPushButton *>(u"CancelBtn"_s)->focusPolicy(), Qt::NoFocus);
    QVERIFY(dlg.testAttribute(Qt::WA_ShowWithoutActivating));
    dlg.show();
    bool cancelled = false;
    // The lambda sets a local flag, so the click's signal is seen right after the click.
    connect(&dlg, &TInspectorProcessDlg::Cancelled, this, [&] { cancelled = true; });
    dlg.findChild<QPushButton *>(u"CancelBtn"_s)->click();
    QVERIFY(cancelled);
    QVERIFY(!dlg.isVisible());
}

void TestInspectorDlg::restoreStatus_data()
{
    // When true, a trigger makes every insert into Students abort while the restore runs.
    QTest::addColumn<bool>("refused"); // the database refuses the restored students
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("restore refused") << true << u"还原备份失败，学生成绩没有改变。"_s
                                     << QStringList{u"还原备份失败！"_s};
    // TIME is replaced with the text of the backup set selected in the list.
    QTest::newRow("restored") << false << u"学生成绩已还原到:TIME"_s << QStringList();
}

// Opens its own connection from the settings, takes a backup, and optionally blocks inserts. It
// then restores the selected set and checks the status line, the messages and the number of rows.
void TestInspectorDlg::restoreStatus()
{
    QFETCH(bool, refused);
    QFETCH(QString, status);
    QFETCH(QStringList, messages);
    auto conn = TDbConnection::Open(TDbSettings::Read());
    QVERIFY(conn);
    TExamDb db(conn->Database());
    TCollectingPrompter sink;
    QTest::qWait(1100); // a backup set is named by the second it was taken in
    QVERIFY(BackupScores(db, &sink));
    QSqlQuery sql(conn->Database());
    if (refused)
        QVERIFY(sql.exec(
            u"CREATE TRIGGER refuse BEFORE INSERT ON Students BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    // The number of rows before the restore. Whether the restore succeeds or is refused, the count
    // must be the same afterwards.
    const int before = int((*db.AllStudents()).size());
    TRestoreCJDlg dlg(db, TRestoreCJDlg::Restore, nullptr, &sink);
    dlg.show();
    QVERIFY(dlg.findChild<QListWidget *>(u"TimeList"_s)->count() > 0);
    // The current item's text is the set's name, which the successful status line repeats.
    const QString time = dlg.findChild<QListWidget *>(u"TimeList"_s)->currentItem()->text();
    dlg.Act(); // backs the scores up first (its dialog closes by itself), then restores
    // The trigger is dropped before the checks, so a failing comparison does not leave inserts
    // blocked.
    if (refused)
        QVERIFY(sql.exec(u"DROP TRIGGER refuse"_s));
    QCOMPARE(dlg.findChild<QStatusBar *>(u"StatusBar"_s)->currentMessage(),
             QString(status).replace(u"TIME"_s, time));
    QCOMPARE(sink.texts(), messages);
    QCOMPARE(int((*db.AllStudents()).size()), before); // rolled back, or the same rows again
}

// A full application object, since these tests create widgets, paint them and open menus and
// tooltips.
QTEST_MAIN(TestInspectorDlg)
#include "tst_inspectordlg.moc"
