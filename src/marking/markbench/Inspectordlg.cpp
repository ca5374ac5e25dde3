/*
 * Builds the marking main window and two small dialogs. TInspectorDlg lays out the class and
 * student pickers, the question menu and the question pages, and it sends every user action to a
 * TInspection state object. That object calls back through the view methods (Show, Ask, the
 * Progress calls, Changed), and Changed copies its state into the widgets. FUpdating is set while
 * Changed writes the widgets, so their change signals do not feed back into the state. An
 * application-wide event filter turns Enter, Esc, Alt+R, F10 and a lone Alt into marking and menu
 * commands.
 */
#include "Inspectordlg.h"

#include "Backupcj.h"
#include "Choicewnd.h"
#include "Connection.h"
#include "Dialogrows.h"
#include "Export.h"
#include "Filedialog.h"
#include "Fillin.h"
#include "Fillinwnd.h"
#include "Gbk.h"
#include "Help.h"
#include "Installroot.h"
#include "Operatewnd.h"
#include "Programwindow.h"
#include "Replydir.h"
#include "Restorecj.h"
#include "Resultexpolor.h"
#include "Settings.h"
#include "Statistics.h"
#include "Stdbox.h"
#include "Typedwnd.h"
#include "Vxmenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

const QString kCaption = u"琦渊中小学《信息技术》考试系统-阅卷程序2.3"_s;

// What each key does in the marking window (the about box and the buttons' tips say it).
const QString kKeys = u"按键：\r\n"
                      u"    Enter 或 Alt+R    正确(本题给满分)\r\n"
                      u"    Esc 或 Alt+E      错误(本题给0分)\r\n"
                      u"    F10 或 Alt        打开菜单\r\n"
                      u"    F1                帮助"_s;

// The question menu's tiles: the client's, so a teacher sees the questions as the pupil did.
QList<QPixmap> menuImages()
{
    // Four colours are handed to KindTiles, which makes the menu's tiles from them.
    const QColor colours[4] = {QColor(70, 120, 200), QColor(60, 160, 90), QColor(200, 130, 40),
                               QColor(150, 80, 170)};
    return KindTiles(colours);
}

QAction *hinted(QAction *action, const QString &hint)
{
    // Returns the same action so the call can wrap addAction and still yield the pointer to keep.
    action->setStatusTip(hint);
    return action;
}

// A menu action with its status-bar hint and the object name tests find it by.
QAction *hinted(QAction *action, const QString &hint, const QString &name)
{
    action->setObjectName(name);
    return hinted(action, hint);
}

template <class W> W *hinted(W *widget, const QString &hint)
{
    // The template form lets a constructor call be wrapped and still give back the typed pointer,
    // as in hinted(new QComboBox(bar), ...).
    widget->setStatusTip(hint);
    return widget;
}

// The button-face colour with 10 added to each of red, green and blue (modulo 256).
QColor lightFace()
{
    const QColor face = QApplication::palette().color(QPalette::Button);
    // For example a face of (240, 240, 240) gives (250, 250, 250), and a channel of 250 wraps
    // round to 4.
    return QColor((face.red() + 10) % 256, (face.green() + 10) % 256, (face.blue() + 10) % 256);
}

void setItems(QComboBox *combo, const QStringList &items, int index)
{
    QStringList now;
    for (int i = 0; i < combo->count(); ++i)
        now << combo->itemText(i);
    // The items are replaced only when the list differs, so setting the same list again keeps the
    // combo as it is; an index of -1 clears the selection.
    if (now != items) {
        combo->clear();
        combo->addItems(items);
    }
    combo->setCurrentIndex(index);
}

// A line of `layout`: a caption, then a label named `name` that takes the rest.
QLabel *captionedLabel(QBoxLayout *layout, const QString &caption, const QString &name, QWidget *parent)
{
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(caption, parent));
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    line->addWidget(label, 1);
    layout->addLayout(line);
    return label;
}

} // namespace

// --- TInspectorProcessDlg -------------------------------------------------------------

TInspectorProcessDlg::TInspectorProcessDlg(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(u"TInspectorProcessDlg"_s);
    setWindowTitle(u"正在自动阅卷..."_s);
    // Shown without taking the focus: Enter or Esc meant for the main window never cancel.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    InfoLabel = captionedLabel(layout, u"正在批阅:"_s, u"InfoLabel"_s, this);
    ClassProgressBar = new QProgressBar(this);
    ClassProgressBar->setObjectName(u"ClassProgressBar"_s);
    StudentsProgressBar = new QProgressBar(this);
    StudentsProgressBar->setObjectName(u"StudentsProgressBar"_s);
    layout->addWidget(ClassProgressBar);
    layout->addWidget(StudentsProgressBar);
    CancelBtn = new QPushButton(u"取消(&C)"_s, this);
    CancelBtn->setObjectName(u"CancelBtn"_s);
    // No focus for the button either, so a key meant for the main window cannot press it.
    CancelBtn->setFocusPolicy(Qt::NoFocus);
    CancelBtn->setAutoDefault(false);
    layout->addWidget(CancelBtn, 0, Qt::AlignRight);
    // Cancel hides the dialog first, then signals; ProgressOpen connects the signal to the state's
    // Cancel, and ProgressClose deletes the dialog.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        hide();
        emit Cancelled();
    });
    setFixedSize(360, 130);
}

void TInspectorProcessDlg::SetInfo(const QString &text)
{
    InfoLabel->setText(text);
}

void TInspectorProcessDlg::SetClasses(int position, int maximum)
{
    // The maximum is set before the value, so a position beyond the old maximum is not rejected by
    // the bar.
    ClassProgressBar->setMaximum(maximum);
    ClassProgressBar->setValue(position);
}

void TInspectorProcessDlg::SetStudents(int position, int maximum)
{
    StudentsProgressBar->setMaximum(maximum);
    StudentsProgressBar->setValue(position);
}

// --- TStudentsDirDlg ---------------------------------------------------------------------

TStudentsDirDlg::TStudentsDirDlg(const QString &folder, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"TStudentsDirDlg"_s);
    setWindowTitle(u"学生答卷文件夹"_s);
    auto *layout = new QGridLayout(this);
    DirEdit = new QLineEdit(QDir::toNativeSeparators(folder), this);
    DirEdit->setObjectName(u"DirEdit"_s);
    auto *browse = new QPushButton(u"浏览(&B)..."_s, this);
    browse->setAutoDefault(false);
    layout->addWidget(new QLabel(u"临时文件夹"_s, this), 0, 0);
    layout->addWidget(DirEdit, 0, 1);
    layout->addWidget(browse, 0, 2);
    auto *ok = new QPushButton(u"确定(&O)"_s, this);
    auto *cancel = new QPushButton(u"取消(&C)"_s, this);
    ok->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 1, 0, 1, 3);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir = GetExistingDirectory(this, u"请选取临时文件夹"_s, Folder());
        if (!dir.isEmpty())
            DirEdit->setText(QDir::toNativeSeparators(dir));
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TStudentsDirDlg::Folder() const
{
    // Surrounding spaces are trimmed and separators made forward slashes; tmpDir ignores an empty
    // result.
    return QDir::fromNativeSeparators(DirEdit->text().trimmed());
}

// --- TInspectorDlg -------------------------------------------------------------------------

TInspectorDlg::TInspectorDlg(std::unique_ptr<TDbConnection> main, QWidget *parent)
    : QMainWindow(parent), FConn(std::move(main)), FDb(std::make_unique<TExamDb>(FConn->Database()))
{
    setObjectName(u"TInspectorDlg"_s);
    setWindowTitle(kCaption);
    auto settings = OpenSettings();
    const QString sheetRoot = settings->value(u"DJFile"_s, DefaultFolder(u"学生答卷"_s)).toString();
    QString dirRoot = settings->value(u"DirRoot"_s).toString();
    // An unset temporary root, or one that is just C:\, falls back to BaseFolder.
    if (dirRoot.isEmpty() || dirRoot == u"C:\\"_s)
        dirRoot = BaseFolder();

    QNMenu = new TVXMenu(this);
    QNMenu->setObjectName(u"QNMenu"_s);
    QNMenu->SetMainItemHeight(22);
    QNMenu->SetSubItemHeight(60);
    QNMenu->SetImage(menuImages());
    QNMenu->setStatusTip(u"选择要批阅的题目"_s);
    FMenuQuestions = std::make_unique<TVXMenuQuestions>(*QNMenu);
    // The menu and its wrapper exist before the state object is built, because the state takes a
    // pointer to the wrapper.
    FState = std::make_unique<TInspection>(*FDb, *this, sheetRoot, dirRoot, FMenuQuestions.get());

    // buildMenus ends with syncOptions, which writes into FState, so FState has to be created
    // before it.
    buildMenus();
    auto *splitter = new QSplitter(this);
    splitter->addWidget(buildLeft());
    splitter->addWidget(QNMenu);
    splitter->addWidget(buildRight());
    splitter->setStretchFactor(2, 1);
    FCentral = splitter;
    setCentralWidget(splitter);
    statusBar()->showMessage(u"正在考试中"_s);

    const QColor back = lightFace();
    QNMenu->SetBackColor(back);
    // Group and scroll buttons in the button face (their own default is black, which hides
    // the group captions).
    QNMenu->SetBtnColor(palette().button().color());
    QNMenu->SetUpDownBtnColor(palette().button().color());
    // The page pointers are set only by buildRight, so this loop has to follow it.
    for (TQNBase *w : std::initializer_list<TQNBase *>{FChoiceWnd, FFillinWnd, FTypedWnd, FOperateWnd}) {
        w->SetTitleBackColor(back);
        w->SetCtrlPanelColor(back);
    }
    // The group buttons carry their caption only; the tiles are the questions'.
    AddQuestionGroups(*QNMenu, false);
    // Only the new current GUID is used; menu changes the window makes itself while FUpdating is
    // set are not sent back.
    connect(QNMenu, &TVXMenu::Changed, this, [this](int, int cur, int) {
        if (!FUpdating)
            FState->ShowSubject(cur);
    });

    // Filtering the whole application lets eventFilter see every key, whichever widget holds the
    // focus; the destructor removes the filter.
    qApp->installEventFilter(this);
    resize(1000, 680);
    // The window is maximised and the schools are filled 500 ms later, after the constructor has
    // returned.
    QTimer::singleShot(500, this, [this] {
        showMaximized();
        Refresh();
    });
}

TInspectorDlg::~TInspectorDlg()
{
    qApp->removeEventFilter(this);
    // The state object goes first, before the members it was given are destroyed.
    FState.reset();
}

void TInspectorDlg::buildMenus()
{
    // Alt+R is also "正确(&R)": while a question can be marked it marks it, and the menus
    // open with F10 or Alt alone (see eventFilter).
    FMarkMenu = menuBar()->addMenu(u"阅卷(&R)"_s);
    hinted(FMarkMenu->menuAction(), u"阅卷菜单(按F10或Alt键打开)"_s);
    FAcOpenPaper =
        hinted(FMarkMenu->addAction(u"指定考生答卷位置(&F)..."_s, this, &TInspectorDlg::openPaperFolder),
               u"指定学生答卷所在的文件夹"_s, u"FAcOpenPaper"_s);
    AcAutoInspectorAll =
        hinted(FMarkMenu->addAction(u"自动阅卷"_s, this, [this] { FState->AutoInspectorAll(); }),
               u"由计算机批阅所有学生的答卷，遇到不能自动批阅的题目时停下"_s, u"AcAutoInspectorAll"_s);
    FAcSave = hinted(FMarkMenu->addAction(u"保存答卷(&S)"_s, this, [this] { FState->SaveStudent(); }),
                     u"保存当前学生的阅卷结果"_s, u"FAcSave"_s);
    FAcSave->setEnabled(false);
    QMenu *setup = FMarkMenu->addMenu(u"设置(&S)"_s);
    hinted(setup->menuAction(), u"阅卷程序的设置"_s);
    AcTmpDir = hinted(setup->addAction(u"临时文件夹(&F)..."_s, this, &TInspectorDlg::tmpDir),
                      u"指定打开答卷时存放考生文件的临时文件夹"_s, u"AcTmpDir"_s);
    setup->addSeparator();
    AcJumpIfInspectored = hinted(setup->addAction(u"跳过已经批阅的题目(&J)"_s),
                                 u"打开下一题时跳过已经批阅的题目"_s, u"AcJumpIfInspectored"_s);
    AcAutoNext =
        hinted(setup->addAction(u"自动打开下一题(&N)"_s), u"批阅一题后自动打开下一题"_s, u"AcAutoNext"_s);
    AcAutoInspector = hinted(setup->addAction(u"打开下一题时自动阅卷(&A)"_s),
                             u"打开下一题时先由计算机自动阅卷"_s, u"AcAutoInspector"_s);
    // All three options start checked; toggling any one of them copies all three into FState
    // through syncOptions.
    for (QAction *a : {AcJumpIfInspectored, AcAutoNext, AcAutoInspector}) {
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::toggled, this, &TInspectorDlg::syncOptions);
    }
    FMarkMenu->addSeparator();
    // Exit goes through close, so closeEvent's save and cancel rules apply to it.
    hinted(FMarkMenu->addAction(u"退出(&X)"_s, this, &QWidget::close), u"保存阅卷结果并退出阅卷程序"_s);
    syncOptions();

    QMenu *scores = menuBar()->addMenu(u"成绩(&C)"_s);
    hinted(scores->menuAction(), u"学生成绩的导出、查看、备份和还原"_s);
    // scoreDialog picks by number: 0 export, 1 view, 2 backup, 3 restore, and any other number
    // delete.
    hinted(scores->addAction(u"导出成绩"_s, this, [this] { scoreDialog(0); }),
           u"把各班的学生成绩导出到文本文件"_s);
    hinted(scores->addAction(u"查看成绩(&L)..."_s, this, [this] { scoreDialog(1); }),
           u"查看各班学生的成绩"_s);
    hinted(scores->addAction(u"成绩统计(&T)..."_s, this,
                             [this] {
                                 // The statistics get the database and the state's sheet store, so
                                 // the per-question figures come from the marked sheets.
                                 TStatsDlg dlg(*FDb, &FState->Store(), this);
                                 dlg.exec();
                             }),
           u"各班、各年级的成绩统计和各题答对率"_s);
    scores->addSeparator();
    hinted(scores->addAction(u"备份学生成绩(&B)..."_s, this, [this] { scoreDialog(2); }),
           u"备份数据库中的学生成绩(不备份答卷)"_s);
    hinted(scores->addAction(u"还原备份(&R)..."_s, this, [this] { scoreDialog(3); }),
           u"把学生成绩还原到以前的一个备份(不还原答卷)"_s);
    hinted(scores->addAction(u"删除备份(&D)..."_s, this, [this] { scoreDialog(4); }),
           u"删除学生成绩的一个备份"_s);
    QMenu *users = menuBar()->addMenu(u"用户(&U)"_s);
    hinted(users->menuAction(), u"用户的建立、密码和删除"_s);
    hinted(users->addAction(u"新用户(&N)..."_s, this, [this] { RunUserDialog(this, TUserAction::NewUser); }),
           u"建立一个新用户"_s);
    hinted(users->addAction(u"更改密码(&R)..."_s, this,
                            [this] { RunUserDialog(this, TUserAction::RePassword); }),
           u"更改用户的登录密码"_s);
    hinted(
        users->addAction(u"删除用户(&D)..."_s, this, [this] { RunUserDialog(this, TUserAction::DelUser); }),
        u"删除一个用户"_s);
    QMenu *help = menuBar()->addMenu(u"帮助(&H)"_s);
    hinted(help->menuAction(), u"帮助和按键说明"_s);
    QAction *helpAction = hinted(
        help->addAction(u"帮助(&H)..."_s, this, [] { ShowHelp(u"Inspector.chm"_s); }), u"显示帮助(F1)"_s);
    helpAction->setShortcut(QKeySequence::HelpContents);
    hinted(help->addAction(u"关于(&A)..."_s, this,
                           [this] { box::Info(this, kCaption + u"\r\n\r\n"_s + kKeys, u"关于"_s); }),
           u"程序的版本和按键说明"_s);

    QToolBar *bar = addToolBar(u"阅卷"_s);
    bar->setObjectName(u"ToolBar"_s);
    bar->addAction(AcAutoInspectorAll);
    bar->addSeparator();
    bar->addAction(FAcOpenPaper);
    bar->addAction(FAcSave);
    bar->addSeparator();
    bar->addAction(AcJumpIfInspectored);
    bar->addAction(AcAutoNext);
    bar->addAction(AcAutoInspector);
    bar->addSeparator();
    bar->addWidget(new QLabel(u"批卷教师"_s, bar));
    TeacherComboBox = hinted(new QComboBox(bar), u"批卷教师的称呼，保存在答卷中"_s);
    TeacherComboBox->setObjectName(u"TeacherComboBox"_s);
    TeacherComboBox->setEditable(true);
    TeacherComboBox->setMinimumWidth(120);
    bar->addWidget(TeacherComboBox);
    // A typed teacher name goes straight into FState->Teacher, while text set by Changed is
    // skipped through FUpdating.
    connect(TeacherComboBox, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!FUpdating)
            FState->Teacher = text;
    });
    bar->addSeparator();
    AddClock(bar);
}

QWidget *TInspectorDlg::buildLeft()
{
    auto *left = new QWidget(this);
    auto *grid = new QGridLayout(left);
    // Each row gets a combo and a next button named after the combo plus Next. The caption with
    // its spaces removed goes into both hints, so 学 校 becomes 学校.
    auto combo = [&](const QString &label, const QString &name, int row) {
        const QString what = label.simplified().remove(u' ');
        auto *c = hinted(new QComboBox(left), u"选择"_s + what);
        c->setObjectName(name);
        auto *next = hinted(new QPushButton(u"下一个"_s, left), u"打开下一个有答卷需要批阅的"_s + what);
        next->setObjectName(name + u"Next"_s);
        next->setAutoDefault(false);
        grid->addWidget(new QLabel(label, left), row, 0);
        grid->addWidget(c, row, 1);
        grid->addWidget(next, row, 2);
        return std::pair{c, next};
    };
    auto [school, schoolNext] = combo(u"学 校"_s, u"SchoolComboBox"_s, 0);
    auto [grade, gradeNext] = combo(u"年 级"_s, u"GradeComboBox"_s, 1);
    auto [cls, classNext] = combo(u"班 级"_s, u"ClassComboBox"_s, 2);
    SchoolComboBox = school;
    GradeComboBox = grade;
    ClassComboBox = cls;
    StudentsList = hinted(new QTreeWidget(left), u"选择要批阅的学生"_s);
    StudentsList->setObjectName(u"StudentsList"_s);
    StudentsList->setHeaderLabels({u"座号"_s, u"姓名"_s, u"状态"_s});
    StudentsList->setColumnWidth(0, 36);
    StudentsList->setColumnWidth(1, 60);
    StudentsList->setColumnWidth(2, 100);
    StudentsList->setRootIsDecorated(false);
    StudentsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    StudentsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(StudentsList, 3, 0, 1, 3);
    NextStuBtn = hinted(new QPushButton(u"下一个"_s, left), u"打开本班下一个有答卷需要批阅的学生"_s);
    NextStuBtn->setObjectName(u"FAcNextStu"_s);
    NextStuBtn->setAutoDefault(false);
    grid->addWidget(NextStuBtn, 4, 2);

    // When the state refuses a selection and returns false, Changed puts the state's own index
    // back into the combo.
    connect(SchoolComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FUpdating && !FState->SelectSchool(i))
            Changed();
    });
    connect(GradeComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FUpdating && !FState->SelectGrade(i))
            Changed();
    });
    connect(ClassComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FUpdating && !FState->SelectClass(i))
            Changed();
    });
    connect(StudentsList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (FUpdating || !item)
            return;
        // The row index of the item is the student index in FState->Students, because Changed
        // builds the list in that order.
        if (!FState->SelectStudent(StudentsList->indexOfTopLevelItem(item)))
            Changed(); // the open sheet could not be saved: the selection stays
    });
    connect(schoolNext, &QPushButton::clicked, this, [this] { FState->NextSchool(); });
    connect(gradeNext, &QPushButton::clicked, this, [this] { FState->NextGrade(); });
    connect(classNext, &QPushButton::clicked, this, [this] { FState->NextClass(); });
    connect(NextStuBtn, &QPushButton::clicked, this, [this] { FState->NextStudentButton(); });
    left->setMinimumWidth(230);
    return left;
}

QWidget *TInspectorDlg::buildRight()
{
    auto *right = new QWidget(this);
    auto *layout = new QVBoxLayout(right);
    auto *fields = new QGridLayout;
    auto field = [&](const QString &label, const QString &name, int row, int col) {
        auto *e = new QLineEdit(right);
        e->setObjectName(name);
        e->setReadOnly(true);
        // Every field is read-only, and its hint is its label with the spaces removed.
        e->setStatusTip(QString(label).remove(u' '));
        fields->addWidget(new QLabel(label, right), row, col);
        fields->addWidget(e, row, col + 1);
        return e;
    };
    PointCountEdit = field(u"累计得分"_s, u"PointCountEdit"_s, 0, 0);
    PointEdit = field(u"小题总分"_s, u"PointEdit"_s, 0, 2);
    fields->addWidget(new QLabel(u"小题得分"_s, right), 0, 4);
    GetPointComboBox = hinted(new QComboBox(right), u"本题的得分：选择或输入分数"_s);
    GetPointComboBox->setObjectName(u"GetPointComboBox"_s);
    GetPointComboBox->setEditable(true);
    GetPointComboBox->setInsertPolicy(QComboBox::NoInsert);
    // Only digits can be typed, so the score text never carries a sign or a decimal point; an
    // empty text also passes.
    GetPointComboBox->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this));
    fields->addWidget(GetPointComboBox, 0, 5);
    TitleEdit = field(u"试卷名称"_s, u"TitleEdit"_s, 1, 0);
    ZTSEdit = field(u"总 题 数"_s, u"ZTSEdit"_s, 1, 2);
    ZFEdit = field(u"总 分 数"_s, u"ZFEdit"_s, 1, 4);
    layout->addLayout(fields);
    auto *buttons = new QHBoxLayout;
    PointOkBtn = hinted(new QPushButton(u"正确(&R)"_s, right), u"本题正确，给满分(Enter 或 Alt+R)"_s);
    PointOkBtn->setObjectName(u"PointOkBtn"_s);
    PointOkBtn->setToolTip(PointOkBtn->statusTip());
    // Alt+R is also the menu "阅卷(&R)": the window decides which one it means.
    PointOkBtn->setShortcut(QKeySequence());
    PointErrorBtn = hinted(new QPushButton(u"错误(&E)"_s, right), u"本题错误，给0分(Esc 或 Alt+E)"_s);
    PointErrorBtn->setObjectName(u"PointErrorBtn"_s);
    PointErrorBtn->setToolTip(PointErrorBtn->statusTip());
    StuDirBtn = hinted(new QPushButton(u"打开考生文件夹"_s, right), u"打开当前学生的考生文件夹"_s);
    StuDirBtn->setObjectName(u"StuDirBtn"_s);
    for (QPushButton *b : {PointOkBtn, PointErrorBtn, StuDirBtn}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    DJFileLabel = captionedLabel(layout, u"学生答卷:"_s, u"DJFileLabel"_s, right);

    FPages = new QStackedWidget(right);
    FChoiceWnd = Named<TChoiceWnd>(FPages, u"FChoiceWnd"_s);
    FFillinWnd = Named<TFillinWnd>(FPages, u"FFillinWnd"_s);
    FTypedWnd = Named<TTypedWnd>(FPages, u"FTypedWnd"_s);
    FOperateWnd = Named<TOperateWnd>(FPages, u"FOperateWnd"_s);
    FChoiceWnd->SetTitle(u" 选择题"_s);
    FFillinWnd->SetTitle(u" 填空题"_s);
    FTypedWnd->SetTitle(u" 打字测试"_s);
    FOperateWnd->SetTitle(u" 操作题"_s);
    FTypedWnd->Report = true;
    // The typing page is left out of this loop: it is set to Report instead of read-only and is
    // not connected for hints.
    for (TQNWnd *w : std::initializer_list<TQNWnd *>{FChoiceWnd, FFillinWnd, FOperateWnd}) {
        w->SetReadOnly(true);
        connect(w, &TQNWnd::QNMouseMove, this, &TInspectorDlg::showHint);
    }
    for (TQNBase *w : std::initializer_list<TQNBase *>{FChoiceWnd, FFillinWnd, FTypedWnd, FOperateWnd}) {
        FPages->addWidget(w);
        // All four pages share the same previous and next handlers on the state.
        connect(w, &TQNBase::NextBtnClick, this, [this] { FState->NextQuestion(); });
        connect(w, &TQNBase::PirorBtnClick, this, [this] { FState->PriorQuestion(); });
    }
    layout->addWidget(FPages, 1);

    connect(PointOkBtn, &QPushButton::clicked, this, [this] { FState->MarkRight(); });
    connect(PointErrorBtn, &QPushButton::clicked, this, [this] { FState->MarkWrong(); });
    connect(StuDirBtn, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(FState->StudentFolderPath)); });
    // Picking a listed score and typing one both reach ScoreEdited, while text written by Changed
    // is skipped.
    connect(GetPointComboBox, &QComboBox::textActivated, this, [this](const QString &text) {
        if (!FUpdating)
            FState->ScoreEdited(text);
    });
    connect(GetPointComboBox->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!FUpdating)
            FState->ScoreEdited(text);
    });
    // The filter on the line edit tells the state when the score field gains and loses the focus.
    GetPointComboBox->lineEdit()->installEventFilter(this);
    return right;
}

void TInspectorDlg::syncOptions()
{
    FState->JumpIfInspectored = AcJumpIfInspectored->isChecked();
    FState->AutoNext = AcAutoNext->isChecked();
    FState->AutoInspector = AcAutoInspector->isChecked();
    // With automatic marking on, the other two options are greyed out but keep their check state,
    // and that state is still copied into FState.
    AcJumpIfInspectored->setEnabled(!FState->AutoInspector);
    AcAutoNext->setEnabled(!FState->AutoInspector);
}

void TInspectorDlg::Refresh()
{
    DJFileLabel->setText(QDir::toNativeSeparators(FState->SheetRoot()));
    FState->FillSchools();
}

// --- TInspectorView --------------------------------------------------------------------------

void TInspectorDlg::Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon)
{
    // Each message goes through a new TBoxPrompter on this window.
    TBoxPrompter(this).Show(parent, text, caption, icon);
}

TButton TInspectorDlg::Ask(QWidget *parent, const QString &text, const QString &caption, TButton defaultButton)
{
    return TBoxPrompter(this).Ask(parent, text, caption, defaultButton);
}

bool TInspectorDlg::ChooseSheetFolder(QString &folder)
{
    TReplyDirDlg dlg(folder, this);
    // On cancel, folder keeps its value and false is returned; on OK the new folder is stored
    // under DJFile and shown at once.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    folder = dlg.Folder();
    OpenSettings()->setValue(u"DJFile"_s, folder);
    DJFileLabel->setText(QDir::toNativeSeparators(folder));
    return true;
}

void TInspectorDlg::SelectQuestion(qint32 guid)
{
    // The group of the question's kind is expanded first. When the menu already holds this GUID,
    // or cannot select it, the state is asked to show the subject directly.
    const qint32 group = GroupGUID(KindOfGUID(guid));
    QNMenu->ExpandSubItem(group);
    if (QNMenu->GetSelGUID() == guid || !QNMenu->SetSelItem(group, guid))
        FState->ShowSubject(guid);
    QNMenu->update();
}

void TInspectorDlg::ProgressOpen()
{
    // The progress dialog is created and connected to Cancel only when none exists; a later call
    // just shows the existing one.
    if (!FProgress) {
        FProgress = new TInspectorProcessDlg(this);
        connect(FProgress, &TInspectorProcessDlg::Cancelled, this, [this] { FState->Cancel(); });
    }
    FProgress->show();
    setRunning(true);
}

void TInspectorDlg::ProgressClasses(int position, int maximum)
{
    // Progress updates are dropped while no progress dialog exists.
    if (FProgress)
        FProgress->SetClasses(position, maximum);
}

void TInspectorDlg::ProgressStudents(int position, int maximum)
{
    if (FProgress)
        FProgress->SetStudents(position, maximum);
}

void TInspectorDlg::ProgressInfo(const QString &text)
{
    if (FProgress)
        FProgress->SetInfo(text);
}

void TInspectorDlg::ProgressClose()
{
    if (!FProgress)
        return;
    // After a run has ended or been cancelled, pending events are handled and the dialog stays for
    // 300 ms more. Input comes back through Changed calling setRunning, not here.
    if (!FState->Running() || FState->Cancelled()) {
        QCoreApplication::processEvents();
        QThread::msleep(300);
    }
    delete FProgress;
    FProgress = nullptr;
}

void TInspectorDlg::Pump()
{
    // Lets the run handle input and repaint between its steps, including the progress dialog's
    // cancel.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TInspectorDlg::setRunning(bool running)
{
    // During a run the window takes no input but the progress dialog's cancel and closing
    // (which cancels): a click on a student, combo or menu would change what the run holds.
    FCentral->setEnabled(!running);
    menuBar()->setEnabled(!running);
    for (QToolBar *bar : findChildren<QToolBar *>())
        bar->setEnabled(!running);
}

void TInspectorDlg::Changed()
{
    // Changed does nothing until the central widget exists, and it never nests, because the
    // signals emitted by the widgets it writes come back while FUpdating is set.
    if (FUpdating || !FCentral)
        return;
    FUpdating = true;
    TInspection &s = *FState;
    setRunning(s.Running());
    setItems(SchoolComboBox, s.Schools, s.SchoolIndex);
    setItems(GradeComboBox, s.Grades, s.GradeIndex);
    QStringList classes;
    for (const TClassRow &c : s.Classes)
        classes << c.name;
    setItems(ClassComboBox, classes, s.ClassIndex);

    // The rows are rebuilt only when the seats or names differ, so a change of state alone keeps
    // the existing items and their scroll position.
    bool same = StudentsList->topLevelItemCount() == s.Students.size();
    for (int r = 0; same && r < s.Students.size(); ++r) {
        const QTreeWidgetItem *item = StudentsList->topLevelItem(r);
        same =
            item->text(0) == QString::number(s.Students.at(r).seat) && item->text(1) == s.Students.at(r).name;
    }
    if (!same) {
        StudentsList->clear();
        for (const TListRow &row : s.Students)
            new QTreeWidgetItem(StudentsList, {QString::number(row.seat), row.name, QString()});
    }
    for (int r = 0; r < s.Students.size(); ++r) {
        QTreeWidgetItem *item = StudentsList->topLevelItem(r);
        const TListRow &row = s.Students.at(r);
        item->setText(2, ListStateText(row.state, row.saved));
        // The row state is also stored in the first column's data, next to its text and colour.
        item->setData(0, Qt::UserRole, row.state);
        for (int c = 0; c < 3; ++c)
            item->setForeground(c, ListStateColor(row.state));
    }
    StudentsList->setCurrentItem(s.StudentIndex >= 0 ? StudentsList->topLevelItem(s.StudentIndex) : nullptr);

    TMarkSubjects &sheet = s.Sheet();
    const bool open = s.SheetOpen();
    PointCountEdit->setText(QString::number(open ? sheet.TotalScore : 0));
    PointEdit->setText(QString::number(s.Points()));
    QStringList scores;
    // The listed scores run from 0 up to Points, clamped to 0..1000. Points of 5 gives 0 to 5, and
    // negative Points gives 0 alone.
    for (int i = 0; i <= std::clamp(s.Points(), 0, 1000); ++i)
        scores << QString::number(i);
    // Index -1 leaves no entry selected; the edit text is then set to the state's score text.
    setItems(GetPointComboBox, scores, -1);
    GetPointComboBox->setEditText(s.ScoreText);
    TitleEdit->setText(open ? FromGbk(sheet.HeaderText(htTitle)) : QString());
    int count = 0, total = 0;
    // The question count and total points add up the four per-kind entries of the open sheet; both
    // fields stay blank when no sheet is open.
    for (int k = 0; open && k < 4; ++k) {
        count += sheet.Counts[k];
        total += sheet.PointSums[k];
    }
    ZTSEdit->setText(open ? QString::number(count) : QString());
    ZFEdit->setText(open ? QString::number(total) : QString());
    if (TeacherComboBox->currentText() != s.Teacher)
        TeacherComboBox->setEditText(s.Teacher);
    // The score combo and both marking buttons need both flags, while the student-folder button
    // needs only MarkingEnabled.
    GetPointComboBox->setEnabled(s.MarkingEnabled && s.ButtonsEnabled);
    PointOkBtn->setEnabled(s.MarkingEnabled && s.ButtonsEnabled);
    PointErrorBtn->setEnabled(s.MarkingEnabled && s.ButtonsEnabled);
    StuDirBtn->setEnabled(s.MarkingEnabled);
    FAcSave->setEnabled(s.SheetChanged);
    NextStuBtn->setEnabled(s.StudentIndex >= 0);
    // During a run the page is not redrawn on each change, only once the run has ended.
    if (!s.Running())
        showQuestion();
    FUpdating = false;

    // A close asked for during a run, through closeEvent, is carried out once the run has stopped;
    // it is queued so that it happens after Changed returns.
    if (!s.Running() && FCloseAfterRun) {
        FCloseAfterRun = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TInspectorDlg::showQuestion()
{
    TInspection &s = *FState;
    // There is no question when CurrentGUID is not positive or no sheet is open; the pages are
    // then cleared and the choice page is shown.
    TSubject *q = s.CurrentGUID > 0 && s.SheetOpen() ? s.Sheet().FindQuestion(s.CurrentGUID) : nullptr;
    TQNBase *page = FChoiceWnd;
    if (!q) {
        FChoiceWnd->AddSuject(0, 0, {}, {}, {}, {}, {}, {});
        FFillinWnd->AddSubject(0, 0, {}, {});
        FOperateWnd->AddSubject(0, 0, {}, QImage());
    } else if (auto *c = dynamic_cast<TChoice *>(q)) {
        FChoiceWnd->AddSuject(c->GUID, c->Number, c->Subject, c->Option1, c->Option2, c->Option3, c->Option4,
                              c->Reply);
    } else if (auto *f = dynamic_cast<TFillIn *>(q)) {
        FFillinWnd->AddSubject(f->GUID, f->Number, f->Subject, f->Reply);
        page = FFillinWnd;
    } else if (auto *o = dynamic_cast<TOperate *>(q)) {
        QImage picture = o->Bitmap;
        // An operation question without a bitmap falls back to its stored picture bytes, when it
        // has any.
        if (picture.isNull() && o->Picture && !o->Picture->isEmpty())
            picture.loadFromData(*o->Picture);
        FOperateWnd->AddSubject(o->GUID, o->Number, o->Subject, picture);
        page = FOperateWnd;
    } else if (auto *t = dynamic_cast<TTypped *>(q)) {
        // The report shows the time the pupil used, not the test's limit.
        FTypedWnd->AddSubject(t->GUID, t->Number, t->RightChars, t->TotalChars, t->UsedSecs,
                              t->LimitByTime != 0, t->TypingClock, t->UsedSecs, t->LimitChars, t->CaretCol,
                              t->CaretRow, t->TopRow, t->Mother, nullptr, t->Finished != 0, t->Score);
        page = FTypedWnd;
    }
    FPages->setCurrentWidget(page);
    page->SetTitleTipColor(s.TipColor);
    page->SetTitleTip(s.TipText);
    // The menu tile switches to the marked image once the question's state is no longer
    // msUnmarked.
    if (q)
        QNMenu->SetImageIndex(GroupGUID(q->Kind), q->GUID, KindImage(q->Kind, q->State != msUnmarked));
    FShown = s.CurrentGUID;
}

void TInspectorDlg::openMenuBar()
{
    // Nothing opens while a run keeps the menu bar disabled.
    if (menuBar()->isEnabled())
        menuBar()->setActiveAction(FMarkMenu->menuAction());
}

void TInspectorDlg::showHint(int id, const QRect &item, int x, int y)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    TSubject *q = FState->CurrentGUID > 0 ? FState->Sheet().FindQuestion(FState->CurrentGUID) : nullptr;
    auto *wnd = qobject_cast<QWidget *>(sender());
    // Without a question, a sending widget or a non-empty area, any hint is hidden and the
    // remembered area reset.
    if (!q || !wnd || item.isEmpty()) {
        FHintArea = -1;
        QToolTip::hideText();
        return;
    }
    if (id == FHintArea && QToolTip::isVisible())
        return; // the hint stays while the mouse is in the same area
    FHintArea = id;
    QString text;
    QRect area = item;
    if (auto *c = dynamic_cast<TChoice *>(q)) {
        text = c->Result.isEmpty() ? QString() : u"参考答案： "_s + FromGbk(c->Result) + u" "_s;
        // For a choice, the hint area reaches 50 pixels further to the left of the item.
        area.adjust(-50, 0, 0, 0);
    } else if (auto *f = dynamic_cast<TFillIn *>(q)) {
        // A fill-in shows the answer of the blank under the mouse, looked up by id.
        const QByteArray answer = AnswerOf(f->Result, id);
        text = answer.isEmpty() ? QString() : u"参考答案："_s + FromGbk(answer);
    } else if (auto *o = dynamic_cast<TOperate *>(q)) {
        text = o->Result.isEmpty() ? QString() : u"参考答案："_s + FromGbk(o->Result);
    }
    if (text.isEmpty())
        text = u"没有参考答案"_s;
    // The tip appears at the item's lower-left corner and goes away when the mouse leaves area.
    QToolTip::showText(wnd->mapToGlobal(item.bottomLeft()), text, wnd, area);
}

// --- actions -----------------------------------------------------------------------------------

void TInspectorDlg::openPaperFolder()
{
    QString folder = FState->SheetRoot();
    if (!ChooseSheetFolder(folder))
        return;
    FState->SetSheetRoot(folder);
    Refresh();
}

void TInspectorDlg::tmpDir()
{
    TStudentsDirDlg dlg(FState->DirRoot(), this);
    // An empty folder leaves the temporary root as it was.
    if (dlg.exec() == QDialog::Accepted && !dlg.Folder().isEmpty())
        FState->SetDirRoot(dlg.Folder());
}

void TInspectorDlg::scoreDialog(int which)
{
    switch (which) {
    case 0: {
        TExportDlg dlg(*FDb, &FState->Store(), this);
        dlg.exec();
        break;
    }
    case 1: {
        TResultExpolorDlg dlg(*FDb, this);
        dlg.exec();
        break;
    }
    case 2: {
        TBackupCJDlg dlg(*FDb, this);
        dlg.exec();
        // A box appears only on success; a cancelled or failed backup shows nothing more here.
        if (dlg.Succeeded())
            box::Info(this, u"学生成绩备份完成！"_s, u"提示"_s);
        break;
    }
    case 3: {
        // A changed sheet is saved first, and if that save fails the restore is not shown.
        // Afterwards the schools are filled again from the restored data.
        if (FState->SheetChanged && FState->SaveStudent() == TStudentSave::Failed)
            return;
        TRestoreCJDlg dlg(*FDb, TRestoreCJDlg::Restore, this);
        dlg.exec();
        FState->FillSchools();
        break;
    }
    default: {
        TRestoreCJDlg dlg(*FDb, TRestoreCJDlg::Delete, this);
        dlg.exec();
        break;
    }
    }
}

void TInspectorDlg::saveSettings()
{
    auto settings = OpenSettings();
    settings->setValue(u"DJFile"_s, FState->SheetRoot());
    settings->setValue(u"DirRoot"_s, FState->DirRoot());
}

void TInspectorDlg::closeEvent(QCloseEvent *e)
{
    if (FState->Running()) { // closing cancels the run; the window closes when it has stopped
        FCloseAfterRun = true;
        FState->Cancel();
        e->ignore();
        return;
    }
    // A failed save asks before quitting, and answering no keeps the window open. An accepted
    // close clears the sheet and writes both folders to the settings.
    if (FState->SheetChanged && FState->SaveStudent() == TStudentSave::Failed &&
        !box::Ask(this, u"阅卷结果没有保存，你确实要退出吗？"_s, u"提示"_s)) {
        e->ignore();
        return;
    }
    FState->SheetChanged = false;
    FState->ClearSheet(); // removes the student folder
    saveSettings();
    e->accept();
}

bool TInspectorDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Focus changes of the score edit go to the state and are never consumed.
    if (watched == GetPointComboBox->lineEdit()) {
        if (event->type() == QEvent::FocusIn)
            FState->ScoreEnter();
        else if (event->type() == QEvent::FocusOut)
            FState->ScoreLeave();
        return false;
    }
    const QEvent::Type type = event->type();
    // A mouse press in between means a later Alt release no longer counts as Alt alone.
    if (type == QEvent::MouseButtonPress)
        FAltAlone = false;
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Keys are handled only for widgets of this window, with no popup or modal dialog open and no
    // run going; every other case is left to Qt.
    if (!widget || widget->window() != this || QApplication::activePopupWidget() ||
        QApplication::activeModalWidget() || FState->Running())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // The menu bar by keyboard: F10, or Alt pressed and released alone (where the style
    // does not do that itself), opens the first menu; the arrow keys go on from there.
    const bool styleAlt = style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, this);
    if (type == QEvent::KeyRelease) {
        if (key->key() == Qt::Key_Alt && FAltAlone && !styleAlt && !key->isAutoRepeat()) {
            FAltAlone = false;
            openMenuBar();
            return true;
        }
        return false;
    }
    if (type == QEvent::KeyPress && !key->isAutoRepeat())
        FAltAlone = key->key() == Qt::Key_Alt && (mods & ~Qt::AltModifier) == Qt::NoModifier;
    if (mods == Qt::NoModifier && key->key() == Qt::Key_F10) {
        if (type == QEvent::KeyPress)
            openMenuBar();
        event->accept();
        return true;
    }
    QPushButton *target = nullptr;
    if (mods == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
        target = PointOkBtn; // Enter is "正确(&R)" wherever the focus is
    else if (mods == Qt::NoModifier && key->key() == Qt::Key_Escape)
        target = PointErrorBtn; // Esc is "错误(&E)"
    else if (mods == Qt::AltModifier && key->key() == Qt::Key_R && PointOkBtn->isEnabled())
        target = PointOkBtn; // Alt+R marks while the buttons work, else opens "阅卷(&R)"
    if (!target)
        return false;
    // Accepting ShortcutOverride keeps a shortcut from taking the key, so the KeyPress that
    // follows reaches this filter and clicks the button.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // The key is consumed even when the button is disabled, so Enter and Esc never reach the
    // focused widget.
    if (target->isEnabled())
        target->click();
    return true;
}

} // namespace exam
