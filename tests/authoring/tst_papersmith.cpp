// The authoring windows offscreen: caption, menus, accelerators, hints, the fill-in editor's
// keys and clipboard, the blank dialog (centred on the window), the typing test's character
// limit against its text, and the typing boxes showing their whole value.
#include "Fillintextedit.h"
#include "Gbk.h"
#include "Modal.h"
#include "Proposition.h"
#include "Scriptedui.h"
#include "Vxmenu.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

using namespace exam;
using testsupport::OnNextModal;
using namespace Qt::StringLiterals;

namespace
{

// The window's widget or action of that object name; the test ends when there is none.
template <class T> T *Child(QObject *window, const QString &name)
{
    // findChild searches nested children as well, so deeply placed widgets are found. qFatal ends
    // the whole test process, not just the current slot, so no later slot runs after a missing
    // name.
    T *found = window->findChild<T *>(name);
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

// Adds a question of the kind as "增加" does; its id.
qint32 addQuestion(TPropositionDlg &w, int kind)
{
    // The kind has to be set before AddQuestion(false). The id is then read back from the question
    // menu's selection, so this relies on the new question being the selected item there.
    w.Authoring().SetCurrentKind(kind);
    w.AddQuestion(false);
    return Child<TVXMenu>(&w, u"QuestionMenu"_s)->GetSelGUID();
}

// Selects the question in the question menu (its group opened).
void selectQuestion(TPropositionDlg &w, qint32 guid)
{
    auto *menu = Child<TVXMenu>(&w, u"QuestionMenu"_s);
    // Both calls locate the group from the id alone: KindOfGUID gives the question's kind and
    // GroupGUID that kind's group row. The same group is expanded first and then used as the
    // parent for the selection.
    menu->ExpandSubItem(GroupGUID(KindOfGUID(guid)));
    menu->SetSelItem(GroupGUID(KindOfGUID(guid)), guid);
}

// Separators become "-" so that one QStringList comparison also checks where each separator sits
// in a menu.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        out << (a->isSeparator() ? u"-"_s : a->text());
    return out;
}

} // namespace

// A single QApplication serves every slot (QTEST_MAIN), and the temporary folder and scripted
// prompter below are shared by all of them. Slots that need an open paper build a fresh window
// through openWindow.
class tst_Papersmith : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void captionAndMenus();
    void hints_data();
    void hints();
    void fillInKeysAndClipboard();
    void blankClickOpensDialog();
    void blankDialogCentred();
    void typingLimit_data();
    void typingLimit();
    void typingBoxesShowWholeValue();
    void questionRoundTrip();
    void actionsFollowChanges();
    void argumentOpensOnceShown();

private:
    // A window with a paper open and a fill-in question being edited.
    std::unique_ptr<TPropositionDlg> openWindow();
    // initTestCase points EXAM_ROOT at this folder. Each openWindow call and
    // argumentOpensOnceShown create their paper sets inside it.
    QTemporaryDir dir;
    // Questions the windows ask go to this object instead of a modal box. Its answers and its
    // record of shown messages are reset before each step that relies on them.
    TScriptedUi ui{testsupport::TAnswer::Yes};
};

void tst_Papersmith::initTestCase()
{
    // initTestCase runs before every other slot, so each window built later is created with
    // EXAM_ROOT already set to the temporary folder.
    qputenv("EXAM_ROOT", dir.path().toUtf8());
}

std::unique_ptr<TPropositionDlg> tst_Papersmith::openWindow()
{
    auto w = std::make_unique<TPropositionDlg>();
    // This has to be set before CreateFile, NewGrade and NewPaper, because their prompts must be
    // answered by the script rather than block on a dialog.
    w->SetPrompter(&ui);
    TAuthoring &a = w->Authoring();
    a.SetStudentDir(dir.filePath(u"folder"_s));
    ui.clear();
    // Whatever prompts CreateFile and NewGrade raise take these answers in turn: true first, then
    // false. NewPaper gets a fresh list holding only false.
    ui.answers = {true, false};
    // The milliseconds since the epoch make each call's set a new file in the shared folder. Two
    // calls in the same millisecond would reuse the name.
    const QString set = dir.filePath(u"w%1.TX"_s.arg(QDateTime::currentMSecsSinceEpoch()));
    a.CreateFile(set);
    a.NewGrade(u"初一"_s);
    ui.answers = {false};
    a.NewPaper(u"初一"_s, u"新建试卷"_s, {});
    // OpenPaper acts on the list's current item, so the list is refreshed and its first row made
    // current first.
    a.Muster().RefreshList();
    auto *list = Child<QTreeWidget>(w.get(), u"MusterList"_s);
    list->setCurrentItem(list->topLevelItem(0));
    // The window is shown before the paper opens, so later isVisible checks, such as the one on
    // the points box, are meaningful.
    w->show();
    w->OpenPaper();
    // A paper that did not open gives null after logging the prompts that were shown; every caller
    // checks it with QVERIFY(w).
    if (!a.PaperCurrent()) {
        qWarning() << "not opened:" << ui.shown;
        return nullptr;
    }
    // Every window from here starts out editing a new fill-in question, which leaves the paper
    // changed. actionsFollowChanges relies on that state.
    addQuestion(*w, qkFillIn);
    return w;
}

void tst_Papersmith::captionAndMenus()
{
    // The window is never shown. The title, default size, menus and toolbars are checked exactly
    // as the constructor leaves them.
    TPropositionDlg w;
    QCOMPARE(w.windowTitle(), u"琦渊中小学《信息技术》考试系统-命题程序2.3"_s);
    QCOMPARE(w.size(), QSize(615, 455));
    QStringList bar;
    for (QAction *a : w.menuBar()->actions())
        bar << a->text();
    QCOMPARE(bar, (QStringList{u"文件(&F)"_s, u"编辑(&E)"_s, u"设置(&S)"_s, u"用户(&U)"_s, u"帮助(&H)"_s}));
    // The bar order was just checked, so indices 0 to 4 are 文件, 编辑, 设置, 用户 and 帮助.
    const QList<QAction *> menus = w.menuBar()->actions();
    QCOMPARE(
        texts(menus[0]->menu()->actions()),
        (QStringList{u"新建试卷集(&N)"_s, u"打开试卷集(&O)"_s, u"保存试卷集(&S)"_s, u"-"_s, u"新建年级(&G)"_s,
                     u"-"_s, u"新建试卷(&P)"_s, u"打开试卷(&M)"_s, u"-"_s, u"导入试卷(&I)"_s, u"-"_s,
                     u"删除年级(&Z)"_s, u"删除试卷(&D)"_s, u"-"_s, u"切换视图(X)"_s, u"-"_s, u"退出(&E)"_s}));
    QCOMPARE(texts(menus[1]->menu()->actions()), (QStringList{u"增加"_s, u"插入"_s, u"修改"_s, u"删除"_s}));
    QCOMPARE(texts(menus[2]->menu()->actions()), QStringList{u"临时文件夹"_s});
    QCOMPARE(texts(menus[3]->menu()->actions()),
             (QStringList{u"新用户(&N)..."_s, u"更改密码(&R)..."_s, u"删除用户(&D)..."_s}));
    QCOMPARE(texts(menus[4]->menu()->actions()), (QStringList{u"帮助(&H)..."_s, u"关于(&A)..."_s}));
    // The context menu repeats the file entries but moves 导入试卷 to the end and leaves out 切换视图 and
    // 退出.
    QCOMPARE(texts(Child<QMenu>(&w, u"Popup"_s)->actions()),
             (QStringList{u"新建试卷集(&N)"_s, u"打开试卷集(&O)"_s, u"保存试卷集(&S)"_s, u"-"_s,
                          u"新建年级(&G)"_s, u"-"_s, u"新建试卷(&P)"_s, u"打开试卷(&M)"_s, u"-"_s,
                          u"删除年级(&Z)"_s, u"删除试卷(&D)"_s, u"-"_s, u"导入试卷(&I)"_s}));
    QStringList bars;
    // findChildren returns children in creation order, so this comparison also fixes the order in
    // which the toolbars are built.
    for (QToolBar *t : w.findChildren<QToolBar *>())
        bars << t->windowTitle();
    QCOMPARE(bars, (QStringList{u"文件"_s, u"试卷内容"_s, u"教师称呼"_s}));
    QCOMPARE(Child<QComboBox>(&w, u"TeacherBox"_s)->currentText(), u"老师"_s);
    QCOMPARE(Child<QLabel>(&w, u"ViewCaption"_s)->text(), u"试卷集"_s);
    // Nothing open: only the file actions.
    QVERIFY(Child<QAction>(&w, u"AcNewFile"_s)->isEnabled());
    // With no set open, only creating or opening a set makes sense, so save, new grade and view
    // switching are all off.
    QVERIFY(!Child<QAction>(&w, u"AcSave"_s)->isEnabled());
    QVERIFY(!Child<QAction>(&w, u"AcNewGrade"_s)->isEnabled());
    QVERIFY(!Child<QAction>(&w, u"AcSwitch"_s)->isEnabled());
}

void tst_Papersmith::hints_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("status");
    QTest::newRow("new set") << u"新建试卷集(&N)"_s << u"新建试卷集"_s << u"新建试卷集文件"_s;
    QTest::newRow("save") << u"保存试卷集(&S)"_s << u"保存试卷集"_s << u"保存试卷集到文件"_s;
    QTest::newRow("new grade") << u"新建年级(&G)"_s << u"新建年级"_s << u"新建试卷集文件中的年级"_s;
    QTest::newRow("new paper") << u"新建试卷(&P)"_s << u"新建试卷"_s << u"新建一份试卷"_s;
    QTest::newRow("student folder") << u"临时文件夹"_s << u"临时文件夹"_s
                                    << u"打开试卷时需要使用的临时文件夹"_s;
    QTest::newRow("add") << u"增加"_s << u"增加试题"_s << u"增加试题"_s;
    QTest::newRow("delete question") << u"删除"_s << u"删除试题"_s << u"删除试题"_s;
    QTest::newRow("switch") << u"切换视图(X)"_s << u"显示试卷"_s << u"显示试卷"_s;
}

void tst_Papersmith::hints()
{
    QFETCH(QString, action);
    TPropositionDlg w;
    QAction *found = nullptr;
    // The match is by visible text across every action in the window. If two actions shared a
    // text, the last one found would be the one tested.
    for (QAction *a : w.findChildren<QAction *>())
        if (a->text() == action)
            found = a;
    QVERIFY(found);
    // QTEST compares against the row's "tip" column by name; the status tip is checked the same
    // way.
    QTEST(found->toolTip(), "tip");
    QTEST(found->statusTip(), "status");
}

void tst_Papersmith::fillInKeysAndClipboard()
{
    auto w = openWindow();
    QVERIFY(w);
    auto *ed = Child<TFillInTextEdit>(w.get(), u"FillInText"_s);
    QVERIFY(ed->isEnabled());
    ed->setFocus();
    QTest::keyClicks(ed, u"ab"_s);
    // GetText returns the stored bytes, not a QString, so the expected values are QByteArray
    // literals.
    QCOMPARE(ed->GetText(), QByteArray("ab"));
    // Ctrl+V pastes plain text at the caret; Delete and other Ctrl keys never edit.
    QGuiApplication::clipboard()->setText(u"XY"_s);
    // Left puts the caret between "a" and "b", so the paste turns "ab" into "aXYb".
    QTest::keyClick(ed, Qt::Key_Left);
    QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(ed->GetText(), QByteArray("aXYb"));
    QTest::keyClick(ed, Qt::Key_Delete);
    QTest::keyClick(ed, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(ed->GetText(), QByteArray("aXYb"));
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(ed, Qt::Key_Backspace);
    QCOMPARE(ed->GetText(), QByteArray("ab"));
    // The paste button takes plain text...
    auto *paste = Child<QPushButton>(w.get(), u"PasteButton"_s);
    QGuiApplication::clipboard()->setText(u"XYZ"_s);
    QVERIFY(paste->isEnabled());
    QTest::mouseClick(paste, Qt::LeftButton);
    // The caret is still after "a", so "XYZ" goes in there: "ab" becomes "aXYZb".
    QCOMPARE(ed->GetText(), QByteArray("aXYZb"));
    // ... and "QN_FILLIN", cut at its zero byte, its blank renumbered.
    auto *mime = new QMimeData;
    // The explicit length 11 keeps the zero byte and "rest" in the data. Built from the literal
    // alone, the array would stop at the zero.
    mime->setData(FillInMimeType(), QByteArray("#1.4#q\0rest", 11));
    // The clipboard takes ownership of the QMimeData, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(mime);
    QTest::mouseClick(paste, Qt::LeftButton);
    const QList<TBlank> blanks = FindBlanks(ed->GetText());
    QCOMPARE(blanks.size(), 1);
    // The pasted bytes land before the trailing "b", so ".4#qb" shows they stop at the zero byte.
    // Finding exactly one blank means the pasted blank did not duplicate another.
    QVERIFY(ed->GetText().contains(".4#qb") && !ed->GetText().contains("rest"));
    // Copy, enabled once a drag over the first two cells selects them, puts the selected
    // bytes plus a zero under "QN_FILLIN".
    auto *copy = Child<QPushButton>(w.get(), u"CopyButton"_s);
    QVERIFY(!copy->isEnabled());
    const QRect area = ed->TextArea();
    // The y coordinate lies in the first text row. Each x is 10 pixels into a column, so cell(0)
    // and cell(2) fall in columns 0 and 2, and the drag selects "a" and "X".
    const int y = area.top() + 4 + ed->CellSize().height() / 2;
    const auto cell = [&](int col) { return QPoint(area.left() + 10 + col * ed->CellSize().width(), y); };
    QTest::mousePress(ed, Qt::LeftButton, {}, cell(0));
    QTest::mouseMove(ed, cell(2));
    QTest::mouseRelease(ed, Qt::LeftButton, {}, cell(2));
    QVERIFY(copy->isEnabled());
    QTest::mouseClick(copy, Qt::LeftButton);
    // The length 3 makes the expected value include the trailing zero byte.
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(FillInMimeType()), QByteArray("aX\0", 3));
    // The typing, pasting and cutting done above have marked the paper as changed.
    QVERIFY(w->Authoring().IsPaperDirty());
}

void tst_Papersmith::blankClickOpensDialog()
{
    auto w = openWindow();
    QVERIFY(w);
    auto *ed = Child<TFillInTextEdit>(w.get(), u"FillInText"_s);
    // The blank added here is the one the test later addresses as id 1, through both SpaceRect(1)
    // and GetResultByID(1).
    ed->AddSpace(10, "ans");
    const QRect box = ed->SpaceRect(1);
    QVERIFY(!box.isEmpty());
    // The handler is registered before the click that opens the dialog and runs while the dialog
    // is up. Seen() afterwards tells whether it ran at all.
    const auto seen = OnNextModal<TFillInSpaceDlg>([&](TFillInSpaceDlg *dlg) {
        QCOMPARE(dlg->windowTitle(), u"插入空格"_s);
        // Clicking an existing blank opens the dialog to edit it. The width box is locked, machine
        // marking is checked and the stored answer is filled in.
        QVERIFY(!Child<QComboBox>(dlg, u"WidthBox"_s)->isEnabled());
        QVERIFY(Child<QRadioButton>(dlg, u"MachineMarking"_s)->isChecked());
        auto *answer = Child<QLineEdit>(dlg, u"AnswerEdit"_s);
        QCOMPARE(answer->text(), u"ans"_s);
        answer->setText(u"新"_s);
        dlg->accept();
    });
    QTest::mouseClick(ed, Qt::LeftButton, {}, box.center());
    QVERIFY(seen.Seen());
    // The answer is stored as GBK bytes, so the expected value is converted with ToGbk.
    QCOMPARE(ed->GetResultByID(1), ToGbk(u"新"_s));
}

void tst_Papersmith::blankDialogCentred()
{
    auto w = openWindow();
    QVERIFY(w);
    // Moving the window away from where it first appeared makes the centring check depend on the
    // window's actual position.
    w->move(140, 90);
    QPoint centre, ownCentre;
    const auto seen = OnNextModal<TFillInSpaceDlg>([&](TFillInSpaceDlg *dlg) {
        // Both centres are read inside the handler, while the dialog is still open and placed.
        centre = dlg->frameGeometry().center();
        ownCentre = w->frameGeometry().center();
        dlg->reject();
    });
    QTest::mouseClick(Child<QPushButton>(w.get(), u"SpaceButton"_s), Qt::LeftButton); // "插入空格"
    QVERIFY(seen.Seen());
    // The Manhattan length is |dx|+|dy|, so the two centres may differ by at most 4 pixels in
    // total.
    QVERIFY2((centre - ownCentre).manhattanLength() <= 4,
             qPrintable(u"dialog centre %1,%2, window centre %3,%4"_s.arg(centre.x())
                            .arg(centre.y())
                            .arg(ownCentre.x())
                            .arg(ownCentre.y())));
}

void tst_Papersmith::typingLimit_data()
{
    QTest::addColumn<bool>("byTime");
    QTest::addColumn<QString>("text");  // typed into "母本编辑区"
    QTest::addColumn<QString>("limit"); // then typed into the mode's character box; empty: left
    QTest::addColumn<int>("stored");    // LimitChars of the question afterwards
    QTest::addColumn<QString>("message");
    // "the quick brown fox" is 3+1+5+1+5+1+3 = 19 characters, so the box follows the text to 19.
    QTest::newRow("follows the text") << false << u"the quick brown fox"_s << QString() << 19 << QString();
    // Each Chinese character counts two: 打字abc gives 2×2 + 3 = 7.
    QTest::newRow("follows Chinese text") << false << u"打字abc"_s << QString() << 7 << QString();
    QTest::newRow("set below the text") << false << u"the quick brown fox"_s << u"5"_s << 5 << QString();
    // A limit above the text's length is cut back to 19, and the message says so once.
    QTest::newRow("set above the text")
        << false << u"the quick brown fox"_s << u"200"_s << 19
        << u"打字测试的字符数(200个字符)超过了母本的长度(19个字符)，学生无法完成，已改为19个字符。"_s;
    QTest::newRow("by time, above the text")
        << true << u"0123456789"_s << u"300"_s << 10
        << u"打字测试的字符数(300个字符)超过了母本的长度(10个字符)，学生无法完成，已改为10个字符。"_s;
}

void tst_Papersmith::typingLimit()
{
    QFETCH(bool, byTime);
    QFETCH(QString, text);
    QFETCH(QString, limit);
    QFETCH(int, stored);
    QFETCH(QString, message);
    auto w = openWindow();
    QVERIFY(w);
    TAuthoring &a = w->Authoring();
    const qint32 typing = addQuestion(*w, qkTyping);
    if (byTime)
        Child<QRadioButton>(w.get(), u"ByTime"_s)->click();
    auto *chars = Child<QLineEdit>(w.get(), byTime ? u"TimeCount"_s : u"CharsCount"_s);
    auto *mother = Child<QPlainTextEdit>(w.get(), u"Mother"_s);
    mother->setFocus();
    // A real key press comes first; setPlainText then replaces its "x", so the stored text is
    // exactly the row's text.
    QTest::keyClicks(mother, u"x"_s);
    mother->setPlainText(text); // as an input method commits it
    if (!limit.isEmpty()) {
        // selectAll makes the typed limit replace the value the box already holds, instead of
        // appending to it.
        chars->selectAll();
        QTest::keyClicks(chars, limit);
    } else {
        QCOMPARE(chars->text(), QString::number(stored)); // the box follows the text
    }
    // Clearing here means shown holds only what is raised while the typing question is stored.
    ui.clear();
    addQuestion(*w, qkChoice); // leaving the typing test stores it
    QCOMPARE(ui.shown, message.isEmpty() ? QStringList() : QStringList{message});
    // The cast relies on the id returned for qkTyping naming a typing question.
    const auto *t = static_cast<const TTypped *>(a.Paper().FindQuestion(typing));
    QCOMPARE(t->LimitChars, stored);
    QCOMPARE(bool(t->LimitByTime), byTime);
    // Shown again, the box holds what was stored.
    selectQuestion(*w, typing);
    // The same box pointer is read again after reselection, so this checks the stored value and
    // not what was typed.
    QCOMPARE(chars->text(), QString::number(stored));
}

void tst_Papersmith::typingBoxesShowWholeValue()
{
    auto w = openWindow();
    QVERIFY(w);
    const qint32 typing = addQuestion(*w, qkTyping);
    addQuestion(*w, qkChoice);
    // The typing test shown again: its deduction is written "%0.2f".
    selectQuestion(*w, typing);
    // A new typing question shows its default deduction as 0.50.
    QCOMPARE(Child<QLineEdit>(w.get(), u"CharsDeduct"_s)->text(), u"0.50"_s);
    // In the window as it opens every box is wide enough for its whole value (a box too
    // narrow scrolls its text, and "0.50" reads ").50").
    for (const QString &name : {u"CharsCount"_s, u"CharsSeconds"_s, u"CharsDeduct"_s, u"TimeSeconds"_s,
                                u"TimeCount"_s, u"TimeDeduct"_s}) {
        auto *box = Child<QLineEdit>(w.get(), name);
        const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
        // The usable room is the width minus the frame on both sides and the 4 pixels of inner
        // margin.
        const int room = box->width() - 2 * frame - 4; // QLineEdit keeps 2 pixels each side
        // The text must fit, and so must "0.50", so an empty or short box still has room for a
        // two-decimal value.
        const int needed = std::max(box->fontMetrics().horizontalAdvance(box->text()),
                                    box->fontMetrics().horizontalAdvance(u"0.50"_s));
        QVERIFY2(needed <= room, qPrintable(u"%1 pixels for %2"_s.arg(room).arg(needed)));
    }
}

void tst_Papersmith::questionRoundTrip()
{
    auto w = openWindow();
    QVERIFY(w);
    TAuthoring &a = w->Authoring();
    auto *fillIn = Child<TFillInTextEdit>(w.get(), u"FillInText"_s);
    fillIn->setFocus();
    QTest::keyClicks(fillIn, u"q"_s);
    // Selecting another question stores the edited one.
    addQuestion(*w, qkChoice);
    // The only fill-in question is the one openWindow added.
    const qint32 fill = a.Paper().First(qkFillIn)->GUID;
    QCOMPARE(static_cast<TFillIn *>(a.Paper().FindQuestion(fill))->Subject, QByteArray("q"));
    auto *result = Child<QLineEdit>(w.get(), u"ChoiceResult"_s);
    QTest::keyClicks(result, u"b"_s);
    // The lowercase letter is stored as its capital. "e" and "5" are refused afterwards, leaving
    // "B".
    QCOMPARE(result->text(), u"B"_s);
    QTest::keyClicks(result, u"e5"_s);
    QCOMPARE(result->text(), u"B"_s);
    auto *points = Child<QComboBox>(w.get(), u"Points"_s);
    QVERIFY(points->isVisible());
    // A save stores the question on screen.
    QVERIFY(a.Save());
    QCOMPARE(static_cast<TChoice *>(a.Paper().First(qkChoice))->Result, QByteArray("B"));
    // A group click clears the editor and hides the points box.
    auto *menu = Child<TVXMenu>(w.get(), u"QuestionMenu"_s);
    const QRect group = menu->ItemRect(GroupGUID(qkTyping));
    QVERIFY(!group.isEmpty());
    QTest::mouseClick(menu, Qt::LeftButton, {}, group.center());
    QVERIFY(!points->isVisible());
    // The editor stack switches to the typing page even though no typing question exists, and that
    // page's text box is empty.
    QCOMPARE(Child<QStackedWidget>(w.get(), u"Editors"_s)->currentIndex(), DisplayIndex(qkTyping));
    QVERIFY(Child<QPlainTextEdit>(w.get(), u"Mother"_s)->toPlainText().isEmpty());
}

void tst_Papersmith::actionsFollowChanges()
{
    // The actions are set as the state and the selections change, with nothing polling.
    auto w = openWindow(); // a fill-in question added: editing, the paper changed
    QVERIFY(w);
    const auto enabled = [&w](const QString &action) { return Child<QAction>(w.get(), action)->isEnabled(); };
    // While a new question is being edited, save and delete are available but modify is not.
    QVERIFY(enabled(u"AcSave"_s) && enabled(u"AcDelete"_s) && !enabled(u"AcModify"_s));
    w->Save();
    // Saving clears the paper's changed state, which turns AcSave off.
    QVERIFY(!enabled(u"AcSave"_s));
    // An edit makes the paper savable again.
    auto *fillIn = Child<TFillInTextEdit>(w.get(), u"FillInText"_s);
    fillIn->setFocus();
    QTest::keyClicks(fillIn, u"z"_s);
    QVERIFY(enabled(u"AcSave"_s));
    // A group click selects no question; the question selected again is shown read-only.
    auto *menu = Child<TVXMenu>(w.get(), u"QuestionMenu"_s);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->ItemRect(GroupGUID(qkChoice)).center());
    QVERIFY(!enabled(u"AcDelete"_s) && !enabled(u"AcModify"_s));
    selectQuestion(*w, w->Authoring().Paper().First(qkFillIn)->GUID);
    QVERIFY(enabled(u"AcDelete"_s) && enabled(u"AcModify"_s));
    // Reselected, the question is shown read-only, so the button that inserts blanks stays off
    // until a modify.
    QVERIFY(!Child<QPushButton>(w.get(), u"SpaceButton"_s)->isEnabled());
    // The paper-set view: the paper's actions go, the list's selection drives "打开试卷".
    w->SwitchView();
    // In the paper-set view the question actions are off and the grade actions come back.
    QVERIFY(!enabled(u"AcAdd"_s) && enabled(u"AcNewGrade"_s));
    auto *list = Child<QTreeWidget>(w.get(), u"MusterList"_s);
    // Clearing the current item leaves nothing to open; making the first row current again turns
    // AcOpenPaper back on.
    list->setCurrentItem(nullptr);
    QVERIFY(!enabled(u"AcOpenPaper"_s));
    list->setCurrentItem(list->topLevelItem(0));
    QVERIFY(enabled(u"AcOpenPaper"_s));
}

void tst_Papersmith::argumentOpensOnceShown()
{
    const QString set = dir.filePath(u"arg.TX"_s);
    {
        TPaperMuster m;
        QVERIFY(m.CreateFile(set));
        // The grade name is written as GBK bytes; the tree must show it decoded back as 初二.
        QVERIFY(m.CreateGrade(ToGbk(u"初二"_s)));
    }
    TPropositionDlg w;
    w.SetPrompter(&ui);
    w.OpenOnShow(set);
    // OpenOnShow only remembers the path, and nothing opens until the window is shown.
    QVERIFY(!w.Authoring().Muster().IsOpen());
    w.show();
    // QTRY_VERIFY keeps running the event loop until the set opens or the default timeout of five
    // seconds passes.
    QTRY_VERIFY(w.Authoring().Muster().IsOpen());
    auto *tree = Child<QTreeWidget>(&w, u"MusterTree"_s);
    auto *list = Child<QTreeWidget>(&w, u"MusterList"_s);
    QCOMPARE(tree->topLevelItem(0)->text(0), set);
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), u"初二"_s);
    // Double-clicking the grade in the list under the root selects its node.
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(list->topLevelItemCount(), 1);
    // Emitting the signal directly avoids needing the row's geometry for a synthesized
    // double-click.
    emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    QCOMPARE(tree->currentItem()->text(0), u"初二"_s);
}

// QTEST_MAIN, not the GUI-less variant, because these tests build widgets and need a QApplication.
QTEST_MAIN(tst_Papersmith)
#include "tst_papersmith.moc"
