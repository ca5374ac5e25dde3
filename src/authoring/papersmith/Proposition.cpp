#include "Proposition.h"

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
#include "Repassworddlg.h"
#include "Stdbox.h"
#include "Vxmenu.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

// The picture of an operation question: a white area with the bitmap centred at its own size
// when it fits, stretched otherwise.
class TPicturePreview : public QWidget
{
public:
    explicit TPicturePreview(QWidget *parent) : QWidget(parent) { setMinimumSize(120, 90); }
    void SetImage(const QImage &image)
    {
        img = image;
        update();
    }
    QImage Image() const { return img; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (img.isNull())
            return;
        const QRect inner(1, 1, width() - 3, height() - 3);
        const int freeW = inner.width() - img.width(), freeH = inner.height() - img.height();
        if (freeW > 0 && freeH > 0)
            p.drawImage(QPoint(inner.left() + freeW / 2, inner.top() + freeH / 2), img);
        else
            p.drawImage(inner, img);
    }

private:
    QImage img;
};

namespace
{

QAction *action(QObject *parent, const QString &caption, const QString &shortHint, const QString &longHint,
                QStyle::StandardPixmap icon = QStyle::SP_CustomBase)
{
    auto *a = new QAction(caption, parent);
    if (!shortHint.isEmpty())
        a->setToolTip(shortHint);
    if (!longHint.isEmpty())
        a->setStatusTip(longHint);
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

QLineEdit *readOnlyBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

int groupOfType(int type)
{
    static const int groups[10] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5};
    return type >= 0 && type < 10 ? groups[type] : 0;
}

} // namespace

TPropositionDlg::TPropositionDlg(QWidget *parent)
    : QMainWindow(parent), PaperMusterTree(new QTreeWidget), PaperMusterList(new QTreeWidget),
      FTreeView(PaperMusterTree), FListView(PaperMusterList)
{
    setWindowTitle(u"琦渊中小学《信息技术》考试系统-命题程序2.3"_s);
    resize(615, 455);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    buildActions();
    buildMenus();
    buildToolBars();
    buildSetView();
    buildPaperView();

    FMenuQuestions = std::make_unique<TVXMenuQuestions>(*QNMenu);
    FAuthoring = std::make_unique<TAuthoring>(static_cast<TAuthorUi *>(this), &FTreeView, &FListView,
                                              FMenuQuestions.get());
    FAuthoring->Start();
    FUpdateFolderBtn->setToolTip(FAuthoring->StudentDir());
    FOpFolder->setText(FAuthoring->StudentDir());

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    CurSubjectLabel = new QLabel(u"试卷集"_s, central);
    QFont bold = CurSubjectLabel->font();
    bold.setBold(true);
    CurSubjectLabel->setFont(bold);
    CurSubjectLabel->setAutoFillBackground(true);
    CurSubjectLabel->setStyleSheet(u"background: grey; color: white; padding: 2px;"_s);
    v->addWidget(CurSubjectLabel);
    FViews = new QStackedWidget(central);
    FViews->addWidget(PaperMusterPanel);
    FViews->addWidget(PaperPanel);
    v->addWidget(FViews, 1);
    setCentralWidget(central);
    statusBar()->showMessage(u"中小学《信息技术》考试系统-命题程序"_s);

    auto *clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this,
            [this] { FClock->setText(QTime::currentTime().toString(u"HH:mm:ss"_s)); });
    clock->start(1000);
    FClock->setText(QTime::currentTime().toString(u"HH:mm:ss"_s));
    auto *actionTimer = new QTimer(this);
    connect(actionTimer, &QTimer::timeout, this, &TPropositionDlg::UpdateActions);
    actionTimer->start(200);
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { ShowHelp(u"Propesition.chm"_s); });
    showKind(qkChoice);
    setEditing(qkChoice, false);
    applyView();
    UpdateActions();
}

TPropositionDlg::~TPropositionDlg()
{
    // The paper model talks to the menu until it goes.
    FAuthoring.reset();
}

void TPropositionDlg::buildActions()
{
    FAcNewFile = action(this, u"新建试卷集(&N)"_s, u"新建试卷集"_s, u"新建试卷集文件"_s, QStyle::SP_FileIcon);
    FAcOpenFile =
        action(this, u"打开试卷集(&O)"_s, u"打开试卷集"_s, u"打开试卷集"_s, QStyle::SP_DialogOpenButton);
    FAcSave = action(this, u"保存试卷集(&S)"_s, u"保存试卷集"_s, u"保存试卷集到文件"_s,
                     QStyle::SP_DialogSaveButton);
    FAcNewGrade = action(this, u"新建年级(&G)"_s, u"新建年级"_s, u"新建试卷集文件中的年级"_s,
                         QStyle::SP_FileDialogNewFolder);
    FAcNewPaper =
        action(this, u"新建试卷(&P)"_s, u"新建试卷"_s, u"新建一份试卷"_s, QStyle::SP_FileDialogDetailedView);
    FAcOpenPaper = action(this, u"打开试卷(&M)"_s, u"打开试卷"_s, u"打开试卷"_s, QStyle::SP_DirOpenIcon);
    FAcImport = action(this, u"导入试卷(&I)"_s, u"导入试卷"_s, u"导入试卷"_s, QStyle::SP_ArrowDown);
    FAcDelGrade = action(this, u"删除年级(&Z)"_s, u"删除年级"_s, u"删除年级"_s);
    FAcDelPaper = action(this, u"删除试卷(&D)"_s, u"删除试卷"_s, u"删除试卷"_s);
    FAcSwitch = action(this, u"切换视图(X)"_s, u"切换视图"_s, u"切换视图"_s, QStyle::SP_BrowserReload);
    FAcExit = action(this, u"退出(&E)"_s, QString(), QString());
    FAcTmpDir = action(this, u"临时文件夹"_s, u"临时文件夹"_s, u"打开试卷时需要使用的临时文件夹"_s);
    FAcAdd = action(this, u"增加"_s, u"增加试题"_s, u"增加试题"_s);
    FAcInsert = action(this, u"插入"_s, u"插入试题"_s, u"插入试题"_s);
    FAcModify = action(this, u"修改"_s, u"修改试题"_s, u"修改试题"_s);
    FAcDelete = action(this, u"删除"_s, u"删除试题"_s, u"删除试题"_s);
    FAcNewUser = action(this, u"新用户(&N)..."_s, QString(), QString());
    FAcRePassword = action(this, u"更改密码(&R)..."_s, QString(), QString());
    FAcDelUser = action(this, u"删除用户(&D)..."_s, QString(), QString());
    FAcHelp = action(this, u"帮助(&H)..."_s, QString(), QString());
    FAcAbout = action(this, u"关于(&A)..."_s, QString(), QString());

    connect(FAcNewFile, &QAction::triggered, this, &TPropositionDlg::newFile);
    connect(FAcOpenFile, &QAction::triggered, this, [this] { OpenFile(QString()); });
    connect(FAcSave, &QAction::triggered, this, &TPropositionDlg::Save);
    connect(FAcNewGrade, &QAction::triggered, this, &TPropositionDlg::newGrade);
    connect(FAcNewPaper, &QAction::triggered, this, &TPropositionDlg::newPaper);
    connect(FAcOpenPaper, &QAction::triggered, this, &TPropositionDlg::OpenPaper);
    connect(FAcImport, &QAction::triggered, this, &TPropositionDlg::importPapers);
    connect(FAcDelGrade, &QAction::triggered, this, &TPropositionDlg::deleteGrade);
    connect(FAcDelPaper, &QAction::triggered, this, &TPropositionDlg::deletePaper);
    connect(FAcSwitch, &QAction::triggered, this, &TPropositionDlg::SwitchView);
    connect(FAcExit, &QAction::triggered, this, &QWidget::close);
    connect(FAcTmpDir, &QAction::triggered, this, &TPropositionDlg::studentFolder);
    connect(FAcAdd, &QAction::triggered, this, [this] { AddQuestion(false); });
    connect(FAcInsert, &QAction::triggered, this, [this] { AddQuestion(true); });
    connect(FAcModify, &QAction::triggered, this, &TPropositionDlg::ModifyQuestion);
    connect(FAcDelete, &QAction::triggered, this, &TPropositionDlg::DeleteQuestion);
    connect(FAcNewUser, &QAction::triggered, this, [this] { userDialog(0); });
    connect(FAcRePassword, &QAction::triggered, this, [this] { userDialog(1); });
    connect(FAcDelUser, &QAction::triggered, this, [this] { userDialog(2); });
    connect(FAcHelp, &QAction::triggered, this, [] { ShowHelp(u"Propesition.chm"_s); });
    connect(FAcAbout, &QAction::triggered, this,
            [this] { box::Info(this, u"琦渊中小学《信息技术》考试系统-命题程序2.3"_s, u"关于"_s); });
}

// The menus and the list's popup menu over the actions.
void TPropositionDlg::buildMenus()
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
void TPropositionDlg::buildToolBars()
{
    QToolBar *files = addToolBar(u"文件"_s);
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
    TeacherComboBox = new QComboBox;
    TeacherComboBox->setEditable(true);
    TeacherComboBox->addItem(u"老师"_s);
    TeacherComboBox->setCurrentText(u"老师"_s);
    TeacherComboBox->setToolTip(u"显示所有的老师的称呼"_s);
    TeacherComboBox->setStatusTip(u"老师的称呼"_s);
    teacher->addWidget(TeacherComboBox);
    FClock = new QLabel;
    FClock->setStatusTip(u"系统时间"_s);
    FClock->setContentsMargins(8, 0, 4, 0);
    teacher->addWidget(FClock);
    connect(TeacherComboBox, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (!FFilling)
            FAuthoring->SetTeacher(t);
    });
}

void TPropositionDlg::buildSetView()
{
    PaperMusterPanel = new QWidget;
    auto *h = new QHBoxLayout(PaperMusterPanel);
    h->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(PaperMusterPanel);
    PaperMusterTree->setHeaderLabel(u"试卷集"_s);
    PaperMusterTree->setStatusTip(u"学生端的程序菜单项、打开的窗口、我的电脑"_s);
    PaperMusterList->setStatusTip(u"文件夹窗口"_s);
    TListWidgetView::Setup(PaperMusterList);
    PaperMusterList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    for (QTreeWidget *w : {PaperMusterTree, PaperMusterList}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &p) { FPopup->popup(w->viewport()->mapToGlobal(p)); });
    }
    split->addWidget(PaperMusterTree);
    split->addWidget(PaperMusterList);
    split->setStretchFactor(1, 1);
    h->addWidget(split);
    connect(PaperMusterTree, &QTreeWidget::currentItemChanged, this, [this] {
        refreshList();
        UpdateActions();
    });
    connect(PaperMusterList, &QTreeWidget::itemChanged, this, &TPropositionDlg::listRenamed);
    connect(PaperMusterList, &QTreeWidget::itemDoubleClicked, this, &TPropositionDlg::listDoubleClicked);
}

QWidget *TPropositionDlg::buildChoice()
{
    auto *w = new QWidget;
    auto *form = new QFormLayout(w);
    FChoiceSubject = new QPlainTextEdit(w);
    FChoiceSubject->setTabChangesFocus(true);
    form->addRow(u"题目内容"_s, FChoiceSubject);
    const QString names[4] = {u"选项 A"_s, u"选项 B"_s, u"选项 C"_s, u"选项 D"_s};
    for (int i = 0; i < 4; ++i) {
        FOption[i] = new QLineEdit(w);
        form->addRow(names[i], FOption[i]);
        connect(FOption[i], &QLineEdit::textChanged, this, &TPropositionDlg::markDirty);
    }
    FChoiceResult = new TAnswerEdit(w);
    FChoiceResult->setMaximumWidth(40);
    form->addRow(u"正确答案"_s, FChoiceResult);
    connect(FChoiceSubject, &QPlainTextEdit::textChanged, this, &TPropositionDlg::markDirty);
    connect(FChoiceResult, &QLineEdit::textChanged, this, &TPropositionDlg::markDirty);
    return w;
}

QWidget *TPropositionDlg::buildFillIn()
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    FFillIn = new TFillInEditor(w);
    v->addWidget(FFillIn, 1);
    auto *row = new QHBoxLayout;
    FCopyBtn = new QPushButton(u"复制"_s, w);
    FPasteBtn = new QPushButton(u"粘贴"_s, w);
    FSpaceBtn = new QPushButton(u"插入空格"_s, w);
    for (QPushButton *b : {FCopyBtn, FPasteBtn, FSpaceBtn}) {
        b->setFocusPolicy(Qt::NoFocus); // the editor keeps its caret
        row->addWidget(b);
    }
    row->addStretch();
    v->addLayout(row);
    connect(FCopyBtn, &QPushButton::clicked, FFillIn, &TFillInEditor::CopyToClipboard);
    connect(FPasteBtn, &QPushButton::clicked, FFillIn, &TFillInEditor::CopyFromClipboard);
    connect(FSpaceBtn, &QPushButton::clicked, this, &TPropositionDlg::InsertSpace);
    connect(FFillIn, &TFillInEditor::Changed, this, &TPropositionDlg::markDirty);
    FFillIn->OnSpaceClick = [this](int id, QByteArray &answer) {
        bool changed = false;
        EditSpace(id, answer, &changed);
        return changed;
    };
    FFillIn->setEnabled(false);
    return w;
}

QWidget *TPropositionDlg::buildTyping()
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *options = new QGroupBox(u"选项"_s, w);
    auto *grid = new QGridLayout(options);
    FByChars = new QRadioButton(u"限制字数"_s, options);
    FByTime = new QRadioButton(u"限制时间"_s, options);
    FByChars->setChecked(true);
    auto box = [&](const QString &text, bool decimal) {
        auto *e = new QLineEdit(text, options);
        e->setValidator(new TDigitValidator(decimal, e));
        // Wide enough for five digits whole ("1200", "0.50"): a box squeezed narrower scrolls
        // its text, and "0.50" reads ").50".
        const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(u"00000"_s) + 2 * frame + 6);
        e->setMaximumWidth(std::max(60, e->minimumWidth()));
        connect(e, &QLineEdit::textChanged, this, &TPropositionDlg::markDirty);
        return e;
    };
    FCharsChars = box(u"200"_s, false);
    FCharsSecs = box(u"1200"_s, false);
    FCharsDeduct = box(u"0.5"_s, true);
    FTimeSecs = box(u"1200"_s, false);
    FTimeChars = box(u"200"_s, false);
    FTimeDeduct = box(u"0.5"_s, true);
    grid->addWidget(FByChars, 0, 0, 1, 3);
    // A row of a column: its caption, its field and the field's unit.
    auto row = [grid](int r, int c, const QString &caption, QLineEdit *field, const QString &unit) {
        grid->addWidget(new QLabel(caption), r, c);
        grid->addWidget(field, r, c + 1);
        grid->addWidget(new QLabel(unit), r, c + 2);
    };
    row(1, 0, u"总字数:"_s, FCharsChars, u"个字符"_s);
    row(2, 0, u"满  分:"_s, FCharsSecs, u"秒"_s);
    row(3, 0, u"每多1秒钟减"_s, FCharsDeduct, u"分"_s);
    grid->addWidget(FByTime, 0, 3, 1, 3);
    row(1, 3, u"总时间:"_s, FTimeSecs, u"秒"_s);
    row(2, 3, u"满  分:"_s, FTimeChars, u"个字符"_s);
    row(3, 3, u"每少1个字符减"_s, FTimeDeduct, u"分"_s);
    grid->addWidget(new QLabel(u"说明： 1个汉字 = 2个字符"_s), 4, 0, 1, 6);
    v->addWidget(options);
    v->addWidget(new QLabel(u"母本编辑区"_s, w));
    FMother = new QPlainTextEdit(w);
    FMother->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(FMother, 1);
    connect(FMother, &QPlainTextEdit::textChanged, this, &TPropositionDlg::markDirty);
    connect(FMother, &QPlainTextEdit::textChanged, this, &TPropositionDlg::motherChanged);
    // A character box set by hand no longer follows the text (it is still cut to it).
    for (QLineEdit *e : {FCharsChars, FTimeChars})
        connect(e, &QLineEdit::textEdited, this, [this] { FTypingFresh = false; });
    connect(FByChars, &QRadioButton::clicked, this, [this] {
        setTypingMode(false);
        markDirty();
    });
    connect(FByTime, &QRadioButton::clicked, this, [this] {
        setTypingMode(true);
        markDirty();
    });
    setTypingMode(false);
    return w;
}

QWidget *TPropositionDlg::buildOperate()
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->addWidget(new QLabel(u"题   目"_s, w));
    FOpSubject = new QPlainTextEdit(w);
    FOpSubject->setTabChangesFocus(true);
    v->addWidget(FOpSubject, 1);
    connect(FOpSubject, &QPlainTextEdit::textChanged, this, &TPropositionDlg::markDirty);
    FOpTabs = new QTabWidget(w);
    v->addWidget(FOpTabs, 2);

    FOpTabs->addTab(buildPicturePage(), u"图片"_s);
    FOpTabs->addTab(buildOpTypePage(), u"类型"_s);

    auto *result = new QWidget;
    auto *rv = new QVBoxLayout(result);
    rv->addWidget(new QLabel(u"请输入评分标准"_s));
    FOpResult = new QPlainTextEdit(result);
    rv->addWidget(FOpResult);
    FOpTabs->addTab(result, u"参考答案"_s);
    connect(FOpResult, &QPlainTextEdit::textChanged, this, &TPropositionDlg::markDirty);

    FOpTabs->addTab(buildOpFolderPage(), u"考生文件夹"_s);
    return w;
}

// The page "图片": the picture's file, its browse and clear buttons and its preview.
QWidget *TPropositionDlg::buildPicturePage()
{
    auto *pic = new QWidget;
    auto *pg = new QGridLayout(pic);
    pg->addWidget(new QLabel(u"文件名称"_s), 0, 0);
    FPicName = readOnlyBox(pic);
    pg->addWidget(FPicName, 0, 1);
    FPicBrowse = new QPushButton(u"浏览"_s, pic);
    FPicClear = new QPushButton(u"清除"_s, pic);
    pg->addWidget(FPicBrowse, 0, 2);
    pg->addWidget(FPicClear, 0, 3);
    auto *previewBox = new QGroupBox(u"图片预览"_s, pic);
    auto *pv = new QVBoxLayout(previewBox);
    FPreview = new TPicturePreview(previewBox);
    pv->addWidget(FPreview);
    pg->addWidget(previewBox, 1, 0, 1, 4);
    connect(FPicBrowse, &QPushButton::clicked, this, &TPropositionDlg::choosePicture);
    connect(FPicClear, &QPushButton::clicked, this, [this] {
        FPreview->SetImage(QImage());
        FPicture.reset();
        FAuthoring->Touch();
    });
    return pic;
}

void TPropositionDlg::choosePicture()
{
    const QString path = GetOpenFileName(this, QString(), QString(), u"Bitmaps (*.bmp *.BMP)"_s);
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        box::Info(this, u"“"_s + path + u"”不存在，请重新指定！"_s, u"提示"_s);
        return;
    }
    QFile f(path);
    QImage img;
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    if (!bytes.isEmpty() && img.loadFromData(bytes)) {
        FPicName->setText(path);
        FPicture = bytes;
        FPreview->SetImage(img);
        FAuthoring->Touch();
    } else {
        FPicName->clear();
    }
}

// The page "类型": the operation's kind and, for each kind, the names it asks for.
QWidget *TPropositionDlg::buildOpTypePage()
{
    auto *type = new QWidget;
    auto *tv = new QVBoxLayout(type);
    auto *trow = new QHBoxLayout;
    trow->addWidget(new QLabel(u"类  型"_s));
    FOpType = new QComboBox(type);
    for (int t = 0; t <= otRenameFolder; ++t)
        FOpType->addItem(OpTypeCaption(t));
    trow->addWidget(FOpType, 1);
    tv->addLayout(trow);
    FOpGroups = new QStackedWidget(type);
    FOpGroups->addWidget(new QWidget);
    const QString first[6] = {QString(),
                              u"新文件(文件夹)名称："_s,
                              u"要删除的文件(文件夹)的名称："_s,
                              u"要更改属性的文件(夹)的名称："_s,
                              u"文件(夹)源位置及名称："_s,
                              u"原文件(夹)名："_s};
    const QString second[6] = {
        QString(), QString(), QString(), QString(), u"新文件(夹)目标位置及名称："_s, u"新文件(夹)名："_s};
    for (int g = 0; g < 6; ++g)
        FName1[g] = FName2[g] = nullptr;
    for (int g = 1; g <= 5; ++g) {
        auto *gw = new QWidget;
        auto *gv = new QVBoxLayout(gw);
        gv->addWidget(new QLabel(first[g]));
        FName1[g] = new QLineEdit(gw);
        gv->addWidget(FName1[g]);
        connect(FName1[g], &QLineEdit::textChanged, this, &TPropositionDlg::markDirty);
        if (!second[g].isEmpty()) {
            gv->addWidget(new QLabel(second[g]));
            FName2[g] = new QLineEdit(gw);
            gv->addWidget(FName2[g]);
            connect(FName2[g], &QLineEdit::textChanged, this, &TPropositionDlg::markDirty);
        }
        if (g == 3) {
            auto *attrs = new QGroupBox(u"最终属性"_s, gw);
            auto *ah = new QHBoxLayout(attrs);
            FAttrReadOnly = new QCheckBox(u"只读"_s, attrs);
            FAttrHidden = new QCheckBox(u"隐藏"_s, attrs);
            FAttrArchive = new QCheckBox(u"存档"_s, attrs);
            for (QCheckBox *c : {FAttrReadOnly, FAttrHidden, FAttrArchive}) {
                ah->addWidget(c);
                connect(c, &QCheckBox::toggled, this, &TPropositionDlg::markDirty);
            }
            gv->addWidget(attrs);
        }
        auto *note = new QLineEdit(u"名称均相对于考生文件夹"_s, gw);
        note->setReadOnly(true);
        gv->addWidget(note);
        gv->addStretch();
        FOpGroups->addWidget(gw);
    }
    tv->addWidget(FOpGroups, 1);
    connect(FOpType, &QComboBox::currentIndexChanged, this, [this](int t) {
        setOpType(t);
        markDirty();
    });
    return type;
}

// The page "考生文件夹": the folder whose content becomes the paper's student folder.
QWidget *TPropositionDlg::buildOpFolderPage()
{
    auto *folder = new QWidget;
    auto *fv = new QGridLayout(folder);
    fv->addWidget(new QLabel(u"考生文件夹(临时文件夹)"_s), 0, 0, 1, 2);
    FOpFolder = readOnlyBox(folder);
    fv->addWidget(FOpFolder, 1, 0);
    FOpFolderBtn = new QPushButton(u"设置..."_s, folder);
    fv->addWidget(FOpFolderBtn, 1, 1);
    fv->addWidget(new QLabel(u"本地硬盘中的临时文件夹的内容，将被作为\n该试卷考生文件夹的内容。"_s), 2, 0, 1,
                  2);
    connect(FOpFolderBtn, &QPushButton::clicked, this, &TPropositionDlg::studentFolder);
    return folder;
}

QWidget *TPropositionDlg::buildProperties()
{
    auto *w = new QWidget;
    w->setFixedWidth(171);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(2, 2, 2, 2);
    auto *paper = new QGroupBox(u"试卷属性"_s, w);
    auto *pf = new QFormLayout(paper);
    FGradeBox = readOnlyBox(paper);
    FTitleBox = readOnlyBox(paper);
    FCountBox = readOnlyBox(paper);
    FSumBox = readOnlyBox(paper);
    pf->addRow(u"年    级"_s, FGradeBox);
    pf->addRow(u"标    题"_s, FTitleBox);
    pf->addRow(u"总 题 数"_s, FCountBox);
    pf->addRow(u"累计总分"_s, FSumBox);
    v->addWidget(paper);
    auto *folder = new QGroupBox(u"考生文件夹"_s, w);
    auto *fl = new QVBoxLayout(folder);
    FUpdateFolderBtn = new QPushButton(u"更新考生文件夹内容"_s, folder);
    fl->addWidget(FUpdateFolderBtn);
    v->addWidget(folder);
    connect(FUpdateFolderBtn, &QPushButton::clicked, this, &TPropositionDlg::updateFolder);
    auto *time = new QGroupBox(u"考试时间"_s, w);
    auto *tf = new QFormLayout(time);
    TMComboBox = new QComboBox(time);
    TMComboBox->setEditable(true);
    TMComboBox->addItems({u"20"_s, u"30"_s, u"40"_s, u"50"_s, u"60"_s, u"90"_s, u"120"_s});
    TMComboBox->setCurrentText(u"30"_s);
    TMComboBox->setValidator(new TDigitValidator(false, TMComboBox));
    tf->addRow(u"时间(分钟)"_s, TMComboBox);
    TMCheckBox = new QCheckBox(u"打字测试独立计时"_s, time);
    TMCheckBox->setChecked(true);
    tf->addRow(TMCheckBox);
    v->addWidget(time);
    connect(TMComboBox, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (!FFilling)
            FAuthoring->SetExamTime(t);
    });
    connect(TMCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!FFilling)
            FAuthoring->SetOwnClock(on);
    });
    TMComboBox->lineEdit()->installEventFilter(this);
    auto *question = new QGroupBox(u"题目属性"_s, w);
    auto *qf = new QFormLayout(question);
    FKindCount = readOnlyBox(question);
    FKindSum = readOnlyBox(question);
    qf->addRow(u"本类小题数"_s, FKindCount);
    qf->addRow(u"本类  总分"_s, FKindSum);
    FPoints = new QComboBox(question);
    FPoints->setEditable(true);
    FPoints->addItems({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"7"_s, u"8"_s, u"9"_s, u"10"_s, u"15"_s,
                       u"20"_s, u"25"_s, u"30"_s, u"35"_s, u"40"_s, u"45"_s, u"50"_s});
    FPoints->setCurrentText(u"1"_s);
    FPoints->setValidator(new TDigitValidator(false, FPoints));
    FPointsLabel = new QLabel(u"本小题分值"_s, question);
    qf->addRow(FPointsLabel, FPoints);
    v->addWidget(question);
    v->addStretch();
    FPoints->lineEdit()->installEventFilter(this);
    connect(FPoints, &QComboBox::editTextChanged, this, [this] {
        if (FFilling)
            return;
        FAuthoring->Touch();
        FPointsChanged = true;
    });
    connect(FPoints, &QComboBox::activated, this, [this] { applyPoints(); });
    return w;
}

void TPropositionDlg::buildPaperView()
{
    PaperPanel = new QWidget;
    auto *h = new QHBoxLayout(PaperPanel);
    h->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(PaperPanel);
    QNMenu = new TVXMenu(split);
    QNMenu->setMinimumWidth(60);
    QNMenu->SetMainItemHeight(22);
    QNMenu->SetSubItemHeight(60);
    QNMenu->SetImage(menuImages());
    const QColor face = palette().button().color();
    const QColor menuColour((face.red() + 10) & 0xFF, (face.green() + 10) & 0xFF, (face.blue() + 10) & 0xFF);
    QNMenu->SetBackColor(menuColour);
    QNMenu->SetBtnColor(face);
    QNMenu->SetUpDownBtnColor(face);
    for (int kind : kDisplayOrder)
        QNMenu->AddItem(GroupGUID(kind), KindCaption(kind), -1, -1, kind == qkChoice);
    connect(QNMenu, &TVXMenu::Click, this, &TPropositionDlg::menuGroupClick);
    connect(QNMenu, &TVXMenu::Changed, this, &TPropositionDlg::menuChanged);
    connect(QNMenu, &TVXMenu::Del, this, &TPropositionDlg::menuDeleted);
    split->addWidget(QNMenu);
    FEditors = new QStackedWidget(split);
    FEditors->addWidget(buildChoice());  // display index 0
    FEditors->addWidget(buildFillIn());  // 1
    FEditors->addWidget(buildTyping());  // 2
    FEditors->addWidget(buildOperate()); // 3
    FFillIn->SetTitleBackColor(menuColour);
    FFillIn->SetCtrlPanelColor(menuColour);
    split->addWidget(FEditors);
    split->addWidget(buildProperties());
    split->setSizes({145, 300, 171});
    split->setStretchFactor(1, 1);
    h->addWidget(split);
}

// --- prompts ----------------------------------------------------------------------------

void TPropositionDlg::Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon)
{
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
    if (FShownGuid && FAuthoring->QuestionDirty)
        storeShown();
}

// --- paper-set view ---------------------------------------------------------------------

void TPropositionDlg::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!FOpenOnShow.isEmpty()) {
        const QString path = FOpenOnShow;
        FOpenOnShow.clear();
        QTimer::singleShot(0, this, [this, path] { OpenFile(path); });
    }
}

void TPropositionDlg::OpenFile(const QString &path)
{
    if (!FAuthoring->SaveCheck())
        return;
    const QString chosen = !path.isEmpty() ? path
                                           : GetOpenFileName(this, QString(), DefaultFolder(u"试卷集"_s),
                                                             u"试卷集文件(*.TX *.tx)"_s);
    if (chosen.isEmpty())
        return;
    FAuthoring->OpenFile(chosen);
    afterOpen(false, QString(), QString());
}

void TPropositionDlg::newFile()
{
    if (!FAuthoring->SaveCheck())
        return;
    TNewPaperMusterDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const TNext next = FAuthoring->CreateFile(dlg.Path());
    afterOpen(false, QString(), QString());
    if (next == TNext::NewGrade)
        newGrade();
}

void TPropositionDlg::newGrade()
{
    TNewGradeDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const TNext next = FAuthoring->NewGrade(dlg.Grade());
    UpdateActions();
    if (next == TNext::NewPaper)
        newPaper();
}

void TPropositionDlg::newPaper()
{
    TNewPaperDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QStringList captions;
    for (int i = 0; i < PaperMusterList->topLevelItemCount(); ++i)
        captions << PaperMusterList->topLevelItem(i)->text(0);
    const QString name = dlg.Name();
    const TNext next = FAuthoring->NewPaper(FTreeView.SelectedGrade(), name, captions);
    refreshList();
    for (int i = 0; i < PaperMusterList->topLevelItemCount(); ++i)
        if (PaperMusterList->topLevelItem(i)->text(0) == name)
            PaperMusterList->setCurrentItem(PaperMusterList->topLevelItem(i));
    if (next == TNext::OpenPaper)
        OpenPaper();
}

void TPropositionDlg::importPapers()
{
    if (!FAuthoring->SaveCheck())
        return;
    TImportDlg dlg(FAuthoring->Muster(), FTreeView.SelectedGrade(), this);
    dlg.exec();
    refreshList();
}

void TPropositionDlg::deleteGrade()
{
    const QString grade = FTreeView.SelectedGrade();
    if (grade.isEmpty())
        return;
    const bool wasCurrent = FAuthoring->PaperCurrent();
    if (FAuthoring->DeleteGrade(grade, PaperMusterList->topLevelItemCount() > 0))
        delete PaperMusterTree->currentItem();
    if (wasCurrent && !FAuthoring->PaperCurrent())
        afterOpen(false, QString(), QString());
}

void TPropositionDlg::deletePaper()
{
    QTreeWidgetItem *item = PaperMusterList->currentItem();
    const QString grade = FTreeView.SelectedGrade();
    if (!item || grade.isEmpty())
        return;
    const bool wasCurrent = FAuthoring->PaperCurrent();
    if (FAuthoring->DeletePaper(grade, item->text(0)))
        delete item;
    if (wasCurrent && !FAuthoring->PaperCurrent())
        afterOpen(false, QString(), QString());
}

void TPropositionDlg::refreshList()
{
    FRenaming = true;
    FAuthoring->Muster().RefreshList();
    // Papers can be renamed in place; grades under the root cannot.
    const bool grade = FTreeView.GradeSelected();
    for (int i = 0; grade && i < PaperMusterList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = PaperMusterList->topLevelItem(i);
        it->setFlags(it->flags() | Qt::ItemIsEditable);
    }
    FRenaming = false;
}

void TPropositionDlg::listRenamed(QTreeWidgetItem *item, int column)
{
    if (FRenaming || column != 0)
        return;
    const QString old = item->data(0, Qt::UserRole + 2).toString();
    const QString now = item->text(0);
    if (old.isEmpty() || old == now)
        return;
    FRenaming = true;
    if (FTreeView.GradeSelected() && FAuthoring->RenamePaper(FTreeView.SelectedGrade(), old, now)) {
        item->setData(0, Qt::UserRole + 2, now);
        if (FAuthoring->PaperCurrent())
            FTitleBox->setText(FAuthoring->EditedPaperName());
    } else {
        item->setText(0, old);
    }
    FRenaming = false;
}

void TPropositionDlg::listDoubleClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (FTreeView.GradeSelected()) {
        OpenPaper();
        return;
    }
    const TNodeId node = FTreeView.FindGrade(item->text(0));
    if (node != kNoNode)
        FTreeView.Select(node);
}

void TPropositionDlg::studentFolder()
{
    TTmpDirDlg dlg(FAuthoring->StudentDir(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    FAuthoring->SetStudentDir(dlg.Folder());
    FUpdateFolderBtn->setToolTip(FAuthoring->StudentDir());
    FOpFolder->setText(FAuthoring->StudentDir());
}

void TPropositionDlg::updateFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(FAuthoring->StudentDir()));
    FAuthoring->FolderOpened();
}

void TPropositionDlg::userDialog(int which)
{
    QString error;
    const auto conn = TDbConnection::Open(TDbSettings::Read(DbRole::Users), &error);
    if (!conn) {
        box::Error(this, error, u"错误"_s);
        return;
    }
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
    QTreeWidgetItem *item = PaperMusterList->currentItem();
    if (grade.isEmpty() || !item || item->text(0).isEmpty())
        return;
    const QString paper = item->text(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = FAuthoring->OpenPaper(grade, paper);
    QApplication::restoreOverrideCursor();
    afterOpen(ok, grade, paper);
}

void TPropositionDlg::afterOpen(bool ok, const QString &grade, const QString &paper)
{
    TAuthoring &a = *FAuthoring;
    refreshList();
    FShownGuid = 0;
    FFilling = true;
    TeacherComboBox->setCurrentText(a.Teacher());
    TMComboBox->setCurrentText(a.ExamTimeText());
    TMCheckBox->setChecked(a.OwnClock());
    FGradeBox->setText(ok ? grade : QString());
    FTitleBox->setText(ok ? paper : QString());
    const int kind = a.CurrentKind;
    for (int k : kDisplayOrder)
        fieldsToEditors(ShowQuestion(nullptr, k, FLastFields));
    FFilling = false;
    for (int k : kDisplayOrder)
        setEditing(k, false);
    QNMenu->ExpandSubItem(GroupGUID(qkChoice));
    showKind(qkChoice);
    if (ok) {
        a.CurrentKind = kind;
        const qint32 first = a.Paper().FirstGUID();
        if (first) {
            showKind(kind);
            QNMenu->ExpandSubItem(GroupGUID(kind));
            QNMenu->SetSelItem(GroupGUID(kind), first);
        } else {
            refreshProps(kind, 0);
        }
    }
    a.QuestionDirty = a.PaperDirty = false;
    applyView();
    UpdateActions();
}

void TPropositionDlg::Save()
{
    FAuthoring->Save();
    refreshList();
    UpdateActions();
}

void TPropositionDlg::SwitchView()
{
    if (!FAuthoring->PaperCurrent())
        return;
    FAuthoring->ToggleView();
    applyView();
}

void TPropositionDlg::applyView()
{
    const bool paper = FAuthoring->PaperView;
    if (paper) {
        FViews->setCurrentWidget(PaperPanel);
        setLabel();
        FAcSwitch->setToolTip(u"显示试卷集"_s);
        FAcSwitch->setStatusTip(u"显示试卷集"_s);
    } else {
        CurSubjectLabel->setText(u"试卷集"_s);
        CurSubjectLabel->setStyleSheet(u"background: grey; color: white; padding: 2px;"_s);
        FViews->setCurrentWidget(PaperMusterPanel);
        FAcSwitch->setToolTip(u"显示试卷"_s);
        FAcSwitch->setStatusTip(u"显示试卷"_s);
    }
}

void TPropositionDlg::setLabel()
{
    if (!FAuthoring->PaperView)
        return;
    const bool editing = FAuthoring->Editing;
    CurSubjectLabel->setText(KindCaption(FAuthoring->CurrentKind) + (editing ? QString() : u"(只读)"_s));
    CurSubjectLabel->setStyleSheet(editing ? u"background: grey; color: white; padding: 2px;"_s
                                           : u"background: grey; color: rgb(128, 64, 64); padding: 2px;"_s);
}

void TPropositionDlg::markDirty()
{
    if (!FFilling)
        FAuthoring->Touch();
}

void TPropositionDlg::showKind(int kind)
{
    const int index = DisplayIndex(kind);
    if (index >= 0)
        FEditors->setCurrentIndex(index);
}

void TPropositionDlg::menuGroupClick(int id)
{
    if (SerialOfGUID(id) != 0 || !IsKind(KindOfGUID(id)))
        return;
    FAuthoring->CurrentKind = KindOfGUID(id);
    showKind(FAuthoring->CurrentKind);
    setLabel();
}

void TPropositionDlg::menuChanged(int last, int cur, int parent)
{
    TAuthoring &a = *FAuthoring;
    if (last && FShownGuid == last && a.QuestionDirty) {
        storeShown();
        a.QuestionDirty = false;
    }
    // A click on a group selects no question: the parent names the group.
    const int kind = KindOfGUID(cur ? cur : parent);
    if (!IsKind(kind))
        return;
    a.CurrentKind = kind;
    showKind(kind);
    if (SerialOfGUID(cur) != 0 && a.Paper().FindQuestion(cur)) {
        FShownGuid = cur;
        showQuestion(cur);
    } else {
        FShownGuid = 0;
        refreshProps(kind, 0);
        const bool q = a.QuestionDirty, p = a.PaperDirty;
        FFilling = true;
        fieldsToEditors(ShowQuestion(nullptr, kind, FLastFields));
        FFilling = false;
        a.QuestionDirty = q;
        a.PaperDirty = p;
    }
    setEditing(kind, false);
    UpdateActions();
}

void TPropositionDlg::menuDeleted(int, int after)
{
    if (after)
        QNMenu->SetSelItem(GroupGUID(KindOfGUID(after)), after);
}

void TPropositionDlg::showQuestion(qint32 guid)
{
    TAuthoring &a = *FAuthoring;
    const bool q = a.QuestionDirty, p = a.PaperDirty;
    const TSubject *subject = guid ? a.Paper().FindQuestion(guid) : nullptr;
    const int kind = subject ? subject->Kind : a.CurrentKind;
    FFilling = true;
    fieldsToEditors(ShowQuestion(subject, kind, FLastFields));
    FFilling = false;
    a.QuestionDirty = q;
    a.PaperDirty = p;
    refreshProps(kind, subject ? subject->Points : 0);
}

void TPropositionDlg::motherChanged()
{
    if (FFilling)
        return;
    // The character boxes default to the text's length: a fresh question's boxes, and a box
    // that held the length before, follow the text as it is typed.
    const int length = TypingTextChars(FMother->toPlainText());
    for (QLineEdit *e : {FCharsChars, FTimeChars})
        if (FTypingFresh || NumberOr(e->text(), -1) == FTypingLength)
            e->setText(QString::number(length));
    FTypingLength = length;
}

void TPropositionDlg::storeShown()
{
    if (!FShownGuid)
        return;
    applyPoints();
    TQuestionFields fields = fieldsFromEditors();
    if (KindOfGUID(FShownGuid) == qkTyping) {
        if (const std::optional<int> was = FitTypingLimit(fields.Typing)) {
            const QString length = QString::number(TypingTextChars(fields.Typing.Mother));
            FCharsChars->setText(fields.Typing.CharsChars);
            FTimeChars->setText(fields.Typing.TimeChars);
            Show(u"打字测试的字符数(%1个字符)超过了母本的长度(%2个字符)，学生无法完成，已改为%2个字符。"_s
                     .arg(*was)
                     .arg(length),
                 u"提示"_s, MsgIcon::Information);
        }
    }
    FAuthoring->StoreQuestion(FShownGuid, fields);
    const TSubject *q = FAuthoring->Paper().FindQuestion(FShownGuid);
    refreshProps(KindOfGUID(FShownGuid), q ? q->Points : 0);
}

void TPropositionDlg::applyPoints()
{
    const QString text = PointsOnLeave(FPoints->currentText(), FRememberedPoints);
    if (text != FPoints->currentText()) {
        FFilling = true;
        FPoints->setCurrentText(text);
        FFilling = false;
    }
    const int value = NumberOr(text, FRememberedPoints);
    if (FPointsChanged && FShownGuid && value != FRememberedPoints) {
        FAuthoring->SetPoints(FShownGuid, value);
        refreshProps(FAuthoring->CurrentKind, value);
        FRememberedPoints = value;
    }
    FPointsChanged = false;
}

void TPropositionDlg::refreshProps(int kind, int points)
{
    const TSubjects &paper = FAuthoring->Paper();
    FFilling = true;
    const bool shown = points != 0;
    FPoints->setVisible(shown);
    FPointsLabel->setVisible(shown);
    if (shown) {
        FPoints->setCurrentText(QString::number(points));
        FRememberedPoints = points;
    }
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

void TPropositionDlg::setTypingMode(bool byTime)
{
    const bool editing = FAuthoring ? FAuthoring->Editing : false;
    for (QLineEdit *e : {FCharsChars, FCharsSecs, FCharsDeduct})
        e->setEnabled(!byTime && editing);
    for (QLineEdit *e : {FTimeSecs, FTimeChars, FTimeDeduct})
        e->setEnabled(byTime && editing);
}

void TPropositionDlg::setOpType(int type)
{
    FOpGroups->setCurrentIndex(groupOfType(type));
}

void TPropositionDlg::setEditing(int kind, bool on)
{
    FAuthoring->Editing = on;
    FPoints->setEnabled(on);
    switch (kind) {
    case qkChoice:
        FChoiceSubject->setReadOnly(!on);
        for (QLineEdit *e : FOption)
            e->setReadOnly(!on);
        FChoiceResult->setReadOnly(!on);
        break;
    case qkFillIn:
        FFillIn->setEnabled(on);
        break;
    case qkOperate:
        FOpSubject->setReadOnly(!on);
        for (QWidget *w : std::initializer_list<QWidget *>{FPicBrowse, FPicClear, FOpFolderBtn, FOpType})
            w->setEnabled(on);
        FOpResult->setReadOnly(!on);
        for (int g = 1; g <= 5; ++g) {
            FName1[g]->setReadOnly(!on);
            if (FName2[g])
                FName2[g]->setReadOnly(!on);
        }
        for (QCheckBox *c : {FAttrReadOnly, FAttrHidden, FAttrArchive})
            c->setEnabled(on);
        break;
    case qkTyping:
        FMother->setReadOnly(!on);
        FByChars->setEnabled(on || FByChars->isChecked());
        FByTime->setEnabled(on || FByTime->isChecked());
        setTypingMode(FByTime->isChecked());
        break;
    default:
        break;
    }
    setLabel();
    UpdateActions();
}

void TPropositionDlg::focusMainBox(int kind)
{
    switch (kind) {
    case qkChoice:
        FChoiceSubject->setFocus();
        break;
    case qkFillIn:
        FFillIn->setFocus();
        break;
    case qkOperate:
        FOpSubject->setFocus();
        break;
    case qkTyping:
        FMother->setFocus();
        break;
    default:
        break;
    }
}

void TPropositionDlg::AddQuestion(bool insert)
{
    TAuthoring &a = *FAuthoring;
    if (!a.PaperCurrent())
        return;
    const int kind = a.CurrentKind;
    const qint32 selected = QNMenu->GetSelGUID();
    const qint32 before =
        insert && SerialOfGUID(selected) != 0 && KindOfGUID(selected) == kind ? selected : -1;
    const qint32 guid = a.AddQuestion(before);
    if (!guid)
        return;
    if (before != -1)
        QNMenu->InsertSubItem(GroupGUID(kind), guid, KindImage(kind, false), before);
    else
        QNMenu->AddItem(guid, QString(), GroupGUID(kind), KindImage(kind, false), false);
    QNMenu->SetTH(GroupGUID(kind));
    QNMenu->SetSelItem(GroupGUID(kind), guid);
    FTypingFresh = kind == qkTyping; // its character boxes take the text's length
    setEditing(kind, true);
    focusMainBox(kind);
    a.PaperDirty = true;
    UpdateActions();
}

void TPropositionDlg::ModifyQuestion()
{
    setEditing(FAuthoring->CurrentKind, true);
    focusMainBox(FAuthoring->CurrentKind);
}

void TPropositionDlg::DeleteQuestion()
{
    const qint32 guid = QNMenu->GetSelGUID();
    if (SerialOfGUID(guid) == 0)
        return;
    FShownGuid = 0; // nothing is stored into the question that goes
    FAuthoring->DeleteQuestion(guid);
    QNMenu->DelItem(guid, GroupGUID(KindOfGUID(guid)));
    QNMenu->SetTH(GroupGUID(KindOfGUID(guid)));
    QNMenu->update();
    refreshProps(KindOfGUID(guid), 0);
    FAuthoring->QuestionDirty = FAuthoring->PaperDirty = true;
    UpdateActions();
}

void TPropositionDlg::InsertSpace()
{
    TFillInSpaceDlg dlg(QByteArray(), true, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    FFillIn->AddSpace(dlg.SpaceWidth(), dlg.Answer());
    FAuthoring->Touch();
}

void TPropositionDlg::EditSpace(int, QByteArray &answer, bool *changed)
{
    TFillInSpaceDlg dlg(answer, false, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    answer = dlg.Answer();
    *changed = true;
    FAuthoring->Touch();
}

TQuestionFields TPropositionDlg::fieldsFromEditors() const
{
    TQuestionFields f = FLastFields;
    f.Kind = KindOfGUID(FShownGuid) ? KindOfGUID(FShownGuid) : FAuthoring->CurrentKind;
    f.Points = FPoints->currentText();
    f.Choice = {FChoiceSubject->toPlainText(),
                FOption[0]->text(),
                FOption[1]->text(),
                FOption[2]->text(),
                FOption[3]->text(),
                FChoiceResult->text()};
    f.FillIn = {FFillIn->GetText(), FFillIn->GetResult()};
    TTypingFields &t = f.Typing;
    t.Mother = FMother->toPlainText();
    t.LimitByTime = FByTime->isChecked();
    t.CharsChars = FCharsChars->text();
    t.CharsSecs = FCharsSecs->text();
    t.CharsDeduct = FCharsDeduct->text();
    t.TimeSecs = FTimeSecs->text();
    t.TimeChars = FTimeChars->text();
    t.TimeDeduct = FTimeDeduct->text();
    TOperateFields &o = f.Operate;
    o.Subject = FOpSubject->toPlainText();
    o.OpType = FOpType->currentIndex();
    const int g = groupOfType(o.OpType);
    o.Name1 = g ? FName1[g]->text() : QString();
    o.Name2 = g && FName2[g] ? FName2[g]->text() : QString();
    o.ReadOnly = FAttrReadOnly->isChecked();
    o.Hidden = FAttrHidden->isChecked();
    o.Archive = FAttrArchive->isChecked();
    o.Result = FOpResult->toPlainText();
    o.Picture = FPicture;
    return f;
}

void TPropositionDlg::fieldsToEditors(const TQuestionFields &f)
{
    FLastFields = f;
    switch (f.Kind) {
    case qkChoice:
        FChoiceSubject->setPlainText(f.Choice.Subject);
        FOption[0]->setText(f.Choice.Option1);
        FOption[1]->setText(f.Choice.Option2);
        FOption[2]->setText(f.Choice.Option3);
        FOption[3]->setText(f.Choice.Option4);
        FChoiceResult->setText(f.Choice.Result);
        break;
    case qkFillIn:
        FFillIn->SetText(f.FillIn.Subject);
        FFillIn->SetResult(f.FillIn.Result);
        break;
    case qkTyping:
        FMother->setPlainText(f.Typing.Mother);
        FTypingLength = TypingTextChars(f.Typing.Mother);
        FTypingFresh = false;
        (f.Typing.LimitByTime ? FByTime : FByChars)->setChecked(true);
        FCharsChars->setText(f.Typing.CharsChars);
        FCharsSecs->setText(f.Typing.CharsSecs);
        FCharsDeduct->setText(f.Typing.CharsDeduct);
        FTimeSecs->setText(f.Typing.TimeSecs);
        FTimeChars->setText(f.Typing.TimeChars);
        FTimeDeduct->setText(f.Typing.TimeDeduct);
        setTypingMode(f.Typing.LimitByTime);
        break;
    case qkOperate: {
        const TOperateFields &o = f.Operate;
        FOpSubject->setPlainText(o.Subject);
        FPicName->clear();
        FPicture = o.Picture;
        QImage img;
        if (o.Picture)
            img.loadFromData(*o.Picture);
        FPreview->SetImage(img);
        FOpType->setCurrentIndex(o.OpType);
        setOpType(o.OpType);
        const int g = groupOfType(o.OpType);
        if (g) {
            FName1[g]->setText(o.Name1);
            if (FName2[g])
                FName2[g]->setText(o.Name2);
        }
        FAttrReadOnly->setChecked(o.ReadOnly);
        FAttrHidden->setChecked(o.Hidden);
        FAttrArchive->setChecked(o.Archive);
        FOpResult->setPlainText(o.Result);
        break;
    }
    default:
        break;
    }
    if (!f.Points.isEmpty())
        FPoints->setCurrentText(f.Points);
}

bool TPropositionDlg::eventFilter(QObject *o, QEvent *e)
{
    if (o == FPoints->lineEdit()) {
        if (e->type() == QEvent::FocusIn)
            FRememberedPoints = NumberOr(FPoints->currentText(), 2);
        else if (e->type() == QEvent::FocusOut)
            applyPoints();
    } else if (o == TMComboBox->lineEdit() && e->type() == QEvent::FocusOut) {
        const QString t = ExamTimeOnLeave(TMComboBox->currentText());
        if (t != TMComboBox->currentText())
            TMComboBox->setCurrentText(t);
    }
    return QMainWindow::eventFilter(o, e);
}

void TPropositionDlg::UpdateActions()
{
    TAuthoring &a = *FAuthoring;
    TSelection sel;
    sel.GradeNode = FTreeView.GradeSelected();
    sel.ListItem = PaperMusterList->currentItem() != nullptr;
    sel.Question = SerialOfGUID(QNMenu->GetSelGUID()) != 0;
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
    const bool editing = a.Editing && a.PaperCurrent();
    FCopyBtn->setEnabled(editing && FFillIn->IsSel());
    FPasteBtn->setEnabled(editing && TFillInEditor::CanReadFromClipboard());
    FSpaceBtn->setEnabled(editing);
}

} // namespace exam
