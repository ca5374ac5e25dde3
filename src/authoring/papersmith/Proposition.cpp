/*
 * The main authoring window. It stacks, under a caption label, a paper-set view (grade tree and
 * paper list) and a paper view (question menu, one editor per question kind, and a properties
 * panel). Every action is connected to a slot here; the slot forwards the work to TAuthoring and
 * then refreshes widgets, while TAuthoring reports back through StateChanged and decides through
 * Enabled which actions are on. FFilling is set while the code writes into widgets itself, so
 * their change signals neither reach the model nor mark the paper dirty; FRenaming does the same
 * for the list's in-place rename. FShownGuid names the question shown in the editors, and that
 * question is stored back before another one replaces it.
 */
#include "Proposition.h"

#include "Choiceeditor.h"
#include "Connection.h"
#include "Deluserdlg.h"
#include "Filedialog.h"
#include "Fillineditor.h"
#include "Gbk.h"
#include "Help.h"
#include "Import.h"
#include "Installroot.h"
#include "Newpapermuster.h"
#include "Newuserdlg.h"
#include "Operateeditor.h"
#include "Repassworddlg.h"
#include "Stdbox.h"
#include "Typingeditor.h"
#include "Vxmenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

// An action named for the tests ("AcSave" for FAcSave).
QAction *action(QObject *parent, const QString &name, const QString &caption, const QString &shortHint,
                const QString &longHint, QStyle::StandardPixmap icon = QStyle::SP_CustomBase)
{
    auto *a = new QAction(caption, parent);
    a->setObjectName(name);
    if (!shortHint.isEmpty())
        a->setToolTip(shortHint);
    if (!longHint.isEmpty())
        a->setStatusTip(longHint);
    // SP_CustomBase is the default, and it means the action gets no icon.
    if (icon != QStyle::SP_CustomBase)
        a->setIcon(QApplication::style()->standardIcon(icon));
    return a;
}

QList<QPixmap> menuImages()
{
    // Unmarked and marked tiles of the four kinds, in the order of KindImage.
    const QColor colours[4] = {QColor(70, 110, 180), QColor(60, 150, 90), QColor(170, 120, 40),
                               QColor(150, 60, 60)};
    return KindTiles(colours);
}

} // namespace

TPropositionDlg::TPropositionDlg(QWidget *parent)
    : QMainWindow(parent), FMusterTree(new QTreeWidget), FMusterList(new QTreeWidget), FTreeView(FMusterTree),
      FListView(FMusterList)
{
    FMusterTree->setObjectName(u"MusterTree"_s);
    FMusterList->setObjectName(u"MusterList"_s);
    setWindowTitle(u"琦渊中小学《信息技术》考试系统-命题程序2.3"_s);
    resize(615, 455);
    // The window is centred on the primary screen's available area when a screen exists.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    // Actions come first because the menus and tool bars add them. BuildPaperView creates
    // FQuestionMenu, FOperate and the other editors that the lines below use.
    BuildActions();
    BuildMenus();
    BuildToolBars();
    BuildSetView();
    BuildPaperView();

    // TAuthoring is created only after every widget exists. UpdateActions returns early while it
    // is null, so signals fired during building do no harm.
    FMenuQuestions = std::make_unique<TVXMenuQuestions>(*FQuestionMenu);
    FAuthoring = std::make_unique<TAuthoring>(static_cast<TAuthorUi *>(this), &FTreeView, &FListView,
                                              FMenuQuestions.get());
    connect(FAuthoring.get(), &TAuthoring::StateChanged, this, &TPropositionDlg::UpdateActions);
    FAuthoring->Start();
    // The student folder is known only after Start, so its tooltip and the operation editor's
    // folder box are filled here.
    FUpdateFolderButton->setToolTip(FAuthoring->StudentDir());
    FOperate->SetStudentDir(FAuthoring->StudentDir());

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    FViewCaption = new QLabel(u"试卷集"_s, central);
    FViewCaption->setObjectName(u"ViewCaption"_s);
    QFont bold = FViewCaption->font();
    bold.setBold(true);
    FViewCaption->setFont(bold);
    FViewCaption->setAutoFillBackground(true);
    FViewCaption->setStyleSheet(u"background: grey; color: white; padding: 2px;"_s);
    v->addWidget(FViewCaption);
    FViews = new QStackedWidget(central);
    FViews->addWidget(FMusterPanel);
    FViews->addWidget(FPaperPanel);
    v->addWidget(FViews, 1);
    setCentralWidget(central);
    statusBar()->showMessage(u"中小学《信息技术》考试系统-命题程序"_s);

    auto *clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this,
            [this] { FClock->setText(QTime::currentTime().toString(u"HH:mm:ss"_s)); });
    // The clock label is updated every second and also once now, so it is not empty during the
    // first second.
    clock->start(1000);
    FClock->setText(QTime::currentTime().toString(u"HH:mm:ss"_s));
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { ShowHelp(u"Propesition.chm"_s); });
    // The window starts on the choice editor with editing off, and with the view and actions
    // matching TAuthoring's state.
    ShowKind(qkChoice);
    SetEditing(qkChoice, false);
    ApplyView();
    UpdateActions();
}

TPropositionDlg::~TPropositionDlg()
{
    // Nothing is set again while the window goes (its lists announce their removal): the
    // paper model talks to the menu until it goes.
    FAuthoring->disconnect(this);
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    FAuthoring.reset();
}

void TPropositionDlg::BuildActions()
{
    FAcNewFile = action(this, u"AcNewFile"_s, u"新建试卷集(&N)"_s, u"新建试卷集"_s, u"新建试卷集文件"_s,
                        QStyle::SP_FileIcon);
    FAcOpenFile = action(this, u"AcOpenFile"_s, u"打开试卷集(&O)"_s, u"打开试卷集"_s, u"打开试卷集"_s,
                         QStyle::SP_DialogOpenButton);
    FAcSave = action(this, u"AcSave"_s, u"保存试卷集(&S)"_s, u"保存试卷集"_s, u"保存试卷集到文件"_s,
                     QStyle::SP_DialogSaveButton);
    FAcNewGrade = action(this, u"AcNewGrade"_s, u"新建年级(&G)"_s, u"新建年级"_s, u"新建试卷集文件中的年级"_s,
                         QStyle::SP_FileDialogNewFolder);
    FAcNewPaper = action(this, u"AcNewPaper"_s, u"新建试卷(&P)"_s, u"新建试卷"_s, u"新建一份试卷"_s,
                         QStyle::SP_FileDialogDetailedView);
    FAcOpenPaper = action(this, u"AcOpenPaper"_s, u"打开试卷(&M)"_s, u"打开试卷"_s, u"打开试卷"_s,
                          QStyle::SP_DirOpenIcon);
    FAcImport =
        action(this, u"AcImport"_s, u"导入试卷(&I)"_s, u"导入试卷"_s, u"导入试卷"_s, QStyle::SP_ArrowDown);
    FAcDelGrade = action(this, u"AcDelGrade"_s, u"删除年级(&Z)"_s, u"删除年级"_s, u"删除年级"_s);
    FAcDelPaper = action(this, u"AcDelPaper"_s, u"删除试卷(&D)"_s, u"删除试卷"_s, u"删除试卷"_s);
    FAcSwitch =
        action(this, u"AcSwitch"_s, u"切换视图(X)"_s, u"切换视图"_s, u"切换视图"_s, QStyle::SP_BrowserReload);
    FAcExit = action(this, u"AcExit"_s, u"退出(&E)"_s, QString(), QString());
    FAcTmpDir =
        action(this, u"AcTmpDir"_s, u"临时文件夹"_s, u"临时文件夹"_s, u"打开试卷时需要使用的临时文件夹"_s);
    FAcAdd = action(this, u"AcAdd"_s, u"增加"_s, u"增加试题"_s, u"增加试题"_s);
    FAcInsert = action(this, u"AcInsert"_s, u"插入"_s, u"插入试题"_s, u"插入试题"_s);
    FAcModify = action(this, u"AcModify"_s, u"修改"_s, u"修改试题"_s, u"修改试题"_s);
    FAcDelete = action(this, u"AcDelete"_s, u"删除"_s, u"删除试题"_s, u"删除试题"_s);
    FAcNewUser = action(this, u"AcNewUser"_s, u"新用户(&N)..."_s, QString(), QString());
    FAcRePassword = action(this, u"AcRePassword"_s, u"更改密码(&R)..."_s, QString(), QString());
    FAcDelUser = action(this, u"AcDelUser"_s, u"删除用户(&D)..."_s, QString(), QString());
    FAcHelp = action(this, u"AcHelp"_s, u"帮助(&H)..."_s, QString(), QString());
    FAcAbout = action(this, u"AcAbout"_s, u"关于(&A)..."_s, QString(), QString());

    connect(FAcNewFile, &QAction::triggered, this, &TPropositionDlg::NewFile);
    // An empty path makes OpenFile ask for a file.
    connect(FAcOpenFile, &QAction::triggered, this, [this] { OpenFile(QString()); });
    connect(FAcSave, &QAction::triggered, this, &TPropositionDlg::Save);
    connect(FAcNewGrade, &QAction::triggered, this, &TPropositionDlg::NewGrade);
    connect(FAcNewPaper, &QAction::triggered, this, &TPropositionDlg::NewPaper);
    connect(FAcOpenPaper, &QAction::triggered, this, &TPropositionDlg::OpenPaper);
    connect(FAcImport, &QAction::triggered, this, &TPropositionDlg::ImportPapers);
    connect(FAcDelGrade, &QAction::triggered, this, &TPropositionDlg::DeleteGrade);
    connect(FAcDelPaper, &QAction::triggered, this, &TPropositionDlg::DeletePaper);
    connect(FAcSwitch, &QAction::triggered, this, &TPropositionDlg::SwitchView);
    connect(FAcExit, &QAction::triggered, this, &QWidget::close);
    connect(FAcTmpDir, &QAction::triggered, this, &TPropositionDlg::StudentFolder);
    connect(FAcAdd, &QAction::triggered, this, [this] { AddQuestion(false); });
    connect(FAcInsert, &QAction::triggered, this, [this] { AddQuestion(true); });
    connect(FAcModify, &QAction::triggered, this, &TPropositionDlg::ModifyQuestion);
    connect(FAcDelete, &QAction::triggered, this, &TPropositionDlg::DeleteQuestion);
    // The number picks the dialog: 0 is a new user, 1 changes a password, and any other value
    // deletes a user.
    connect(FAcNewUser, &QAction::triggered, this, [this] { UserDialog(0); });
    connect(FAcRePassword, &QAction::triggered, this, [this] { UserDialog(1); });
    connect(FAcDelUser, &QAction::triggered, this, [this] { UserDialog(2); });
    connect(FAcHelp, &QAction::triggered, this, [] { ShowHelp(u"Propesition.chm"_s); });
    connect(FAcAbout, &QAction::triggered, this,
            [this] { box::Info(this, u"琦渊中小学《信息技术》考试系统-命题程序2.3"_s, u"关于"_s); });
}

// The menus and the list's popup menu over the actions.
void TPropositionDlg::BuildMenus()
{
    QMenu *file = menuBar()->addMenu(u"文件(&F)"_s);
    file->addActions({FAcNewFile, FAcOpenFile, FAcSave});
    file->addSeparator();
    file->addAction(FAcNewGrade);
    file->addSeparator();
    file->addActions({FAcNewPaper, FAcOpenPaper});
    file->addSeparator();
    file->addAction(FAcImport);
    file->addSeparator();
    file->addActions({FAcDelGrade, FAcDelPaper});
    file->addSeparator();
    file->addAction(FAcSwitch);
    file->addSeparator();
    file->addAction(FAcExit);
    menuBar()->addMenu(u"编辑(&E)"_s)->addActions({FAcAdd, FAcInsert, FAcModify, FAcDelete});
    menuBar()->addMenu(u"设置(&S)"_s)->addAction(FAcTmpDir);
    menuBar()->addMenu(u"用户(&U)"_s)->addActions({FAcNewUser, FAcRePassword, FAcDelUser});
    menuBar()->addMenu(u"帮助(&H)"_s)->addActions({FAcHelp, FAcAbout});

    FPopup = new QMenu(this);
    FPopup->setObjectName(u"Popup"_s);
    FPopup->addActions({FAcNewFile, FAcOpenFile, FAcSave});
    FPopup->addSeparator();
    FPopup->addAction(FAcNewGrade);
    FPopup->addSeparator();
    FPopup->addActions({FAcNewPaper, FAcOpenPaper});
    FPopup->addSeparator();
    FPopup->addActions({FAcDelGrade, FAcDelPaper});
    FPopup->addSeparator();
    FPopup->addAction(FAcImport);
}

// The tool bars "文件" and "试卷内容" over the actions, and "教师称呼" with the teacher's
// name and the clock.
void TPropositionDlg::BuildToolBars()
{
    QToolBar *files = addToolBar(u"文件"_s);
    // Object names let the window's tool bar layout be saved and restored.
    files->setObjectName(u"文件"_s);
    files->addActions({FAcNewFile, FAcOpenFile, FAcSave});
    files->addSeparator();
    files->addActions({FAcNewGrade, FAcNewPaper, FAcOpenPaper});
    files->addSeparator();
    files->addAction(FAcImport);
    files->addSeparator();
    files->addAction(FAcSwitch);
    QToolBar *content = addToolBar(u"试卷内容"_s);
    content->setObjectName(u"试卷内容"_s);
    content->setToolButtonStyle(Qt::ToolButtonTextOnly);
    content->addActions({FAcAdd, FAcInsert});
    content->addSeparator();
    content->addActions({FAcModify, FAcDelete});
    QToolBar *teacher = addToolBar(u"教师称呼"_s);
    teacher->setObjectName(u"教师称呼"_s);
    teacher->addWidget(new QLabel(u"出卷教师"_s));
    FTeacherBox = new QComboBox;
    FTeacherBox->setObjectName(u"TeacherBox"_s);
    FTeacherBox->setEditable(true);
    FTeacherBox->addItem(u"老师"_s);
    FTeacherBox->setCurrentText(u"老师"_s);
    FTeacherBox->setToolTip(u"显示所有的老师的称呼"_s);
    FTeacherBox->setStatusTip(u"老师的称呼"_s);
    teacher->addWidget(FTeacherBox);
    FClock = new QLabel;
    FClock->setStatusTip(u"系统时间"_s);
    FClock->setContentsMargins(8, 0, 4, 0);
    teacher->addWidget(FClock);
    // The teacher's name reaches TAuthoring only when the user types it, not while AfterOpen fills
    // the box.
    connect(FTeacherBox, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (!FFilling)
            FAuthoring->SetTeacher(t);
    });
}

void TPropositionDlg::BuildSetView()
{
    FMusterPanel = new QWidget;
    auto *h = new QHBoxLayout(FMusterPanel);
    h->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(FMusterPanel);
    FMusterTree->setHeaderLabel(u"试卷集"_s);
    FMusterTree->setStatusTip(u"学生端的程序菜单项、打开的窗口、我的电脑"_s);
    FMusterList->setStatusTip(u"文件夹窗口"_s);
    TListWidgetView::Setup(FMusterList);
    // Editing starts from the edit key or a click on an already selected item. The result is
    // handled in ListRenamed.
    FMusterList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    for (QTreeWidget *w : {FMusterTree, FMusterList}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &p) { FPopup->popup(w->viewport()->mapToGlobal(p)); });
    }
    split->addWidget(FMusterTree);
    split->addWidget(FMusterList);
    split->setStretchFactor(1, 1);
    h->addWidget(split);
    // A new grade refills the list before the actions are updated, because enablement depends on
    // the list content.
    connect(FMusterTree, &QTreeWidget::currentItemChanged, this, [this] {
        RefreshList();
        UpdateActions();
    });
    // The actions follow the selection and the lists' content (a refill selects nothing).
    connect(FMusterList, &QTreeWidget::currentItemChanged, this, &TPropositionDlg::UpdateActions);
    for (QTreeWidget *w : {FMusterTree, FMusterList}) {
        connect(w->model(), &QAbstractItemModel::modelReset, this, &TPropositionDlg::UpdateActions);
        connect(w->model(), &QAbstractItemModel::rowsRemoved, this, &TPropositionDlg::UpdateActions);
        connect(w->model(), &QAbstractItemModel::rowsInserted, this, &TPropositionDlg::UpdateActions);
    }
    connect(FMusterList, &QTreeWidget::itemChanged, this, &TPropositionDlg::ListRenamed);
    connect(FMusterList, &QTreeWidget::itemDoubleClicked, this, &TPropositionDlg::ListDoubleClicked);
}

QWidget *TPropositionDlg::BuildProperties()
{
    auto *w = new QWidget;
    w->setFixedWidth(171);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(2, 2, 2, 2);
    auto *paper = new QGroupBox(u"试卷属性"_s, w);
    auto *pf = new QFormLayout(paper);
    FGradeBox = ReadOnlyBox(paper);
    FTitleBox = ReadOnlyBox(paper);
    FCountBox = ReadOnlyBox(paper);
    FSumBox = ReadOnlyBox(paper);
    pf->addRow(u"年    级"_s, FGradeBox);
    pf->addRow(u"标    题"_s, FTitleBox);
    pf->addRow(u"总 题 数"_s, FCountBox);
    pf->addRow(u"累计总分"_s, FSumBox);
    v->addWidget(paper);
    auto *folder = new QGroupBox(u"考生文件夹"_s, w);
    auto *fl = new QVBoxLayout(folder);
    FUpdateFolderButton = new QPushButton(u"更新考生文件夹内容"_s, folder);
    fl->addWidget(FUpdateFolderButton);
    v->addWidget(folder);
    connect(FUpdateFolderButton, &QPushButton::clicked, this, &TPropositionDlg::UpdateFolder);
    auto *time = new QGroupBox(u"考试时间"_s, w);
    auto *tf = new QFormLayout(time);
    FExamTimeBox = new QComboBox(time);
    FExamTimeBox->setObjectName(u"ExamTimeBox"_s);
    FExamTimeBox->setEditable(true);
    FExamTimeBox->addItems({u"20"_s, u"30"_s, u"40"_s, u"50"_s, u"60"_s, u"90"_s, u"120"_s});
    FExamTimeBox->setCurrentText(u"30"_s);
    FExamTimeBox->setValidator(new TDigitValidator(false, FExamTimeBox));
    tf->addRow(u"时间(分钟)"_s, FExamTimeBox);
    FOwnClockBox = new QCheckBox(u"打字测试独立计时"_s, time);
    FOwnClockBox->setObjectName(u"OwnClockBox"_s);
    FOwnClockBox->setChecked(true);
    tf->addRow(FOwnClockBox);
    v->addWidget(time);
    // Exam time and the own-clock option go to TAuthoring only on user input; values written by
    // AfterOpen are skipped through FFilling.
    connect(FExamTimeBox, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (!FFilling)
            FAuthoring->SetExamTime(t);
    });
    connect(FOwnClockBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!FFilling)
            FAuthoring->SetOwnClock(on);
    });
    // The filter lets eventFilter correct the exam time when focus leaves the box.
    FExamTimeBox->lineEdit()->installEventFilter(this);
    auto *question = new QGroupBox(u"题目属性"_s, w);
    auto *qf = new QFormLayout(question);
    FKindCount = ReadOnlyBox(question);
    FKindSum = ReadOnlyBox(question);
    qf->addRow(u"本类小题数"_s, FKindCount);
    qf->addRow(u"本类  总分"_s, FKindSum);
    FPoints = new QComboBox(question);
    FPoints->setObjectName(u"Points"_s);
    FPoints->setEditable(true);
    FPoints->addItems({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"7"_s, u"8"_s, u"9"_s, u"10"_s, u"15"_s,
                       u"20"_s, u"25"_s, u"30"_s, u"35"_s, u"40"_s, u"45"_s, u"50"_s});
    FPoints->setCurrentText(u"1"_s);
    FPoints->setValidator(new TDigitValidator(false, FPoints));
    FPointsLabel = new QLabel(u"本小题分值"_s, question);
    qf->addRow(FPointsLabel, FPoints);
    v->addWidget(question);
    v->addStretch();
    // The filter lets eventFilter remember the points on focus-in and apply them on focus-out.
    FPoints->lineEdit()->installEventFilter(this);
    // Typing in the points box only touches the paper and marks the change. The value is applied
    // when focus leaves the box or an entry is picked from the list.
    connect(FPoints, &QComboBox::editTextChanged, this, [this] {
        if (FFilling)
            return;
        FAuthoring->Touch();
        FPointsChanged = true;
    });
    connect(FPoints, &QComboBox::activated, this, [this] { ApplyPoints(); });
    return w;
}

void TPropositionDlg::BuildPaperView()
{
    FPaperPanel = new QWidget;
    auto *h = new QHBoxLayout(FPaperPanel);
    h->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(FPaperPanel);
    FQuestionMenu = new TVXMenu(split);
    FQuestionMenu->setObjectName(u"QuestionMenu"_s);
    FQuestionMenu->setMinimumWidth(60);
    FQuestionMenu->SetMainItemHeight(22);
    FQuestionMenu->SetSubItemHeight(60);
    FQuestionMenu->SetImage(menuImages());
    const QColor face = palette().button().color();
    // Each channel is brightened by 10 and wrapped by the mask, so 250 becomes (250+10)&0xFF = 4.
    const QColor menuColour((face.red() + 10) & 0xFF, (face.green() + 10) & 0xFF, (face.blue() + 10) & 0xFF);
    FQuestionMenu->SetBackColor(menuColour);
    FQuestionMenu->SetBtnColor(face);
    FQuestionMenu->SetUpDownBtnColor(face);
    for (int kind : kDisplayOrder)
        FQuestionMenu->AddItem(GroupGUID(kind), KindCaption(kind), -1, -1, kind == qkChoice);
    connect(FQuestionMenu, &TVXMenu::Click, this, &TPropositionDlg::MenuGroupClick);
    connect(FQuestionMenu, &TVXMenu::Changed, this, &TPropositionDlg::MenuChanged);
    connect(FQuestionMenu, &TVXMenu::Del, this, &TPropositionDlg::MenuDeleted);
    // Del is connected twice, and Qt runs the slots in connection order. MenuDeleted first moves
    // the selection, then UpdateActions sees the new selection.
    connect(FQuestionMenu, &TVXMenu::Del, this, &TPropositionDlg::UpdateActions);
    split->addWidget(FQuestionMenu);
    FEditors = new QStackedWidget(split);
    FEditors->setObjectName(u"Editors"_s);
    FChoice = new TChoiceEditor;
    FFillIn = new TFillInEditor;
    FTyping = new TTypingEditor;
    FOperate = new TOperateEditor;
    for (TQuestionEditor *e : std::initializer_list<TQuestionEditor *>{FChoice, FFillIn, FTyping, FOperate}) {
        FEditors->addWidget(e); // in display order
        connect(e, &TQuestionEditor::Changed, this, &TPropositionDlg::MarkDirty);
    }
    // The operation editor's "设置..." button opens the same student-folder dialog as the menu
    // action.
    connect(FOperate, &TOperateEditor::FolderClicked, this, &TPropositionDlg::StudentFolder);
    FFillIn->SetColour(menuColour);
    split->addWidget(FEditors);
    split->addWidget(BuildProperties());
    split->setSizes({145, 300, 171});
    split->setStretchFactor(1, 1);
    h->addWidget(split);
}

// --- prompts ----------------------------------------------------------------------------

void TPropositionDlg::Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon)
{
    // When set, FPrompter receives every message and question instead of a message box.
    if (FPrompter)
        return FPrompter->Show(parent, text, caption, icon);
    TBoxPrompter(this).Show(parent, text, caption, icon);
}

TButton TPropositionDlg::Ask(QWidget *parent, const QString &text, const QString &caption, TButton defaultButton)
{
    if (FPrompter)
        return FPrompter->Ask(parent, text, caption, defaultButton);
    return TBoxPrompter(this).Ask(parent, text, caption, defaultButton);
}

void TPropositionDlg::FlushEditor()
{
    // Stores the shown question only when there is one and it has unsaved edits.
    if (FShownGuid && FAuthoring->IsQuestionDirty())
        StoreShown();
}

// --- paper-set view ---------------------------------------------------------------------

void TPropositionDlg::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // A path in FOpenOnShow is opened once, after the window is first shown. It is cleared first
    // so a later show does not reopen it. The zero-delay timer lets the show finish before any
    // dialog the open raises.
    if (!FOpenOnShow.isEmpty()) {
        const QString path = FOpenOnShow;
        FOpenOnShow.clear();
        QTimer::singleShot(0, this, [this, path] { OpenFile(path); });
    }
}

void TPropositionDlg::OpenFile(const QString &path)
{
    // If SaveCheck returns false, the current set stays and no file is asked for or opened.
    if (!FAuthoring->SaveCheck())
        return;
    const QString chosen = !path.isEmpty() ? path
                                           : GetOpenFileName(this, QString(), DefaultFolder(u"试卷集"_s),
                                                             u"试卷集文件(*.TX *.tx)"_s);
    if (chosen.isEmpty())
        return;
    FAuthoring->OpenFile(chosen);
    // AfterOpen with ok false resets the editors and properties to show no paper.
    AfterOpen(false, QString(), QString());
}

void TPropositionDlg::NewFile()
{
    if (!FAuthoring->SaveCheck())
        return;
    TNewPaperMusterDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const TNext next = FAuthoring->CreateFile(dlg.Path());
    AfterOpen(false, QString(), QString());
    StartNext(next);
}

// The flow that the one before asked for (a new set asks for a grade, a grade for a paper, a
// new paper for its opening).
void TPropositionDlg::StartNext(TNext next)
{
    // Each step can ask for the next one: a new set may lead to NewGrade, a grade to NewPaper, and
    // a paper to OpenPaper. Any other value ends the chain.
    if (next == TNext::NewGrade)
        NewGrade();
    else if (next == TNext::NewPaper)
        NewPaper();
    else if (next == TNext::OpenPaper)
        OpenPaper();
}

void TPropositionDlg::NewGrade()
{
    TNewGradeDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const TNext next = FAuthoring->NewGrade(dlg.Grade());
    UpdateActions();
    StartNext(next);
}

void TPropositionDlg::NewPaper()
{
    TNewPaperDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QStringList captions;
    // Captions are collected before the call, because RefreshList below rebuilds the list.
    for (int i = 0; i < FMusterList->topLevelItemCount(); ++i)
        captions << FMusterList->topLevelItem(i)->text(0);
    const QString name = dlg.Name();
    const TNext next = FAuthoring->NewPaper(FTreeView.SelectedGrade(), name, captions);
    RefreshList();
    // After the refresh, the new paper is made current by its name, so a following OpenPaper opens
    // it. If several rows match, the last one wins.
    for (int i = 0; i < FMusterList->topLevelItemCount(); ++i)
        if (FMusterList->topLevelItem(i)->text(0) == name)
            FMusterList->setCurrentItem(FMusterList->topLevelItem(i));
    StartNext(next);
}

void TPropositionDlg::ImportPapers()
{
    if (!FAuthoring->SaveCheck())
        return;
    // Papers are imported into the grade selected in the tree. With no grade selected, the
    // destination grade is empty.
    TImportDlg dlg(FAuthoring->Muster(), FTreeView.SelectedGrade(), this);
    dlg.exec();
    // The list is refilled after the dialog closes, so imported papers show up.
    RefreshList();
}

void TPropositionDlg::DeleteGrade()
{
    const QString grade = FTreeView.SelectedGrade();
    if (grade.isEmpty())
        return;
    const bool wasCurrent = FAuthoring->PaperCurrent();
    // DeleteGrade is told whether the list shows any papers. The tree item is removed only when
    // the deletion succeeds.
    if (FAuthoring->DeleteGrade(grade, FMusterList->topLevelItemCount() > 0))
        delete FMusterTree->currentItem();
    // If the open paper went with the deletion, the view is reset as after a failed open.
    if (wasCurrent && !FAuthoring->PaperCurrent())
        AfterOpen(false, QString(), QString());
}

void TPropositionDlg::DeletePaper()
{
    QTreeWidgetItem *item = FMusterList->currentItem();
    const QString grade = FTreeView.SelectedGrade();
    if (!item || grade.isEmpty())
        return;
    const bool wasCurrent = FAuthoring->PaperCurrent();
    if (FAuthoring->DeletePaper(grade, item->text(0)))
        delete item;
    if (wasCurrent && !FAuthoring->PaperCurrent())
        AfterOpen(false, QString(), QString());
}

void TPropositionDlg::RefreshList()
{
    // FRenaming is set while the list is rebuilt and made editable, so ListRenamed ignores the
    // itemChanged signals these writes cause.
    FRenaming = true;
    FAuthoring->Muster().RefreshList();
    // Papers can be renamed in place; grades under the root cannot.
    const bool grade = FTreeView.GradeSelected();
    for (int i = 0; grade && i < FMusterList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = FMusterList->topLevelItem(i);
        it->setFlags(it->flags() | Qt::ItemIsEditable);
    }
    FRenaming = false;
}

void TPropositionDlg::ListRenamed(QTreeWidgetItem *item, int column)
{
    if (FRenaming || column != 0)
        return;
    // UserRole+2 holds the caption from before the edit. An item without it, or unchanged text, is
    // ignored.
    const QString old = item->data(0, Qt::UserRole + 2).toString();
    const QString now = item->text(0);
    if (old.isEmpty() || old == now)
        return;
    // Guards against the setData or setText below re-entering this slot through itemChanged.
    FRenaming = true;
    if (FTreeView.GradeSelected() && FAuthoring->RenamePaper(FTreeView.SelectedGrade(), old, now)) {
        item->setData(0, Qt::UserRole + 2, now);
        if (FAuthoring->PaperCurrent())
            FTitleBox->setText(FAuthoring->EditedPaperName());
    } else {
        // A refused rename, or one made while no grade is selected, puts the old caption back.
        item->setText(0, old);
    }
    FRenaming = false;
}

void TPropositionDlg::ListDoubleClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // With a grade selected, a double-click opens the paper. With the root selected, the row's
    // text is looked up as a grade and that grade is selected in the tree.
    if (FTreeView.GradeSelected()) {
        OpenPaper();
        return;
    }
    const TNodeId node = FTreeView.FindGrade(item->text(0));
    if (node != kNoNode)
        FTreeView.Select(node);
}

void TPropositionDlg::StudentFolder()
{
    TTmpDirDlg dlg(FAuthoring->StudentDir(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The dialog's folder was already checked by TTmpDirDlg::Choose. The tooltip and editor box
    // are refreshed from TAuthoring's value.
    FAuthoring->SetStudentDir(dlg.Folder());
    FUpdateFolderButton->setToolTip(FAuthoring->StudentDir());
    FOperate->SetStudentDir(FAuthoring->StudentDir());
}

void TPropositionDlg::UpdateFolder()
{
    // Opens the student folder in the desktop's file manager before telling TAuthoring.
    QDesktopServices::openUrl(QUrl::fromLocalFile(FAuthoring->StudentDir()));
    FAuthoring->FolderOpened();
}

void TPropositionDlg::UserDialog(int which)
{
    QString error;
    // Each user dialog gets a fresh connection. On failure the error text is shown and no dialog
    // opens.
    const auto conn = TDbConnection::Open(TDbSettings::Read(DbRole::Users), &error);
    if (!conn) {
        box::Error(this, error, u"错误"_s);
        return;
    }
    // dlg is declared after conn, so it is destroyed first and never outlives the connection it
    // uses.
    std::unique_ptr<QDialog> dlg;
    if (which == 0)
        dlg = std::make_unique<TNewUserDlg>(conn->Database(), this);
    else if (which == 1)
        dlg = std::make_unique<TRePasswordDlg>(conn->Database(), this);
    else
        dlg = std::make_unique<TDelUserDlg>(conn->Database(), this);
    dlg->exec();
}

void TPropositionDlg::closeEvent(QCloseEvent *e)
{
    // If TAuthoring::Close returns false, the close event is ignored and the window stays open.
    if (!FAuthoring->Close()) {
        e->ignore();
        return;
    }
    e->accept();
}

// --- the paper ----------------------------------------------------------------------------

void TPropositionDlg::OpenPaper()
{
    const QString grade = FTreeView.SelectedGrade();
    QTreeWidgetItem *item = FMusterList->currentItem();
    if (grade.isEmpty() || !item || item->text(0).isEmpty())
        return;
    const QString paper = item->text(0);
    // A wait cursor covers the open and is restored whatever the result.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = FAuthoring->OpenPaper(grade, paper);
    QApplication::restoreOverrideCursor();
    AfterOpen(ok, grade, paper);
}

void TPropositionDlg::AfterOpen(bool ok, const QString &grade, const QString &paper)
{
    TAuthoring &a = *FAuthoring;
    RefreshList();
    // FShownGuid is cleared first, so no earlier question is stored into the newly opened paper.
    FShownGuid = 0;
    FFilling = true;
    FTeacherBox->setCurrentText(a.Teacher());
    FExamTimeBox->setCurrentText(a.ExamTimeText());
    FOwnClockBox->setChecked(a.OwnClock());
    FGradeBox->setText(ok ? grade : QString());
    FTitleBox->setText(ok ? paper : QString());
    // The current kind is saved here and set again after the reset below.
    const int kind = a.CurrentKind();
    // Every kind's editor gets empty fields (ShowQuestion with no subject), while FFilling keeps
    // them from touching the paper.
    for (int k : kDisplayOrder)
        FieldsToEditors(ShowQuestion(nullptr, k, FLastFields));
    FFilling = false;
    for (int k : kDisplayOrder)
        SetEditing(k, false);
    // The menu always returns to the choice group first, and to the remembered kind only when a
    // paper opened.
    FQuestionMenu->ExpandSubItem(GroupGUID(qkChoice));
    ShowKind(qkChoice);
    if (ok) {
        a.SetCurrentKind(kind);
        // A zero FirstGUID means the paper has no questions. Then only the counts are refreshed
        // and the points box is hidden.
        const qint32 first = a.Paper().FirstGUID();
        if (first) {
            ShowKind(kind);
            FQuestionMenu->ExpandSubItem(GroupGUID(kind));
            FQuestionMenu->SetSelItem(GroupGUID(kind), first);
        } else {
            RefreshProps(kind, 0);
        }
    }
    // The reset must not count as a change, so both dirty flags are cleared after all the filling
    // above.
    a.SetDirty(false, false);
    ApplyView();
    UpdateActions();
}

void TPropositionDlg::Save()
{
    FAuthoring->Save();
    RefreshList();
    UpdateActions();
}

void TPropositionDlg::SwitchView()
{
    // Switching views needs an open paper.
    if (!FAuthoring->PaperCurrent())
        return;
    FAuthoring->ToggleView();
    ApplyView();
}

void TPropositionDlg::ApplyView()
{
    const bool paper = FAuthoring->PaperView();
    if (paper) {
        FViews->setCurrentWidget(FPaperPanel);
        // In the paper view the caption names the current kind and whether it is read-only.
        SetViewCaption();
        FAcSwitch->setToolTip(u"显示试卷集"_s);
        FAcSwitch->setStatusTip(u"显示试卷集"_s);
    } else {
        FViewCaption->setText(u"试卷集"_s);
        FViewCaption->setStyleSheet(u"background: grey; color: white; padding: 2px;"_s);
        FViews->setCurrentWidget(FMusterPanel);
        FAcSwitch->setToolTip(u"显示试卷"_s);
        FAcSwitch->setStatusTip(u"显示试卷"_s);
    }
}

void TPropositionDlg::SetViewCaption()
{
    if (!FAuthoring->PaperView())
        return;
    const bool editing = FAuthoring->Editing();
    // When not editing, "(只读)" is added and the text turns reddish.
    FViewCaption->setText(KindCaption(FAuthoring->CurrentKind()) + (editing ? QString() : u"(只读)"_s));
    FViewCaption->setStyleSheet(editing ? u"background: grey; color: white; padding: 2px;"_s
                                        : u"background: grey; color: rgb(128, 64, 64); padding: 2px;"_s);
}

void TPropositionDlg::MarkDirty()
{
    if (!FFilling)
        FAuthoring->Touch();
}

void TPropositionDlg::ShowKind(int kind)
{
    // A negative DisplayIndex, for an unknown kind, leaves the editor page unchanged.
    const int index = DisplayIndex(kind);
    if (index >= 0)
        FEditors->setCurrentIndex(index);
}

void TPropositionDlg::MenuGroupClick(int id)
{
    // Only group heads (serial 0) of a known kind switch the kind here.
    if (SerialOfGUID(id) != 0 || !IsKind(KindOfGUID(id)))
        return;
    FAuthoring->SetCurrentKind(KindOfGUID(id));
    ShowKind(FAuthoring->CurrentKind());
    SetViewCaption();
}

void TPropositionDlg::MenuChanged(int last, int cur, int parent)
{
    TAuthoring &a = *FAuthoring;
    // The question being left is stored only if it is the one shown and has unsaved edits.
    if (last && FShownGuid == last && a.IsQuestionDirty()) {
        StoreShown();
        a.QuestionStored();
    }
    // A click on a group selects no question: the parent names the group.
    const int kind = KindOfGUID(cur ? cur : parent);
    if (!IsKind(kind))
        return;
    a.SetCurrentKind(kind);
    ShowKind(kind);
    // A question item that still exists in the paper is shown. A group head, or a GUID the paper
    // no longer has, shows blank fields for the kind.
    if (SerialOfGUID(cur) != 0 && a.Paper().FindQuestion(cur)) {
        FShownGuid = cur;
        DisplayQuestion(cur);
    } else {
        FShownGuid = 0;
        RefreshProps(kind, 0);
        // The dirty flags are saved and restored around the filling, so showing a blank question
        // does not count as an edit.
        const bool q = a.IsQuestionDirty(), p = a.IsPaperDirty();
        FFilling = true;
        FieldsToEditors(ShowQuestion(nullptr, kind, FLastFields));
        FFilling = false;
        a.SetDirty(q, p);
    }
    // Every selection change leaves edit mode; Add or Modify must turn it on again.
    SetEditing(kind, false);
    UpdateActions();
}

void TPropositionDlg::MenuDeleted(int, int after)
{
    // after is the item to select once one has been deleted; zero leaves the selection alone.
    if (after)
        FQuestionMenu->SetSelItem(GroupGUID(KindOfGUID(after)), after);
}

void TPropositionDlg::DisplayQuestion(qint32 guid)
{
    TAuthoring &a = *FAuthoring;
    // The dirty flags are kept across the fill, so showing a question never marks it edited.
    const bool q = a.IsQuestionDirty(), p = a.IsPaperDirty();
    const TSubject *subject = guid ? a.Paper().FindQuestion(guid) : nullptr;
    const int kind = subject ? subject->Kind : a.CurrentKind();
    FFilling = true;
    FieldsToEditors(ShowQuestion(subject, kind, FLastFields));
    FFilling = false;
    a.SetDirty(q, p);
    // A missing question gives points 0, which hides the points box.
    RefreshProps(kind, subject ? subject->Points : 0);
}

void TPropositionDlg::StoreShown()
{
    if (!FShownGuid)
        return;
    // Points are corrected and applied first, so the fields read below carry the final points
    // text.
    ApplyPoints();
    TQuestionFields fields = FieldsFromEditors();
    if (KindOfGUID(FShownGuid) == qkTyping) {
        // A value from FitTypingLimit is the old character limit that had to be cut to the source
        // text's length. The editor shows the new limits and the user is told both numbers.
        if (const std::optional<int> was = FitTypingLimit(fields.Typing)) {
            const QString length = QString::number(TypingTextChars(fields.Typing.Mother));
            FTyping->ShowLimits(fields.Typing);
            Show(u"打字测试的字符数(%1个字符)超过了母本的长度(%2个字符)，学生无法完成，已改为%2个字符。"_s
                     .arg(*was)
                     .arg(length),
                 u"提示"_s, MsgIcon::Information);
        }
    }
    FAuthoring->StoreQuestion(FShownGuid, fields);
    const TSubject *q = FAuthoring->Paper().FindQuestion(FShownGuid);
    // The counts are refreshed from the stored question, or hidden if it is gone.
    RefreshProps(KindOfGUID(FShownGuid), q ? q->Points : 0);
}

void TPropositionDlg::ApplyPoints()
{
    const QString text = PointsOnLeave(FPoints->currentText(), FRememberedPoints);
    if (text != FPoints->currentText()) {
        // The corrected text is written under FFilling, so the correction does not mark the paper
        // dirty.
        FFilling = true;
        FPoints->setCurrentText(text);
        FFilling = false;
    }
    const int value = NumberOr(text, FRememberedPoints);
    // Points are stored only when the user changed the box, a question is shown and the value
    // differs. For example, typing 5 over a remembered 3 stores 5 and remembers it.
    if (FPointsChanged && FShownGuid && value != FRememberedPoints) {
        FAuthoring->SetPoints(FShownGuid, value);
        RefreshProps(FAuthoring->CurrentKind(), value);
        FRememberedPoints = value;
    }
    // The change flag is cleared in every case, so a later focus-out does not store the value
    // again.
    FPointsChanged = false;
}

void TPropositionDlg::RefreshProps(int kind, int points)
{
    const TSubjects &paper = FAuthoring->Paper();
    FFilling = true;
    // Points 0 means no question is shown: the box and its label are hidden and the remembered
    // value stays.
    const bool shown = points != 0;
    FPoints->setVisible(shown);
    FPointsLabel->setVisible(shown);
    if (shown) {
        FPoints->setCurrentText(QString::number(points));
        FRememberedPoints = points;
    }
    // The paper totals add up every kind in kDisplayOrder; the kind boxes show only the given
    // kind.
    qint64 count = 0, sum = 0;
    for (int k : kDisplayOrder) {
        count += paper.Count(k);
        sum += paper.PointSum(k);
    }
    FCountBox->setText(QString::number(count));
    FSumBox->setText(QString::number(sum));
    FKindCount->setText(QString::number(paper.Count(kind)));
    FKindSum->setText(QString::number(paper.PointSum(kind)));
    FFilling = false;
}

void TPropositionDlg::SetEditing(int kind, bool on)
{
    FAuthoring->SetEditing(on);
    FPoints->setEnabled(on);
    if (TQuestionEditor *e = Editor(kind))
        e->SetEditable(on);
    SetViewCaption();
    UpdateActions();
}

void TPropositionDlg::AddQuestion(bool insert)
{
    TAuthoring &a = *FAuthoring;
    if (!a.PaperCurrent())
        return;
    const int kind = a.CurrentKind();
    const qint32 selected = FQuestionMenu->GetSelGUID();
    // Insert goes before the selected item only when it is a question of the current kind, not a
    // group head. Otherwise, and always for Add, -1 appends at the end.
    const qint32 before =
        insert && SerialOfGUID(selected) != 0 && KindOfGUID(selected) == kind ? selected : -1;
    const qint32 guid = a.AddQuestion(before);
    // A zero GUID means nothing was added, and the menu is left unchanged.
    if (!guid)
        return;
    if (before != -1)
        FQuestionMenu->InsertSubItem(GroupGUID(kind), guid, KindImage(kind, false), before);
    else
        FQuestionMenu->AddItem(guid, QString(), GroupGUID(kind), KindImage(kind, false), false);
    FQuestionMenu->SetTH(GroupGUID(kind));
    FQuestionMenu->SetSelItem(GroupGUID(kind), guid);
    FTyping->SetFresh(kind == qkTyping); // its character boxes take the text's length
    // The new question opens in edit mode with focus on its main box.
    SetEditing(kind, true);
    Editor(kind)->FocusMain();
    UpdateActions();
}

void TPropositionDlg::ModifyQuestion()
{
    SetEditing(FAuthoring->CurrentKind(), true);
    if (TQuestionEditor *e = Editor(FAuthoring->CurrentKind()))
        e->FocusMain();
}

void TPropositionDlg::DeleteQuestion()
{
    const qint32 guid = FQuestionMenu->GetSelGUID();
    if (SerialOfGUID(guid) == 0)
        return;
    FShownGuid = 0; // nothing is stored into the question that goes
    FAuthoring->DeleteQuestion(guid);
    // The item is removed from its kind's group, and the group's counts drop to show no points.
    FQuestionMenu->DelItem(guid, GroupGUID(KindOfGUID(guid)));
    FQuestionMenu->SetTH(GroupGUID(KindOfGUID(guid)));
    FQuestionMenu->update();
    RefreshProps(KindOfGUID(guid), 0);
    UpdateActions();
}

TQuestionEditor *TPropositionDlg::Editor(int kind) const
{
    // qobject_cast returns nullptr for an index that holds no editor, so callers check the result.
    return qobject_cast<TQuestionEditor *>(FEditors->widget(DisplayIndex(kind)));
}

TQuestionFields TPropositionDlg::FieldsFromEditors() const
{
    // Starts from the last fields shown, so parts no editor writes are kept; each editor then
    // writes its own part.
    TQuestionFields f = FLastFields;
    // A shown question's kind comes from its GUID; with none shown, the current kind is used.
    f.Kind = KindOfGUID(FShownGuid) ? KindOfGUID(FShownGuid) : FAuthoring->CurrentKind();
    f.Points = FPoints->currentText();
    for (int k : kDisplayOrder)
        Editor(k)->GetFields(f);
    return f;
}

void TPropositionDlg::FieldsToEditors(const TQuestionFields &f)
{
    FLastFields = f;
    // Only the editor of f.Kind is filled. Empty points leave the points box unchanged.
    if (TQuestionEditor *e = Editor(f.Kind))
        e->SetFields(f);
    if (!f.Points.isEmpty())
        FPoints->setCurrentText(f.Points);
}

bool TPropositionDlg::eventFilter(QObject *o, QEvent *e)
{
    if (o == FPoints->lineEdit()) {
        // On entering the box, the current value is remembered, with 2 when the text is not a
        // number. Leaving the box applies any change.
        if (e->type() == QEvent::FocusIn)
            FRememberedPoints = NumberOr(FPoints->currentText(), 2);
        else if (e->type() == QEvent::FocusOut)
            ApplyPoints();
    } else if (o == FExamTimeBox->lineEdit() && e->type() == QEvent::FocusOut) {
        // ExamTimeOnLeave may correct the typed time. The box is rewritten only when the text
        // changes.
        const QString t = ExamTimeOnLeave(FExamTimeBox->currentText());
        if (t != FExamTimeBox->currentText())
            FExamTimeBox->setCurrentText(t);
    }
    return QMainWindow::eventFilter(o, e);
}

void TPropositionDlg::UpdateActions()
{
    if (!FAuthoring)
        return; // still being built
    TAuthoring &a = *FAuthoring;
    TSelection sel;
    // The selection facts are collected here, and TAuthoring::Enabled turns them into the action
    // states.
    sel.GradeNode = FTreeView.GradeSelected();
    sel.ListItem = FMusterList->currentItem() != nullptr;
    sel.Question = SerialOfGUID(FQuestionMenu->GetSelGUID()) != 0;
    const TActions e = a.Enabled(sel);
    FAcSave->setEnabled(e.Save);
    FAcNewGrade->setEnabled(e.NewGrade);
    FAcNewPaper->setEnabled(e.NewPaper);
    FAcOpenPaper->setEnabled(e.OpenPaper);
    FAcImport->setEnabled(e.Import);
    FAcDelGrade->setEnabled(e.DeleteGrade);
    FAcDelPaper->setEnabled(e.DeletePaper);
    FAcSwitch->setEnabled(e.SwitchView);
    FAcAdd->setEnabled(e.Add);
    FAcInsert->setEnabled(e.Insert);
    FAcModify->setEnabled(e.Modify);
    FAcDelete->setEnabled(e.Delete);
    // The fill-in editor's buttons follow edit mode and an open paper directly, not through an
    // action.
    FFillIn->SetButtonsEnabled(a.Editing() && a.PaperCurrent());
}

} // namespace exam
