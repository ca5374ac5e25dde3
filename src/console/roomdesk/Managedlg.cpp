/*
 * Serves as the console's main exam-management window. A list view shows the session's roster
 * through a TStudentSort proxy, and menus and tool bars act on the session. The constructor builds
 * actions first, then menus, then tool bars. Menus reuse the actions under captions of their own,
 * and the tool bars create the invigilator field and the clock that the constructor connects next.
 * UpdateActions turns items on and off from whether an exam is running and which row is selected,
 * and it runs again on every selection, roster or exam change. Session errors are queued into one
 * box at a time, and closing stops the exam and saves the settings.
 */
#include "Managedlg.h"

#include "Backupdlg.h"
#include "Connection.h"
#include "Deluserdlg.h"
#include "Help.h"
#include "Importdlg.h"
#include "Newuserdlg.h"
#include "Recordsdlg.h"
#include "Reexamdlg.h"
#include "Refusalsdlg.h"
#include "Repassworddlg.h"
#include "Replydir.h"
#include "Roomforms.h"
#include "Session.h"
#include "Startexamdlg.h"
#include "Students.h"
#include "Sturecordsdlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

// A menu item with a caption of its own for an action: it follows the action's enabling
// and hint and triggers it.
QAction *ownAction(QObject *parent, QAction *base, const QString &caption)
{
    // The hint is copied once, at creation. Only the enabled state is tracked afterwards, through
    // the base action's changed signal.
    auto *a = new QAction(caption, parent);
    a->setStatusTip(base->statusTip());
    a->setEnabled(base->isEnabled());
    QObject::connect(base, &QAction::changed, a, [a, base] { a->setEnabled(base->isEnabled()); });
    // Triggering the copy triggers the base action, so both lead to the same slot.
    QObject::connect(a, &QAction::triggered, base, &QAction::trigger);
    return a;
}

// The same, put at the end of a menu.
void ownItem(QWidget *menu, QAction *base, const QString &caption)
{
    // The menu owns the new action, so it goes away together with the menu.
    menu->addAction(ownAction(menu, base, caption));
}

// Shows a dialog modally; its result is not needed.
template <class TDlg, class... TArgs> void execDialog(TArgs &&...args)
{
    // The dialog lives on the stack and is destroyed as soon as exec() returns.
    TDlg dlg(std::forward<TArgs>(args)...);
    dlg.exec();
}

} // namespace

TManageDlg::TManageDlg(TExamSession &session, TPrompter *prompter, QWidget *parent)
    : QMainWindow(parent), FSession(session), FPrompter(prompter ? prompter : TBoxPrompter::Instance())
{
    setObjectName(u"TManageDlg"_s);
    setWindowTitle(u"琦渊中小学《信息技息》考试系统-考试管理2.3"_s);

    // Before the first start the list shows the columns of one class.
    if (!session.ExamRunning())
        session.Roster().SetMode(false, true);

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    FClassLabel = new QLabel(session.ClassLabel(), central);
    FClassLabel->setObjectName(u"FClassLabel"_s);
    FClassLabel->setStyleSheet(
        u"QLabel { background: gray; color: white; font-weight: bold; padding: 4px; }"_s);
    FListView = new QTreeView(central);
    FListView->setObjectName(u"FListView"_s);
    FListView->setRootIsDecorated(false);
    FListView->setItemsExpandable(false);
    FListView->setUniformRowHeights(true);
    FListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FListView->setSelectionMode(QAbstractItemView::SingleSelection);
    FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view shows the proxy. Rows taken from the selection are mapped back to roster rows in
    // SelectedRow().
    FSort = new TStudentSort(this);
    FSort->setSourceModel(&session.Roster());
    FListView->setModel(FSort);
    FListView->header()->setSectionsClickable(true);
    // The sort indicator is hidden and header clicks go to TStudentSort::SortByColumn instead of
    // the view's own sorting.
    FListView->header()->setSortIndicatorShown(false);
    FListView->header()->setStretchLastSection(false);
    v->addWidget(FClassLabel);
    v->addWidget(FListView, 1);
    setCentralWidget(central);

    // The order matters. Menus wrap actions built in buildActions, and FInvigilator, FClock and
    // FListMenu must exist before the connections below use them.
    buildActions();
    buildMenus();
    buildToolBars();
    auto *status = new QLabel(u"正在考试中"_s, this);
    status->setObjectName(u"FStatusText"_s);
    statusBar()->addWidget(status, 1);

    FClockTimer = new QTimer(this);
    connect(FClockTimer, &QTimer::timeout, this, [this] {
        FClock->setText(QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat));
    });
    // The clock label refreshes once a second.
    FClockTimer->start(1000);

    connect(FListView->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        FSort->SortByColumn(column);
        // The selected roster row may change with the new order, so the enabling is checked again.
        UpdateActions();
    });
    connect(FListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { FListMenu->popup(FListView->viewport()->mapToGlobal(pos)); });
    connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TManageDlg::UpdateActions);
    connect(FListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TManageDlg::UpdateActions);
    const TStudents *roster = &session.Roster();
    connect(roster, &QAbstractItemModel::dataChanged, this, &TManageDlg::UpdateActions);
    connect(roster, &QAbstractItemModel::rowsInserted, this, &TManageDlg::UpdateActions);
    connect(roster, &QAbstractItemModel::modelReset, this, &TManageDlg::UpdateActions);
    // A reset of the proxy can change the roster's columns, so their widths are applied again.
    connect(FSort, &QAbstractItemModel::modelReset, this, &TManageDlg::applyColumns);
    connect(&session, &TExamSession::ExamStarted, this, [this] {
        FClassLabel->setText(FSession.ClassLabel());
        UpdateActions();
    });
    connect(&session, &TExamSession::ExamStopped, this, [this] {
        FClassLabel->setText(FSession.ClassLabel());
        UpdateActions();
    });
    // A message of the session is shown after its handler has returned, one box at a time.
    connect(&session, &TExamSession::ErrorReported, this, &TManageDlg::showError, Qt::QueuedConnection);
    // A refused peer (a pupil's machine sending what it may not) goes to the status line only.
    connect(&session, &TExamSession::PeerRefused, this,
            [this](const QString &message) { statusBar()->showMessage(message, 30000); });
    // This connection is made before the text is set, so the initial setText also hands the
    // session's own name back through SetInvigilator whenever it differs from the empty field.
    connect(FInvigilator, &QLineEdit::textChanged, this,
            [this](const QString &name) { FSession.SetInvigilator(name); });
    FInvigilator->setText(session.Invigilator());

    applyColumns();
    UpdateActions();
    resize(760, 520);
}

TManageDlg::~TManageDlg() = default;

void TManageDlg::buildActions()
{
    auto make = [this](const QString &caption, const QString &name, const QString &hint,
                       void (TManageDlg::*fn)()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(name);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    FAcStart = make(u"开始考试"_s, u"FAcStart"_s, u"开始考试"_s, &TManageDlg::StartExam);
    FAcStop = make(u"停止考试"_s, u"FAcStop"_s, u"停止考试"_s, &TManageDlg::StopExam);
    FAcAddStudent = make(u"增加考生"_s, u"FAcAddStudent"_s, u"增加学生"_s, &TManageDlg::AddStudent);
    FAcReExam = make(u"允许重考"_s, u"FAcReExam"_s, u"允许指定的学生重新开始考试"_s, &TManageDlg::ReExam);
    FAcForceHandIn =
        make(u"强制交卷"_s, u"FAcForceHandIn"_s, u"强制指定的学生交卷"_s, &TManageDlg::ForceHandIn);
    // Both this menu item and the tool-bar item "增加考生" open the same records dialog through
    // AddStudent.
    FAcStudents = make(u"增加、删除考生(&A)..."_s, u"FAcStudents"_s, u"增加学生"_s, &TManageDlg::AddStudent);
    FAcImportPaper =
        make(u"导入试卷集(&I)..."_s, u"FAcImportPaper"_s, u"导入学生试卷集文件"_s, &TManageDlg::ImportPaper);
    FAcReplyDir =
        make(u"学生答卷文件(&F)..."_s, u"FAcReplyDir"_s, u"学生答卷保存的文件"_s, &TManageDlg::ReplyDir);
    FAcExportAllowID =
        make(u"导出准考证(&X)..."_s, u"FAcExportAllowID"_s, QString(), &TManageDlg::ExportAllowID);
    FAcImportStudents =
        make(u"导入考生(&I)..."_s, u"FAcImportStudents"_s, QString(), &TManageDlg::ImportStudents);
    FAcBackup = make(u"备份答卷(&B)..."_s, u"FAcBackup"_s, QString(), &TManageDlg::Backup);
    FAcRestore = make(u"还原答卷(&R)..."_s, u"FAcRestore"_s, QString(), &TManageDlg::Restore);
    FAcClear =
        make(u"删除答卷(&I)..."_s, u"FAcClear"_s, u"初始化学生数据(删除成绩及答卷)"_s, &TManageDlg::ClearDJ);
    FAcExportDJ = make(u"导出答卷(&X)..."_s, u"FAcExportDJ"_s, QString(), &TManageDlg::ExportDJ);
    FAcRefusals = make(u"未收答卷(&U)..."_s, u"FAcRefusals"_s, u"被拒收或保存失败的答卷及其原因"_s,
                       &TManageDlg::Refusals);
    FAcExit = new QAction(u"退出(&E)"_s, this);
    FAcExit->setObjectName(u"FAcExit"_s);
    connect(FAcExit, &QAction::triggered, this, &TManageDlg::close);
    FAcNewUser = new QAction(u"新用户(&N)..."_s, this);
    FAcNewUser->setObjectName(u"FAcNewUser"_s);
    FAcRePassword = new QAction(u"更改登录密码(&R)..."_s, this);
    FAcRePassword->setObjectName(u"FAcRePassword"_s);
    FAcDelUser = new QAction(u"删除用户(&D)..."_s, this);
    FAcDelUser->setObjectName(u"FAcDelUser"_s);
    // One slot serves all three user items. The number chooses the dialog in userDialog: 0 new, 1
    // password, 2 delete.
    connect(FAcNewUser, &QAction::triggered, this, [this] { userDialog(0); });
    connect(FAcRePassword, &QAction::triggered, this, [this] { userDialog(1); });
    connect(FAcDelUser, &QAction::triggered, this, [this] { userDialog(2); });
    FAcHelp = new QAction(u"帮助(&H)..."_s, this);
    FAcHelp->setObjectName(u"FAcHelp"_s);
    FAcHelp->setShortcut(QKeySequence::HelpContents);
    // With the application-wide context, F1 also opens the help while another of the program's
    // windows has focus.
    FAcHelp->setShortcutContext(Qt::ApplicationShortcut);
    connect(FAcHelp, &QAction::triggered, this, [] { ShowHelp(u"Manage.chm"_s); });
    FAcAbout = new QAction(u"关于(&A)..."_s, this);
    FAcAbout->setObjectName(u"FAcAbout"_s);
    connect(FAcAbout, &QAction::triggered, this, &TManageDlg::About);
}

void TManageDlg::buildMenus()
{
    // The exam's items under their menu captions, shared by "考试管理" and the list's menu.
    QAction *start = ownAction(this, FAcStart, u"开始考试(&S)..."_s);
    // "T" is free in the exam menu, in the list's menu and among the menu bar's titles; the
    // tool bar keeps the plain caption.
    QAction *stop = ownAction(this, FAcStop, u"停止考试(&T)"_s);
    QAction *addStudent = ownAction(this, FAcAddStudent, u"增加考生(&A)..."_s);
    QAction *reExam = ownAction(this, FAcReExam, u"允许重考(&R)..."_s);
    QAction *forceHandIn = ownAction(this, FAcForceHandIn, u"强制交卷(&F)..."_s);

    QMenu *exam = menuBar()->addMenu(u"考试管理(&E)"_s);
    exam->addActions({start, stop});
    exam->addSeparator();
    exam->addActions({addStudent, reExam, forceHandIn});
    exam->addSeparator();
    exam->addAction(FAcExit);

    QMenu *students = menuBar()->addMenu(u"考生(&S)"_s);
    students->addActions({FAcStudents, FAcExportAllowID, FAcImportStudents});

    QMenu *papers = menuBar()->addMenu(u"试卷(&P)"_s);
    papers->addAction(FAcImportPaper);

    QMenu *sheets = menuBar()->addMenu(u"答卷(&D)"_s);
    sheets->addAction(FAcBackup);
    sheets->addAction(FAcRestore);
    ownItem(sheets, FAcClear, u"清除答卷(&I)..."_s);
    sheets->addSeparator();
    sheets->addAction(FAcExportDJ);
    // The same restore action appears a second time under an import caption, because restoring
    // also reads files that an export wrote.
    ownItem(sheets, FAcRestore, u"导入答卷(&P)..."_s);
    sheets->addSeparator();
    ownItem(sheets, FAcReplyDir, u"考生答卷保存位置(&D)..."_s);
    sheets->addSeparator();
    sheets->addAction(FAcRefusals);

    QMenu *users = menuBar()->addMenu(u"用户(&U)"_s);
    users->addActions({FAcNewUser, FAcRePassword, FAcDelUser});

    QMenu *help = menuBar()->addMenu(u"帮助(&H)"_s);
    help->addActions({FAcHelp, FAcAbout});
    addAction(FAcHelp); // F1 anywhere in the window

    FListMenu = new QMenu(this);
    FListMenu->setObjectName(u"FListMenu"_s);
    FListMenu->addActions({start, stop});
    FListMenu->addSeparator();
    // The list's menu reuses the same caption copies as the exam menu, so both stay enabled in
    // step with the tool bar.
    FListMenu->addActions({addStudent, forceHandIn, reExam});
}

void TManageDlg::buildToolBars()
{
    QToolBar *manage = addToolBar(u"考试管理"_s);
    manage->setObjectName(u"FManageBar"_s);
    manage->addAction(FAcAddStudent);
    manage->addAction(FAcReExam);
    manage->addAction(FAcForceHandIn);
    QToolBar *start = addToolBar(u"开始考试"_s);
    start->setObjectName(u"FStartBar"_s);
    start->addAction(FAcStart);
    start->addAction(FAcStop);
    QToolBar *teacher = addToolBar(u"教师称呼"_s);
    teacher->setObjectName(u"FTeacherBar"_s);
    teacher->addWidget(new QLabel(u"监考教师"_s, teacher));
    FInvigilator = new QLineEdit(teacher);
    FInvigilator->setObjectName(u"FInvigilator"_s);
    FInvigilator->setMaximumWidth(140);
    teacher->addWidget(FInvigilator);
    FClock = new QLabel(teacher);
    FClock->setObjectName(u"FClock"_s);
    FClock->setMinimumWidth(90);
    FClock->setAlignment(Qt::AlignCenter);
    teacher->addWidget(FClock);
}

void TManageDlg::applyColumns()
{
    const TStudents &roster = FSession.Roster();
    // Widths come from the roster per column, and the roster's mode decides how many columns there
    // are.
    for (int c = 0; c < roster.columnCount(); ++c)
        FListView->setColumnWidth(c, roster.ColumnWidth(c));
}

int TManageDlg::SelectedRow() const
{
    const QModelIndexList rows = FListView->selectionModel()->selectedRows();
    // Returns -1 when nothing is selected. CanForceHandIn and ForceHandIn receive or check that
    // value.
    if (rows.isEmpty())
        return -1;
    // Single selection means the first selected row is the only one. It is mapped through the
    // proxy to the roster's row.
    return FSort->mapToSource(rows.constFirst()).row();
}

void TManageDlg::UpdateActions()
{
    const bool running = FSession.ExamRunning();
    FAcStart->setEnabled(!running);
    FAcStop->setEnabled(running);
    // Force hand-in depends on the selected student's state, not only on whether an exam is
    // running.
    FAcForceHandIn->setEnabled(FSession.CanForceHandIn(SelectedRow()));
    // These setup items are off while an exam runs. Start, stop and hand-in are handled above, and
    // adding students, re-exam and refusals are never disabled here.
    for (QAction *a : {FAcImportPaper, FAcReplyDir, FAcExportAllowID, FAcImportStudents, FAcBackup,
                       FAcRestore, FAcClear, FAcExportDJ})
        a->setEnabled(!running);
}

void TManageDlg::BringForward()
{
    // A minimized window is restored first, then raised, activated and flagged for the user's
    // attention.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    QApplication::alert(this);
}

void TManageDlg::showError(const QString &message)
{
    // Every message is queued first. A box shown below runs its own event loop, so another queued
    // error can arrive during it.
    FErrors.append(message);
    // A call that arrives while a box is open only adds its message. The loop that is already
    // running shows it later.
    if (FShowingError)
        return;
    FShowingError = true;
    while (!FErrors.isEmpty())
        FPrompter->Show(this, FErrors.takeFirst(), u"错误"_s, MsgIcon::Error);
    FShowingError = false;
}

void TManageDlg::StartExam()
{
    if (FSession.ExamRunning())
        return;
    bool rebuild = true;
    {
        TStartExamDlg dlg(FSession, FPrompter, this);
        if (dlg.exec() == QDialog::Accepted) {
            const TResult<void> started = FSession.Start(dlg.Params());
            const QString message = started.Text();
            switch (TStartResult(started.Code())) {
            case TStartResult::Ok:
            case TStartResult::Running:
                break;
            case TStartResult::ClassUnknown:
                FPrompter->Show(this, message, u"提示"_s, MsgIcon::Error);
                // An unknown class keeps the roster's current mode. The other failures still
                // rebuild it below.
                rebuild = false;
                break;
            case TStartResult::PaperSetUnopened:
                FPrompter->Show(this, message, u"提示"_s, MsgIcon::Error);
                break;
            case TStartResult::PaperUnopened:
                FPrompter->Show(this, message, u"提示"_s, MsgIcon::Information);
                break;
            }
        }
    }
    // The roster is rebuilt from the session's TK() and IsOneClass() only when no exam is running
    // afterwards, so a running exam keeps its list.
    if (rebuild && !FSession.ExamRunning())
        FSession.Roster().SetMode(FSession.TK(), FSession.IsOneClass());
    applyColumns();
    FClassLabel->setText(FSession.ClassLabel());
    UpdateActions();
    FListView->setFocus();
}

void TManageDlg::StopExam()
{
    if (const TResult<void> stopped = FSession.Stop(); !stopped)
        FPrompter->Show(this, stopped.Text(), u"提示"_s, MsgIcon::Information);
    FClassLabel->setText(FSession.ClassLabel());
    UpdateActions();
}

void TManageDlg::ForceHandIn()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QString question = FSession.ForceHandInQuestion(row);
    // An empty question means the session has nothing to ask for this row, so nothing happens.
    if (question.isEmpty() || FPrompter->Ask(this, question, u"提示"_s) != TButton::Yes)
        return;
    FSession.ForceHandIn(row);
}

void TManageDlg::ReExam()
{
    execDialog<TReExamDlg>(FSession, FPrompter, this);
}

void TManageDlg::AddStudent()
{
    execDialog<TStuRecordsDlg>(FSession, FPrompter, this);
    // Students added to the exam class during the exam join the roster, so they can log in.
    FSession.AddMissingClassStudents();
}

void TManageDlg::ImportPaper()
{
    TImportDlg dlg(FPrompter, this);
    if (dlg.exec() == QDialog::Accepted)
        FPrompter->Show(this, u"试卷导入完成！"_s, u"提示"_s, MsgIcon::Information);
}

void TManageDlg::ReplyDir()
{
    TReplyDirDlg dlg(FSession.Settings().DJFile, this);
    // The new root is passed to the session only when the dialog is confirmed.
    if (dlg.exec() == QDialog::Accepted)
        FSession.SetAnswerSheetRoot(dlg.Folder());
}

void TManageDlg::ExportAllowID()
{
    execDialog<TExportAllowIDDlg>(FSession, FPrompter, this);
}

void TManageDlg::ImportStudents()
{
    execDialog<TImportStudentsDlg>(FSession, FPrompter, this);
}

void TManageDlg::Backup()
{
    // Backup, restore and export all get the session's database and the root of the answer-sheet
    // store.
    execDialog<TBackupDlg>(FSession.Db(), FSession.Store().Root(), FPrompter, this);
}

void TManageDlg::Restore()
{
    execDialog<TRestoreDlg>(FSession.Db(), FSession.Store().Root(), FPrompter, this);
}

void TManageDlg::ClearDJ()
{
    execDialog<TClearDJDlg>(FSession, FPrompter, this);
}

void TManageDlg::ExportDJ()
{
    execDialog<TExportDJDlg>(FSession.Db(), FSession.Store().Root(), FPrompter, this);
}

void TManageDlg::Refusals()
{
    execDialog<TRefusalsDlg>(FSession, FPrompter, this);
}

void TManageDlg::About()
{
    QMessageBox box(QMessageBox::Information, u"关于"_s, u"琦渊中小学《信息技息》考试系统\n考试管理 2.3"_s,
                    QMessageBox::Ok, this);
    box.setObjectName(u"FAboutBox"_s);
    box.button(QMessageBox::Ok)->setText(u"确定(&O)"_s);
    box.exec();
}

void TManageDlg::userDialog(int which)
{
    QString error;
    // Each user dialog opens its own connection to the users database. It stays open until the
    // dialog returns, and an error opening it is shown instead.
    const auto conn = TDbConnection::Open(TDbSettings::Read(DbRole::Users), &error);
    if (!conn) {
        FPrompter->Show(this, error, u"错误"_s, MsgIcon::Error);
        return;
    }
    if (which == 0) {
        execDialog<TNewUserDlg>(conn->Database(), this);
    } else if (which == 1) {
        execDialog<TRePasswordDlg>(conn->Database(), this);
    } else {
        execDialog<TDelUserDlg>(conn->Database(), this);
    }
}

void TManageDlg::closeEvent(QCloseEvent *event)
{
    // Only a running exam needs a confirmation, and FForcedClose skips it. A No keeps the window
    // open.
    if (FSession.ExamRunning() && !FForcedClose &&
        FPrompter->Ask(this, u"请确实要退出吗？"_s, u"考试管理"_s) != TButton::Yes) {
        event->ignore();
        return;
    }
    // After acceptance the clock stops, the exam is forced to stop and the settings are saved, in
    // that order and whether or not an exam was running.
    FClockTimer->stop();
    FSession.ForceStop();
    FSession.SaveSettings();
    event->accept();
}

} // namespace exam
