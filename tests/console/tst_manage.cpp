// The console's windows offscreen: the main window's menus, accelerators and enabling,
// its columns per mode, the start dialog, force hand-in, the refused stop, the close
// question; the start, re-exam and records dialogs; export in volumes; paper import.
#include "Modal.h"
#include "Recordingprompter.h"
#include "Sessionfixture.h"

#include "Backupdlg.h"
#include "Backuping.h"
#include "Importdlg.h"
#include "Managedlg.h"
#include "Reexamdlg.h"
#include "Refusalsdlg.h"
#include "Settings.h"
#include "Startexamdlg.h"
#include "Students.h"
#include "Sturecordsdlg.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <optional>

using namespace exam;
using namespace fixture;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace
{

// Separators come back as "-", so the expected lists show where they fall.
QStringList menuTexts(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? u"-"_s : a->text());
    return out;
}

// Searches only one level: it finds the menu-bar title, then an item with that exact text inside
// it. It returns nullptr when nothing matches, which is why callers check the result before using
// it.
QAction *menuItem(QMainWindow &w, const QString &menu, const QString &item)
{
    for (QAction *m : w.menuBar()->actions())
        if (m->text() == menu)
            for (QAction *a : m->menu()->actions())
                if (a->text() == item)
                    return a;
    return nullptr;
}

// Each column becomes "caption:width", so one comparison checks both the header text and the
// width.
QStringList headers(const QTreeView *view)
{
    QStringList out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        out << view->model()->headerData(c, Qt::Horizontal).toString() + u':' +
                   QString::number(view->columnWidth(c));
    return out;
}

// Selects the list row whose first column reads `caption`.
bool selectRow(TManageDlg &w, const QString &caption)
{
    // Only top-level rows and column 0 are scanned. ClearAndSelect with Rows replaces any
    // selection with the whole matching row, and false is returned when no row matches, so the
    // caller can QVERIFY it.
    for (int r = 0; r < w.findChild<QTreeView *>(u"FListView"_s)->model()->rowCount(); ++r) {
        const QModelIndex i = w.findChild<QTreeView *>(u"FListView"_s)->model()->index(r, 0);
        if (i.data().toString() == caption) {
            w.findChild<QTreeView *>(u"FListView"_s)
                ->selectionModel()
                ->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        }
    }
    return false;
}

// The console's window over a fresh world, its questions answered No unless a test queues
// answers.
struct TRunningWindow {
    // The members are destroyed in reverse order, so the window goes first, before the prompter
    // and the world it refers to.
    TWorld world;
    TRecordingPrompter prompter{TAnswer::No};
    // The optional lets the window be built only after the world's readiness has been checked.
    std::optional<TManageDlg> w;
};

// The window made (and shown when `shown`) with the one-class exam started; false when a step
// failed (and said so).
bool StartOneClass(TRunningWindow &run, bool shown)
{
    // QVERIFY returns from the function it is in, so it is wrapped in a void lambda. A failure
    // then ends only the lambda, and currentTestFailed turns it into the bool result.
    [&] {
        QVERIFY(run.world.ready);
        run.w.emplace(*run.world.session, &run.prompter);
        if (shown)
            run.w->show();
        QVERIFY(run.world.session->Start(run.world.OneClass()).Ok());
    }();
    return !QTest::currentTestFailed();
}

// The window shown, the one-class exam started and seat 1 logged in.
bool OpenRunning(TRunningWindow &run)
{
    if (!StartOneClass(run, true))
        return false;
    // The same lambda wrapping lets QCOMPARE be used inside a function that returns bool.
    [&] { QCOMPARE(run.world.LogInFirst(1).value(0).code, 12); }();
    return !QTest::currentTestFailed();
}

} // namespace

class tst_Manage : public QObject
{
    Q_OBJECT
private slots:
    void menusAndAccelerators();
    void startFromTheDialog_data();
    void startFromTheDialog();
    void forceHandIn_data();
    void forceHandIn();
    void stopRefusedAndCloseQuestion();
    void headerClickSorts();
    void startDialogChecksAndSettings_data();
    void startDialogChecksAndSettings();
    void startDialogSchool_data();
    void startDialogSchool();
    void startDialogTypedPath_data();
    void startDialogTypedPath();
    void reExamDialog();
    void reExamSeveral();
    void refusedHandInSeen();
    void recordsDialogAddsToTheRunningExam();
    void exportInVolumes_data();
    void exportInVolumes();
    void paperImport();
};

void tst_Manage::menusAndAccelerators()
{
    TWorld world;
    QVERIFY(world.ready);
    TRecordingPrompter prompter(TAnswer::No);
    TManageDlg w(*world.session, &prompter);
    // The whole title, version included, is checked against one fixed string.
    QCOMPARE(w.windowTitle(), u"琦渊中小学《信息技息》考试系统-考试管理2.3"_s);
    QStringList titles;
    for (QAction *m : w.menuBar()->actions())
        titles << m->text();
    QCOMPARE(titles, (QStringList{u"考试管理(&E)"_s, u"考生(&S)"_s, u"试卷(&P)"_s, u"答卷(&D)"_s,
                                  u"用户(&U)"_s, u"帮助(&H)"_s}));
    const QList<QAction *> menus = w.menuBar()->actions();
    QCOMPARE(menuTexts(menus[0]->menu()),
             (QStringList{u"开始考试(&S)..."_s, u"停止考试(&T)"_s, u"-"_s, u"增加考生(&A)..."_s,
                          u"允许重考(&R)..."_s, u"强制交卷(&F)..."_s, u"-"_s, u"退出(&E)"_s}));
    QCOMPARE(menuTexts(menus[1]->menu()),
             (QStringList{u"增加、删除考生(&A)..."_s, u"导出准考证(&X)..."_s, u"导入考生(&I)..."_s}));
    QCOMPARE(menuTexts(menus[2]->menu()), QStringList{u"导入试卷集(&I)..."_s});
    QCOMPARE(menuTexts(menus[3]->menu()),
             (QStringList{u"备份答卷(&B)..."_s, u"还原答卷(&R)..."_s, u"清除答卷(&I)..."_s, u"-"_s,
                          u"导出答卷(&X)..."_s, u"导入答卷(&P)..."_s, u"-"_s, u"考生答卷保存位置(&D)..."_s,
                          u"-"_s, u"未收答卷(&U)..."_s}));
    QCOMPARE(menuTexts(menus[4]->menu()),
             (QStringList{u"新用户(&N)..."_s, u"更改登录密码(&R)..."_s, u"删除用户(&D)..."_s}));
    QCOMPARE(menuTexts(menus[5]->menu()), (QStringList{u"帮助(&H)..."_s, u"关于(&A)..."_s}));
    // The list's own menu repeats the exam items, but it puts force hand-in before re-exam, unlike
    // the exam menu.
    QCOMPARE(menuTexts(w.findChild<QMenu *>(u"FListMenu"_s)),
             (QStringList{u"开始考试(&S)..."_s, u"停止考试(&T)"_s, u"-"_s, u"增加考生(&A)..."_s,
                          u"强制交卷(&F)..."_s, u"允许重考(&R)..."_s}));
    // No two items of one menu, and no two titles of the menu bar, share an accelerator.
    QList<QStringList> menusOfTheWindow{titles, menuTexts(w.findChild<QMenu *>(u"FListMenu"_s))};
    for (const QAction *m : menus)
        menusOfTheWindow << menuTexts(m->menu());
    // For each caption with an '&', the character after the first '&' is taken in upper case. For
    // example, "开始考试(&S)..." gives "S". If removeDuplicates shrinks the list, two captions share a
    // key, and the failure message prints the captions of that menu.
    for (const QStringList &texts : menusOfTheWindow) {
        QStringList keys;
        for (const QString &t : texts)
            if (const qsizetype amp = t.indexOf(u'&'); amp >= 0)
                keys << t.mid(amp + 1, 1).toUpper();
        const qsizetype all = keys.size();
        keys.removeDuplicates();
        QVERIFY2(keys.size() == all, qPrintable(texts.join(u' ')));
    }
    // The tool bar shows the plain caption.
    QCOMPARE(w.findChild<QAction *>(u"FAcStop"_s)->text(), u"停止考试"_s);
    QCOMPARE(w.findChild<QAction *>(u"FAcHelp"_s)->shortcut(), QKeySequence(QKeySequence::HelpContents));
    QCOMPARE(w.findChild<QAction *>(u"FAcForceHandIn"_s)->statusTip(), u"强制指定的学生交卷"_s);
    QCOMPARE(w.findChild<QLabel *>(u"FClassLabel"_s)->text(), u"请单击“开始考试”按钮"_s);
    QCOMPARE(w.findChild<QLabel *>(u"FStatusText"_s)->text(), u"正在考试中"_s);
    // Before the first start: the design-time columns.
    QCOMPARE(headers(w.findChild<QTreeView *>(u"FListView"_s)),
             (QStringList{u"座号:50"_s, u"姓名:100"_s, u"考试状态:100"_s, u"IP地址:100"_s, u"机器名:100"_s}));

    // Enabling idle and running; the items with captions of their own follow their action.
    QAction *clear = menuItem(w, u"答卷(&D)"_s, u"清除答卷(&I)..."_s);
    QAction *folder = menuItem(w, u"答卷(&D)"_s, u"考生答卷保存位置(&D)..."_s);
    QVERIFY(clear && folder);
    // The snapshot's order is: start, stop, add student, re-exam, force hand-in, students, backup,
    // export, clear, folder, import paper.
    auto enabled = [&] {
        return QList<bool>{w.findChild<QAction *>(u"FAcStart"_s)->isEnabled(),
                           w.findChild<QAction *>(u"FAcStop"_s)->isEnabled(),
                           w.findChild<QAction *>(u"FAcAddStudent"_s)->isEnabled(),
                           w.findChild<QAction *>(u"FAcReExam"_s)->isEnabled(),
                           w.findChild<QAction *>(u"FAcForceHandIn"_s)->isEnabled(),
                           w.findChild<QAction *>(u"FAcStudents"_s)->isEnabled(),
                           w.findChild<QAction *>(u"FAcBackup"_s)->isEnabled(),
                           w.findChild<QAction *>(u"FAcExportDJ"_s)->isEnabled(),
                           clear->isEnabled(),
                           folder->isEnabled(),
                           w.findChild<QAction *>(u"FAcImportPaper"_s)->isEnabled()};
    };
    // When idle, only stop and force hand-in are off. Force hand-in also needs a selected row,
    // which forceHandIn checks.
    QCOMPARE(enabled(), (QList<bool>{true, false, true, true, false, true, true, true, true, true, true}));
    QVERIFY(world.session->Start(world.OneClass()).Ok());
    // While running, start and every answer-sheet or paper item that changes files is off. Adding
    // students, re-exam and the student dialog stay on.
    QCOMPARE(enabled(),
             (QList<bool>{false, true, true, true, false, true, false, false, false, false, false}));
    QCOMPARE(w.findChild<QLabel *>(u"FClassLabel"_s)->text(), u"年级:初一  班别:1班"_s);
    // The invigilator's box is stamped into the sheets.
    w.findChild<QLineEdit *>(u"FInvigilator"_s)->setText(u"李老师"_s);
    QCOMPARE(world.session->Invigilator(), u"李老师"_s);
    // The menu item stops the exam as the action does, and follows its enabling.
    QAction *stop = menuItem(w, u"考试管理(&E)"_s, u"停止考试(&T)"_s);
    QVERIFY(stop && stop->isEnabled());
    // Triggering the menu item rather than the action checks that both stop the exam and that the
    // item's enabling follows the action.
    stop->trigger();
    QVERIFY(!world.session->ExamRunning());
    QVERIFY(!stop->isEnabled());
    QCOMPARE(enabled(), (QList<bool>{true, false, true, true, false, true, true, true, true, true, true}));
}

void tst_Manage::startFromTheDialog_data()
{
    QTest::addColumn<int>("mode"); // 1 one class, 2 grades, 3 unified
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("label");
    QTest::newRow("one class") << 1
                               << QStringList{u"座号:50"_s, u"姓名:100"_s, u"考试状态:100"_s, u"IP地址:100"_s,
                                              u"机器名:100"_s}
                               << u"年级:初一  班别:1班"_s;
    QTest::newRow("grades") << 2
                            << QStringList{u"年段:100"_s,     u"班别:50"_s,    u"座号:50"_s,   u"姓名:100"_s,
                                           u"考试状态:100"_s, u"IP地址:100"_s, u"机器名:100"_s}
                            << u"允许以下年级的考生参加考试：初一；初二"_s;
    QTest::newRow("unified") << 3
                             << QStringList{u"准考证号:100"_s, u"考试状态:100"_s, u"IP地址:100"_s,
                                            u"机器名:100"_s}
                             << u"允许以下年级的考生参加考试：初一；初二"_s;
}

void tst_Manage::startFromTheDialog()
{
    QFETCH(int, mode);
    QFETCH(QStringList, columns);
    QFETCH(QString, label);
    TWorld world;
    QVERIFY(world.ready);
    {
        // The braces end this settings handle before the window and dialog read the same keys.
        auto s = OpenSettings();
        s->setValue(u"SJFile"_s, world.paperSet);
        s->setValue(u"School"_s, kSchool);
    }
    TRecordingPrompter prompter(TAnswer::No);
    TManageDlg w(*world.session, &prompter);
    w.show();
    OnNextModal<TStartExamDlg>([mode](TStartExamDlg *dlg) {
        dlg->OpenPaperSet();
        dlg->findChild<QCheckBox *>(u"FTK"_s)->setChecked(mode == 3);
        dlg->findChild<QCheckBox *>(u"FOneClass"_s)->setChecked(mode == 1);
        dlg->findChild<QComboBox *>(u"FGrade"_s)->setCurrentText(kGrade);
        dlg->findChild<QComboBox *>(u"FClass"_s)->setCurrentText(kClass);
        dlg->findChild<QRadioButton *>(u"FFixed"_s)->setChecked(true);
        dlg->findChild<QPushButton *>(u"FOk"_s)->click();
    });
    w.findChild<QAction *>(u"FAcStart"_s)->trigger();
    QVERIFY2(prompter.said.isEmpty(), qPrintable(prompter.texts().join(u'|')));
    QVERIFY(world.session->ExamRunning());
    QCOMPARE(headers(w.findChild<QTreeView *>(u"FListView"_s)), columns);
    QCOMPARE(w.findChild<QLabel *>(u"FClassLabel"_s)->text(), label);
    // One class lists its three students at once. The grade and unified modes show no rows until
    // somebody logs in.
    QCOMPARE(w.findChild<QTreeView *>(u"FListView"_s)->model()->rowCount(), mode == 1 ? 3 : 0);
    // The list takes the focus when the dialog closes.
    QVERIFY(w.findChild<QTreeView *>(u"FListView"_s)->hasFocus() || QApplication::focusWidget() == nullptr);
}

void tst_Manage::forceHandIn_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption"); // the row's first column
    QTest::addColumn<bool>("yes");
    QTest::newRow("one class, Yes") << 1 << u"1"_s << true;
    QTest::newRow("one class, No") << 1 << u"1"_s << false;
    QTest::newRow("grades, Yes") << 2 << u"初一"_s << true;
    QTest::newRow("unified, Yes") << 3 << u"T01"_s << true;
    QTest::newRow("unified, No") << 3 << u"T01"_s << false;
}

void tst_Manage::forceHandIn()
{
    QFETCH(int, mode);
    QFETCH(QString, caption);
    QFETCH(bool, yes);
    TWorld world;
    QVERIFY(world.ready);
    TRecordingPrompter prompter(TAnswer::No);
    TManageDlg w(*world.session, &prompter);
    QVERIFY(world.session->Start(world.ByMode(mode)).Ok());
    // The login must get reply code 12 before there is a row to force.
    QCOMPARE(world.LogInFirst(mode).value(0).code, 12);
    // Nothing selected: disabled, and the action does nothing.
    QVERIFY(!w.findChild<QAction *>(u"FAcForceHandIn"_s)->isEnabled());
    world.replies.clear();
    // Called directly with nothing selected, ForceHandIn must not ask any question.
    w.ForceHandIn();
    QVERIFY(prompter.said.isEmpty());
    QVERIFY(selectRow(w, caption));
    QVERIFY(w.findChild<QAction *>(u"FAcForceHandIn"_s)->isEnabled());
    // The single queued answer is used up by the confirmation question that the trigger asks.
    prompter.answers = {yes ? TAnswer::Yes : TAnswer::No};
    QAction *item = menuItem(w, u"考试管理(&E)"_s, u"强制交卷(&F)..."_s);
    QVERIFY(item && item->isEnabled());
    item->trigger();
    QCOMPARE(prompter.said.size(), 1);
    QVERIFY(prompter.said[0].question);
    QCOMPARE(prompter.said[0].caption, u"提示"_s);
    // Yes sends exactly one reply, with code 54, to the logged-in peer. No sends none.
    QCOMPARE(world.replies.size(), yes ? 1 : 0);
    if (yes) {
        QCOMPARE(world.replies[0].code, 54);
        QCOMPARE(world.replies[0].address, kPeer);
    }
    // The row's state text follows the roster: finished rows cannot be forced.
    world.session->ClientDisconnected(kPeer);
    QVERIFY(!w.findChild<QAction *>(u"FAcForceHandIn"_s)->isEnabled());
}

void tst_Manage::stopRefusedAndCloseQuestion()
{
    TRunningWindow run;
    QVERIFY(OpenRunning(run));
    // The structured binding gives short names to the three members of the run.
    auto &[world, prompter, w] = run;
    w->findChild<QAction *>(u"FAcStop"_s)->trigger();
    // Stopping is refused while seat 1 is logged in, and the message names that seat and student.
    QCOMPARE(prompter.texts(), QStringList{u"还有学生正在考试，无法结束考试！\n正在考试：1号 学生1"_s});
    QVERIFY(world.session->ExamRunning());
    // Closing while running asks; No keeps the window and the exam.
    prompter.said.clear();
    prompter.answers = {TAnswer::No};
    // close() returns false when the question is answered No, so the window stays open.
    QVERIFY(!w->close());
    QCOMPARE(prompter.said.value(0).text, u"请确实要退出吗？"_s);
    QCOMPARE(prompter.said.value(0).caption, u"考试管理"_s);
    QVERIFY(world.session->ExamRunning());
    prompter.answers = {TAnswer::Yes};
    QVERIFY(w->close());
    // Answering Yes closes the window and stops the exam too.
    QVERIFY(!world.session->ExamRunning());
}

void tst_Manage::headerClickSorts()
{
    TRunningWindow run;
    QVERIFY(StartOneClass(run, false));
    auto &[world, prompter, w] = run;
    auto seats = [&] {
        QStringList out;
        for (int r = 0; r < w->findChild<QTreeView *>(u"FListView"_s)->model()->rowCount(); ++r)
            out << w->findChild<QTreeView *>(u"FListView"_s)->model()->index(r, 0).data().toString();
        return out;
    };
    QCOMPARE(seats(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    // Emitting sectionClicked stands in for a mouse click on the header. The first click on column
    // 0 reverses the ascending seats, and the second click restores them.
    emit w->findChild<QTreeView *>(u"FListView"_s)->header()->sectionClicked(0);
    QCOMPARE(seats(), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
    emit w->findChild<QTreeView *>(u"FListView"_s)->header()->sectionClicked(0);
    QCOMPARE(seats(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
}

void tst_Manage::startDialogChecksAndSettings_data()
{
    QTest::addColumn<bool>("ok"); // "确定(&O)" (else "取消(&C)")
    QTest::addColumn<QString>("school");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ok") << true << kSchool << QStringList{} << true;
    // An empty school shows a message and keeps the dialog open, so neither result nor settings
    // change.
    QTest::newRow("empty school stays open")
        << true << QString() << QStringList{u"学校名称不能为空！"_s} << false;
    QTest::newRow("cancel") << false << u"别校"_s << QStringList{} << false;
}

void tst_Manage::startDialogChecksAndSettings()
{
    QFETCH(bool, ok);
    QFETCH(QString, school);
    QFETCH(QStringList, said);
    QFETCH(bool, accepted);
    TWorld world;
    QVERIFY(world.ready);
    {
        auto s = OpenSettings();
        s->setValue(u"SJFile"_s, world.paperSet);
        s->setValue(u"School"_s, kSchool);
        s->setValue(u"PriorGrade"_s, u"初二"_s);
    }
    TRecordingPrompter prompter(TAnswer::No);
    TStartExamDlg dlg(*world.session, &prompter);
    // The prior grade "初二" is selected first, and it lists no papers here. Switching to kGrade
    // fills two.
    dlg.OpenPaperSet();
    QCOMPARE(dlg.findChild<QComboBox *>(u"FGrade"_s)->currentText(), u"初二"_s); // the prior grade
    QCOMPARE(dlg.findChild<QComboBox *>(u"FPaper"_s)->count(), 0);
    dlg.findChild<QComboBox *>(u"FGrade"_s)->setCurrentText(kGrade);
    QCOMPARE(dlg.findChild<QComboBox *>(u"FPaper"_s)->count(), 2);
    QCOMPARE(dlg.findChild<QComboBox *>(u"FClass"_s)->currentText(), kClass);
    QCOMPARE(dlg.findChild<QPushButton *>(u"FOk"_s)->isDefault(), true);
    // Enabling: unified disables the class choice; random disables the paper box.
    dlg.findChild<QCheckBox *>(u"FTK"_s)->setChecked(true);
    QVERIFY(!dlg.findChild<QCheckBox *>(u"FOneClass"_s)->isEnabled() &&
            !dlg.findChild<QComboBox *>(u"FClass"_s)->isEnabled() &&
            !dlg.findChild<QComboBox *>(u"FSchool"_s)->isEnabled());
    dlg.findChild<QCheckBox *>(u"FTK"_s)->setChecked(false);
    dlg.findChild<QRadioButton *>(u"FRandom"_s)->setChecked(true);
    QVERIFY(!dlg.findChild<QComboBox *>(u"FPaper"_s)->isEnabled() &&
            dlg.findChild<QComboBox *>(u"FClass"_s)->isEnabled());
    dlg.findChild<QRadioButton *>(u"FFixed"_s)->setChecked(true);
    // FSchool is editable, so setEditText types the school as a user would.
    dlg.findChild<QComboBox *>(u"FSchool"_s)->setEditText(school);
    (ok ? dlg.findChild<QPushButton *>(u"FOk"_s) : dlg.findChild<QPushButton *>(u"FCancel"_s))->click();
    QCOMPARE(prompter.texts(), said);
    QCOMPARE(dlg.result() == QDialog::Accepted, accepted);
    if (accepted) {
        const TStartParams p = dlg.Params();
        // Params carry the class and the paper chosen in the dialog, plus the paper set named in
        // the settings.
        QCOMPARE(p.classId, world.classId);
        QCOMPARE(p.paper, dlg.findChild<QComboBox *>(u"FPaper"_s)->currentText());
        QCOMPARE(p.paperSet, world.paperSet);
    }
    if (ok && !accepted)
        return; // still open: nothing written yet
    // Either button writes the dialog's settings.
    auto s = OpenSettings();
    QCOMPARE(s->value(u"PriorGrade"_s).toString(), kGrade);
    QCOMPARE(s->value(u"School"_s).toString(), school);
}

// The school the start dialog offers: the one last used when the database has it, else
// the database's first; "确定(&O)" then starts without asking about a changed school.
void tst_Manage::startDialogSchool_data()
{
    QTest::addColumn<QString>("lastUsed"); // the setting; empty: never written
    QTest::addColumn<bool>("emptyDb");     // the database holds no class
    QTest::addColumn<QString>("shown");
    QTest::newRow("last school, in the database") << kSchool << false << kSchool;
    QTest::newRow("last school, gone from the database") << u"别校"_s << false << kSchool;
    QTest::newRow("never used") << QString() << false << kSchool;
    // With no setting and no class in the database, the dialog falls back to "当前学校".
    QTest::newRow("never used, empty database") << QString() << true << u"当前学校"_s;
    // A last-used school is still offered when the database is empty, because there is nothing to
    // check it against.
    QTest::newRow("last school, empty database") << u"别校"_s << true << u"别校"_s;
}

void tst_Manage::startDialogSchool()
{
    QFETCH(QString, lastUsed);
    QFETCH(bool, emptyDb);
    QFETCH(QString, shown);
    TWorld world;
    QVERIFY(world.ready);
    {
        auto s = OpenSettings();
        s->setValue(u"SJFile"_s, world.paperSet);
        if (lastUsed.isEmpty())
            s->remove(u"School"_s);
        else
            s->setValue(u"School"_s, lastUsed);
    }
    // A second school, listed after the exam's: the first is the default.
    QVERIFY(world.session->Db().AddClass(u"第二中学"_s, kGrade, kClass));
    if (emptyDb) {
        // Students are deleted before classes, so that the classes can then be deleted.
        QVERIFY(world.session->Db().DeleteAllStudents());
        QVERIFY(world.session->Db().DeleteAllClasses());
    }
    TRecordingPrompter prompter(TAnswer::No);
    TStartExamDlg dlg(*world.session, &prompter);
    dlg.OpenPaperSet();
    QCOMPARE(dlg.findChild<QComboBox *>(u"FSchool"_s)->currentText(), shown);
    dlg.findChild<QComboBox *>(u"FGrade"_s)->setCurrentText(kGrade);
    QCOMPARE(dlg.findChild<QComboBox *>(u"FClass"_s)->currentText(), emptyDb ? QString() : kClass);
    dlg.findChild<QCheckBox *>(u"FOneClass"_s)->setChecked(!emptyDb); // with no class, the grades' exam
    dlg.findChild<QPushButton *>(u"FOk"_s)->click();
    QVERIFY2(prompter.said.isEmpty(), qPrintable(prompter.texts().join(u'|')));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // After OK, the school that was shown is written back as the setting.
    QCOMPARE(OpenSettings()->value(u"School"_s).toString(), shown);
}

// A path typed into "试卷集文件" is opened by Enter, or by "确定(&O)"; a file that is not
// there is refused and the open paper set stays.
void tst_Manage::startDialogTypedPath_data()
{
    QTest::addColumn<QString>("typed"); // "%1" the fixture's folder
    QTest::addColumn<bool>("enter");    // Enter in the field (else "确定(&O)")
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("grades"); // listed afterwards
    QTest::addColumn<bool>("accepted");
    const QStringList both{kGrade, u"初二"_s};
    QTest::newRow("full path, Enter") << u"%1/papers.TX"_s << true << QStringList{} << both << false;
    QTest::newRow("full path, OK") << u"%1/papers.TX"_s << false << QStringList{} << both << true;
    QTest::newRow("name in the paper-set folder") << u"copy.TX"_s << true << QStringList{} << both << false;
    // The expected message has a space before the closing quote, matching the text the dialog
    // builds.
    QTest::newRow("missing file, Enter")
        << u"%1/none.TX"_s << true << QStringList{u"文件“%1/none.TX ”不存在，请重新选择！"_s} << QStringList{}
        << false;
    QTest::newRow("missing file, OK")
        << u"%1/none.TX"_s << false << QStringList{u"文件“%1/none.TX ”不存在，请重新选择！"_s}
        << QStringList{} << false;
    QTest::newRow("cleared, OK") << u""_s << false << QStringList{u"请指定试卷文件！"_s} << QStringList{}
                                 << false;
}

void tst_Manage::startDialogTypedPath()
{
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QStringList, said);
    QFETCH(QStringList, grades);
    QFETCH(bool, accepted);
    TWorld world;
    QVERIFY(world.ready);
    QVERIFY(QDir().mkpath(world.dir.filePath(u"试卷集"_s)));
    QVERIFY(QFile::copy(world.paperSet, world.dir.filePath(u"试卷集/copy.TX"_s)));
    {
        auto s = OpenSettings();
        s->setValue(u"School"_s, kSchool);
        s->setValue(u"PriorGrade"_s, kGrade);
    }
    TRecordingPrompter prompter(TAnswer::No);
    TStartExamDlg dlg(*world.session, &prompter);
    // No SJFile setting is written, so OpenPaperSet has nothing to open and the grade list stays
    // empty.
    dlg.OpenPaperSet(); // nothing to open yet
    QCOMPARE(dlg.findChild<QComboBox *>(u"FGrade"_s)->count(), 0);
    QVERIFY(!dlg.findChild<QLineEdit *>(u"FPath"_s)->isReadOnly());
    dlg.findChild<QLineEdit *>(u"FPath"_s)
        ->setText(typed.contains(u"%1"_s) ? typed.arg(world.dir.path()) : typed);
    if (enter)
        QTest::keyClick(dlg.findChild<QLineEdit *>(u"FPath"_s), Qt::Key_Return);
    else
        dlg.findChild<QPushButton *>(u"FOk"_s)->click();
    QStringList expected;
    for (const QString &t : said)
        expected << (t.contains(u"%1"_s) ? t.arg(world.dir.path()) : t);
    QCOMPARE(prompter.texts(), expected);
    QStringList listed;
    for (int i = 0; i < dlg.findChild<QComboBox *>(u"FGrade"_s)->count(); ++i)
        listed << dlg.findChild<QComboBox *>(u"FGrade"_s)->itemText(i);
    QCOMPARE(listed, grades);
    // Enter opens the set but does not accept the dialog, so its result stays 0. Only OK with a
    // good path accepts it.
    QCOMPARE(dlg.result(), accepted ? int(QDialog::Accepted) : 0);
    if (!grades.isEmpty()) {
        // A set that was opened leaves an absolute path in the field, even when only a bare name
        // was typed.
        QVERIFY(QFileInfo(dlg.findChild<QLineEdit *>(u"FPath"_s)->text()).isAbsolute());
        QCOMPARE(dlg.findChild<QComboBox *>(u"FPaper"_s)->count(), 2); // the papers of the prior grade
    } else if (!typed.isEmpty()) {
        // A failed open leaves the field empty, because no set was open before.
        QCOMPARE(dlg.findChild<QLineEdit *>(u"FPath"_s)->text(),
                 QString()); // the paper set open before: none
    }
}

void tst_Manage::reExamDialog()
{
    TWorld world;
    QVERIFY(world.ready);
    // The second class comes from the fixture. The student added to it, with state 6, is checked
    // at the end.
    const int otherClass = *world.session->Db().FindClass(kSchool, u"初二"_s, u"2班"_s);
    QVERIFY(world.session->Db().AddStudent({otherClass, 2, u"乙二"_s, QString(), 6}));
    // Seat 4 has state 8 and a stored sheet, so there is something for the re-exam to clear.
    QVERIFY(world.session->Db().AddStudent({world.classId, 4, u"学生4"_s, QString(), 8}));
    QVERIFY(world.session->Store().Save({kSchool, kGrade, kClass, 4}, "sheet"));
    TRecordingPrompter prompter(TAnswer::No);
    TReExamDlg dlg(*world.session, &prompter);
    auto *list = dlg.findChild<QTreeWidget *>(u"FList"_s);
    QCOMPARE(dlg.windowTitle(), u"重考"_s);
    QCOMPARE(dlg.findChild<QComboBox *>(u"FSchool"_s)->currentText(), kSchool);
    dlg.findChild<QComboBox *>(u"FGrade"_s)->setCurrentText(kGrade);
    QCOMPARE(dlg.findChild<QComboBox *>(u"FClass"_s)->currentText(), kClass);
    QCOMPARE(list->topLevelItemCount(), 4);
    // The state column (index 2) shows a text for each state, and a marked row also gets its own
    // foreground colour.
    QCOMPARE(list->topLevelItem(3)->text(2), u"部分批阅"_s);
    QCOMPARE(list->topLevelItem(2)->text(2), u"已批阅"_s);
    QCOMPARE(list->topLevelItem(2)->foreground(0).color(), QColor(0, 0, 10));
    // A row with state 1 cannot be given a re-exam. The row with state 8 can.
    list->setCurrentItem(list->topLevelItem(0)); // state 1
    QVERIFY(!dlg.findChild<QPushButton *>(u"FReExam"_s)->isEnabled());
    list->setCurrentItem(list->topLevelItem(3)); // state 8
    QVERIFY(dlg.findChild<QPushButton *>(u"FReExam"_s)->isEnabled());
    prompter.answers = {TAnswer::Yes};
    dlg.findChild<QPushButton *>(u"FReExam"_s)->click();
    QCOMPARE(prompter.texts(), QStringList{u"你确实要让考生：学生4 重考吗？"_s});
    // Yes resets the row's text, sets the database state back to 1 and removes seat 4's sheet from
    // the store.
    QCOMPARE(list->topLevelItem(3)->text(2), u"尚未登录"_s);
    QCOMPARE(world.DbState(kGrade, kClass, 4), 1);
    QVERIFY(!world.session->Store().GetSize({kSchool, kGrade, kClass, 4}));
    // A registered student (6) cannot be given a re-exam.
    dlg.findChild<QComboBox *>(u"FGrade"_s)->setCurrentText(u"初二"_s);
    list->setCurrentItem(list->topLevelItem(1));
    QCOMPARE(list->currentItem()->text(2), u"注册成功"_s);
    QVERIFY(!dlg.findChild<QPushButton *>(u"FReExam"_s)->isEnabled());
}

void tst_Manage::reExamSeveral()
{
    // Seats 1 (not logged in), 2 (handed in), 3 (marked), 4 (partly marked) all selected:
    // one question naming the three who may sit again, and their sheets kept together.
    TWorld world;
    QVERIFY(world.ready);
    // A store of this test's own: no sheet kept by another test in the same second.
    QVERIFY(world.session->SetAnswerSheetRoot(world.dir.filePath(u"答卷"_s)));
    QVERIFY(world.session->Db().AddStudent({world.classId, 4, u"学生4"_s, QString(), 8}));
    for (int seat = 2; seat <= 4; ++seat)
        QVERIFY(
            world.session->Store().Save({kSchool, kGrade, kClass, seat}, "sheet" + QByteArray::number(seat)));
    TRecordingPrompter prompter(TAnswer::No);
    TReExamDlg dlg(*world.session, &prompter);
    auto *list = dlg.findChild<QTreeWidget *>(u"FList"_s);
    QCOMPARE(list->topLevelItemCount(), 4);
    // selectAll includes seat 1, who has not logged in, yet the question counts only the three who
    // may sit again.
    list->selectAll();
    QVERIFY(dlg.findChild<QPushButton *>(u"FReExam"_s)->isEnabled());
    prompter.answers = {TAnswer::Yes};
    dlg.findChild<QPushButton *>(u"FReExam"_s)->click();
    QCOMPARE(prompter.texts(), QStringList{u"你确实要让选定的 3 名考生重考吗？"_s});
    for (int i = 0; i < 4; ++i)
        QCOMPARE(list->topLevelItem(i)->text(2), u"尚未登录"_s);
    // One keeping folder holds the three old sheets.
    const QDir keep(world.session->Store().Root() + u"重考前"_s);
    // keptIn reads one kept sheet. A file that cannot be opened gives an empty array, so the
    // comparisons fail instead of the read going wrong.
    const auto keptIn = [&keep](const QString &folder, int seat) {
        QFile kept(keep.filePath(folder + u"/实验中学/初一/1班/%1.DJF"_s.arg(seat)));
        return kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
    };
    QStringList holding;
    for (const QString &folder : keep.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (keptIn(folder, 2) == "sheet2")
            holding << folder;
    QCOMPARE(holding.size(), 1);
    for (int seat = 2; seat <= 4; ++seat) {
        QCOMPARE(world.DbState(kGrade, kClass, seat), 1);
        QVERIFY(!world.session->Store().GetSize({kSchool, kGrade, kClass, seat}));
        QCOMPARE(keptIn(holding.first(), seat), "sheet" + QByteArray::number(seat));
    }
    // Nothing is selected any more: nobody left to give a re-exam.
    QVERIFY(!dlg.findChild<QPushButton *>(u"FReExam"_s)->isEnabled());
}

void tst_Manage::refusedHandInSeen()
{
    TRunningWindow run;
    QVERIFY(OpenRunning(run));
    auto &[world, prompter, w] = run;
    // Seat 1's PC hands in a sheet for seat 9, who is not in this exam.
    TSubjects sheet;
    sheet.Load(Paper(u"期中"_s));
    sheet.SetSeat(9);
    sheet.SetHeaderText(htStudentName, ToGbk(u"某人"_s));
    QByteArray bytes;
    sheet.Save(bytes);
    // A hand-in for a seat that is not in the exam gets no reply at all.
    QVERIFY(world.Send(MSG_HAND_IN, bytes).isEmpty());

    // Seat 1's row reads "答卷未收" in its own colour.
    const QModelIndex state =
        w->findChild<QTreeView *>(u"FListView"_s)->model()->index(0, world.session->Roster().StateColumn());
    QCOMPARE(state.data().toString(), u"答卷未收"_s);
    QCOMPARE(state.data(Qt::ForegroundRole).value<QColor>(), SheetRefusedColour());
    // The list of refusals opens from the 答卷 menu with the reason.
    QAction *item = menuItem(*w, u"答卷(&D)"_s, u"未收答卷(&U)..."_s);
    QVERIFY(item && item->isEnabled());
    QStringList shown;
    // The handler reads every column of each row except the first, then closes. Three cells are
    // expected: peer, sheet and reason.
    OnNextModal<TRefusalsDlg>([&shown](TRefusalsDlg *dlg) {
        QCOMPARE(dlg->windowTitle(), u"未收答卷"_s);
        const auto *list = dlg->findChild<QTableWidget *>(u"FList"_s);
        for (int r = 0; r < list->rowCount(); ++r)
            for (int c = 1; c < list->columnCount(); ++c)
                shown << list->item(r, c)->text();
        dlg->findChild<QPushButton *>(u"FClose"_s)->click();
    });
    item->trigger();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0], kPeer);
    QVERIFY2(shown[1].contains(u"9号 某人"_s), qPrintable(shown[1]));
    QCOMPARE(shown[2], u"考生不在本场考试中"_s);
}

void tst_Manage::recordsDialogAddsToTheRunningExam()
{
    TRunningWindow run;
    QVERIFY(StartOneClass(run, false));
    auto &[world, prompter, w] = run;
    OnNextModal<TStuRecordsDlg>([](TStuRecordsDlg *dlg) {
        dlg->findChild<QComboBox *>(u"FSchool"_s)->setEditText(kSchool);
        dlg->findChild<QComboBox *>(u"FGrade"_s)->setCurrentText(kGrade);
        dlg->findChild<QComboBox *>(u"FClass"_s)->setCurrentText(kClass);
        // The seat field keeps only digits, so typing "4x" leaves "4".
        QTest::keyClicks(dlg->findChild<QLineEdit *>(u"FSeat"_s), u"4x"_s); // only digits are taken
        QCOMPARE(dlg->findChild<QLineEdit *>(u"FSeat"_s)->text(), u"4"_s);
        dlg->findChild<QLineEdit *>(u"FName"_s)->setText(u"新生"_s);
        dlg->findChild<QPushButton *>(u"FAdd"_s)->click();
        QCOMPARE(dlg->findChild<QTableWidget *>(u"FGrid"_s)->rowCount(), 4);
        // After Add, the grid has four rows and the seat field moves on to 5.
        QCOMPARE(dlg->findChild<QLineEdit *>(u"FSeat"_s)->text(), u"5"_s);
        dlg->findChild<QPushButton *>(u"FClose"_s)->click();
    });
    QVERIFY(w->findChild<QAction *>(u"FAcAddStudent"_s)->isEnabled());
    w->findChild<QAction *>(u"FAcAddStudent"_s)->trigger();
    QVERIFY2(prompter.said.isEmpty(), qPrintable(prompter.texts().join(u'|')));
    // The new student is in the roster of the running exam and can log in.
    QCOMPARE(world.RosterState(4), int(ssNotLoggedIn));
    QCOMPARE(world.Send(MSG_LOGIN, Record(kGrade, kClass, 4).Encode()).value(0).code, 12);
}

void tst_Manage::exportInVolumes_data()
{
    QTest::addColumn<int>("continues"); // volumes confirmed before a cancel (2: none cancelled)
    QTest::newRow("three volumes") << 2;
    QTest::newRow("cancelled at the second") << 0;
}

void tst_Manage::exportInVolumes()
{
    QFETCH(int, continues);
    TWorld world;
    QVERIFY(world.ready);
    for (int seat = 1; seat <= 3; ++seat)
        QVERIFY(world.session->Store().Save({kSchool, kGrade, kClass, seat},
                                            QByteArray(600 * 1024, char('0' + seat))));
    TRecordingPrompter prompter(TAnswer::No);
    TExportDJDlg dlg(world.session->Db(), world.session->Store().Root(), &prompter);
    QCOMPARE(dlg.windowTitle(), u"导出答卷"_s);
    QVERIFY(dlg.findChild<QPushButton *>(u"FStart"_s)->isDefault());
    dlg.findChild<QLineEdit *>(u"FFolder"_s)->setText(world.dir.filePath(u"out"_s));
    dlg.findChild<QLineEdit *>(u"FName"_s)->setText(u"exam"_s);
    dlg.findChild<QComboBox *>(u"FLimit"_s)->setCurrentText(u"1"_s);
    // The step counter and the self-calling function are held by shared_ptr, so they outlive this
    // scope's lambda calls. Each modal handler runs later, from inside the Start click.
    auto step = std::make_shared<int>(0);
    auto next = std::make_shared<std::function<void()>>();
    *next = [continues, step, next] {
        OnNextModal<TExportDJDlg>([continues, step, next](TExportDJDlg *more) {
            QCOMPARE(more->windowTitle(), u"继续导出"_s);
            QCOMPARE(more->findChild<QPushButton *>(u"FStart"_s)->text(), u"继续导出"_s);
            QVERIFY(!more->findChild<QComboBox *>(u"FLimit"_s)->isEnabled());
            // The first continue dialog offers exam-1.DJB and the second offers exam-2.DJB.
            QCOMPARE(more->Name(), *step == 0 ? u"exam-1.DJB"_s : u"exam-2.DJB"_s);
            // Before clicking 继续导出, the handler arms itself for the next volume's dialog, because
            // that dialog opens inside the click. It stops arming after two steps.
            if (*step < continues) {
                ++*step;
                if (*step < 2)
                    (*next)();
                more->findChild<QPushButton *>(u"FStart"_s)->click();
            } else {
                // Close on a continue dialog cancels the export, which leaves only the first file.
                more->findChild<QPushButton *>(u"FClose"_s)->click();
            }
        });
    };
    (*next)();
    // The click returns only after every armed handler has answered.
    dlg.findChild<QPushButton *>(u"FStart"_s)->click();
    const QStringList files = QDir(world.dir.filePath(u"out"_s)).entryList(QDir::Files, QDir::Name);
    if (continues == 2) {
        QCOMPARE(files, (QStringList{u"exam-1.DJB"_s, u"exam-2.DJB"_s, u"exam.DJB"_s}));
        QVERIFY(prompter.said.isEmpty());
        QCOMPARE(dlg.findChild<QLabel *>(u"FStatus"_s)->text(),
                 u"导出完成：写入了3份答卷、4条考生记录，共3个文件。"_s);
    } else {
        QCOMPARE(files, QStringList{u"exam.DJB"_s});
        // The cancelled export shows the abort message, and its status counts one sheet, one
        // record and one file.
        QCOMPARE(prompter.texts(), QStringList{u"答卷导出中止，请重新执行导出命令！"_s});
        QCOMPARE(dlg.findChild<QLabel *>(u"FStatus"_s)->text(),
                 u"导出未完成：答卷导出中止，请重新执行导出命令！"
                 u"（写入了1份答卷、1条考生记录，共1个文件）"_s);
    }
}

void tst_Manage::paperImport()
{
    TWorld world;
    QVERIFY(world.ready);
    TRecordingPrompter prompter(TAnswer::No);
    TImportDlg dlg(&prompter);
    QCOMPARE(dlg.windowTitle(), u"导入试卷集"_s);
    QVERIFY(dlg.findChild<QPushButton *>(u"FOk"_s)->isDefault());
    // A fresh dialog proposes a target whose file name is 新建试卷集.TX.
    QVERIFY(dlg.findChild<QLineEdit *>(u"FTarget"_s)->text().endsWith(u"新建试卷集.TX"_s));
    dlg.findChild<QLineEdit *>(u"FSource"_s)->setText(world.dir.filePath(u"none.TX"_s));
    dlg.findChild<QPushButton *>(u"FOk"_s)->click();
    // A missing source is refused with a message that names the path, and the dialog stays open.
    QCOMPARE(prompter.texts().value(0),
             u"文件“%1 ”不存在，请重新选择！"_s.arg(world.dir.filePath(u"none.TX"_s)));
    dlg.findChild<QLineEdit *>(u"FSource"_s)->setText(world.paperSet);
    dlg.findChild<QLineEdit *>(u"FTarget"_s)->setText(world.dir.filePath(u"试卷集/copy.TX"_s));
    dlg.findChild<QPushButton *>(u"FOk"_s)->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // An accepted import records the target as the SJFile setting.
    QCOMPARE(OpenSettings()->value(u"SJFile"_s).toString(), world.dir.filePath(u"试卷集/copy.TX"_s));
    TPaperSetContents contents;
    // The copied set reads back with the same two grades.
    QVERIFY(ReadPaperSet(world.dir.filePath(u"试卷集/copy.TX"_s), contents));
    QCOMPARE(contents.grades.size(), 2);
    // Onto an existing target: refusing the overwrite keeps the dialog open.
    TImportDlg again(&prompter);
    again.findChild<QLineEdit *>(u"FSource"_s)->setText(world.paperSet);
    again.findChild<QLineEdit *>(u"FTarget"_s)->setText(world.dir.filePath(u"试卷集/copy.TX"_s));
    prompter.said.clear();
    // Answering No to the overwrite question gives the failure message and leaves the dialog not
    // accepted.
    prompter.answers = {TAnswer::No};
    again.findChild<QPushButton *>(u"FOk"_s)->click();
    QCOMPARE(prompter.texts().last(), u"试卷导入失败！"_s);
    QVERIFY(again.result() != QDialog::Accepted);
}

QTEST_MAIN(tst_Manage)
#include "tst_manage.moc"
