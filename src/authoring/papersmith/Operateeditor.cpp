/*
 * The editor for operation questions. It holds a subject text, a bitmap picture with a preview, an
 * operation type whose page of name boxes depends on the type, a scoring text, and the
 * student-folder page. ShowFields copies a TOperateFields into the widgets and ReadFields copies
 * them back. Only the names of the group chosen by the type are read, so text typed on other
 * groups' pages is dropped. Text boxes, check boxes and type changes call Edited, while picking or
 * clearing a picture emits Changed directly. The picture's raw bytes are kept in FPicture, apart
 * from the decoded image held by TPicturePreview.
 */
#include "Operateeditor.h"

#include "Filedialog.h"
#include "Stdbox.h"
#include "Subject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

// The field group (page of "类型") of an operation type.
int GroupOfType(int type)
{
    // Examples: type 4 gives group 2 and type 7 gives group 4. Any type outside 0 to 9, including
    // -1 from an empty combo box, falls back to group 0, the empty page.
    static const int groups[10] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5};
    return type >= 0 && type < 10 ? groups[type] : 0;
}

} // namespace

void TPicturePreview::SetImage(const QImage &image)
{
    FImage = image;
    update();
}

void TPicturePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (FImage.isNull())
        return;
    // The inner area keeps a small margin inside the widget's edge.
    const QRect inner(1, 1, width() - 3, height() - 3);
    const int freeW = inner.width() - FImage.width(), freeH = inner.height() - FImage.height();
    // Example: a 50x40 bitmap in a 120x90 inner area leaves 70 and 50 free pixels, so it is drawn
    // at its own size offset by 35 and 25. If either free size is zero or negative, the bitmap is
    // stretched to fill the area.
    if (freeW > 0 && freeH > 0)
        p.drawImage(QPoint(inner.left() + freeW / 2, inner.top() + freeH / 2), FImage);
    else
        p.drawImage(inner, FImage);
}

TOperateEditor::TOperateEditor(QWidget *parent) : TQuestionEditor(parent)
{
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(u"题   目"_s, this));
    FSubject = new QPlainTextEdit(this);
    FSubject->setObjectName(u"OperateSubject"_s);
    FSubject->setTabChangesFocus(true);
    v->addWidget(FSubject, 1);
    connect(FSubject, &QPlainTextEdit::textChanged, this, &TOperateEditor::Edited);
    FTabs = new QTabWidget(this);
    FTabs->setObjectName(u"OperateTabs"_s);
    v->addWidget(FTabs, 2);

    FTabs->addTab(BuildPicturePage(), u"图片"_s);
    FTabs->addTab(BuildTypePage(), u"类型"_s);

    auto *result = new QWidget;
    auto *rv = new QVBoxLayout(result);
    rv->addWidget(new QLabel(u"请输入评分标准"_s));
    FResult = new QPlainTextEdit(result);
    FResult->setObjectName(u"OperateResult"_s);
    rv->addWidget(FResult);
    FTabs->addTab(result, u"参考答案"_s);
    connect(FResult, &QPlainTextEdit::textChanged, this, &TOperateEditor::Edited);

    FTabs->addTab(BuildFolderPage(), u"考生文件夹"_s);
    // These inherited lists are filled only after all pages are built, because the buttons, check
    // boxes and name boxes they name are created by the page builders.
    FMainBox = FSubject;
    FReadOnlyBoxes = {FSubject, FResult};
    FEditingParts = {FBrowse, FClear, FFolderButton, FType, FReadOnly, FHidden, FArchive};
    // Only groups 1 to 5 have name boxes. The second-name slots that BuildTypePage left as nullptr
    // are skipped.
    for (int g = 1; g <= 5; ++g)
        for (QLineEdit *name : {FFirstName[g], FSecondName[g]})
            if (name)
                FReadOnlyBoxes << name;
}

// The page "图片": the picture's file, its browse and clear buttons and its preview.
QWidget *TOperateEditor::BuildPicturePage()
{
    auto *pic = new QWidget;
    auto *pg = new QGridLayout(pic);
    pg->addWidget(new QLabel(u"文件名称"_s), 0, 0);
    FPictureFile = ReadOnlyBox(pic);
    pg->addWidget(FPictureFile, 0, 1);
    FBrowse = new QPushButton(u"浏览"_s, pic);
    FClear = new QPushButton(u"清除"_s, pic);
    pg->addWidget(FBrowse, 0, 2);
    pg->addWidget(FClear, 0, 3);
    auto *previewBox = new QGroupBox(u"图片预览"_s, pic);
    auto *pv = new QVBoxLayout(previewBox);
    FPreview = new TPicturePreview(previewBox);
    pv->addWidget(FPreview);
    pg->addWidget(previewBox, 1, 0, 1, 4);
    connect(FBrowse, &QPushButton::clicked, this, &TOperateEditor::ChoosePicture);
    // Clearing drops both the preview and the stored bytes, so ReadFields then writes an empty
    // picture.
    connect(FClear, &QPushButton::clicked, this, [this] {
        FPreview->SetImage(QImage());
        FPicture.reset();
        emit Changed();
    });
    return pic;
}

void TOperateEditor::ChoosePicture()
{
    const QString path = GetOpenFileName(this, QString(), QString(), u"Bitmaps (*.bmp *.BMP)"_s);
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        box::Info(this, u"“"_s + path + u"”不存在，请重新指定！"_s, u"提示"_s);
        return;
    }
    // The file is read into memory so that its exact bytes, not a re-encoded image, are kept in
    // FPicture.
    QFile f(path);
    QImage img;
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // If the file cannot be opened, is empty or does not decode as an image, the path box is
    // cleared, but the previous picture bytes and preview stay.
    if (!bytes.isEmpty() && img.loadFromData(bytes)) {
        FPictureFile->setText(path);
        FPicture = bytes;
        FPreview->SetImage(img);
        emit Changed();
    } else {
        FPictureFile->clear();
    }
}

// The page "类型": the operation's kind and, for each kind, the names it asks for.
QWidget *TOperateEditor::BuildTypePage()
{
    auto *type = new QWidget;
    auto *tv = new QVBoxLayout(type);
    auto *trow = new QHBoxLayout;
    trow->addWidget(new QLabel(u"类  型"_s));
    FType = new QComboBox(type);
    FType->setObjectName(u"OperateType"_s);
    // There is one entry for each type from 0 to otRenameFolder, so a combo index equals the type
    // number passed to GroupOfType.
    for (int t = 0; t <= otRenameFolder; ++t)
        FType->addItem(OpTypeCaption(t));
    trow->addWidget(FType, 1);
    tv->addLayout(trow);
    FTypeGroups = new QStackedWidget(type);
    // Page 0 of the stack is an empty widget, shown for types whose group has no names.
    FTypeGroups->addWidget(new QWidget);
    // Index g of these arrays holds the label texts for group g. An empty second label means the
    // group has only one name box.
    const QString first[6] = {QString(),
                              u"新文件(文件夹)名称："_s,
                              u"要删除的文件(文件夹)的名称："_s,
                              u"要更改属性的文件(夹)的名称："_s,
                              u"文件(夹)源位置及名称："_s,
                              u"原文件(夹)名："_s};
    const QString second[6] = {
        QString(), QString(), QString(), QString(), u"新文件(夹)目标位置及名称："_s, u"新文件(夹)名："_s};
    // All slots start as nullptr, so index 0 and groups without a second name keep nullptr, as the
    // constructor and ReadFields expect.
    for (int g = 0; g < 6; ++g)
        FFirstName[g] = FSecondName[g] = nullptr;
    for (int g = 1; g <= 5; ++g) {
        auto *gw = new QWidget;
        auto *gv = new QVBoxLayout(gw);
        gv->addWidget(new QLabel(first[g]));
        FFirstName[g] = new QLineEdit(gw);
        gv->addWidget(FFirstName[g]);
        connect(FFirstName[g], &QLineEdit::textChanged, this, &TOperateEditor::Edited);
        if (!second[g].isEmpty()) {
            gv->addWidget(new QLabel(second[g]));
            FSecondName[g] = new QLineEdit(gw);
            gv->addWidget(FSecondName[g]);
            connect(FSecondName[g], &QLineEdit::textChanged, this, &TOperateEditor::Edited);
        }
        // Only group 3 carries the attribute check boxes. They are created exactly once, so
        // FReadOnly, FHidden and FArchive always exist after construction.
        if (g == 3) {
            auto *attrs = new QGroupBox(u"最终属性"_s, gw);
            auto *ah = new QHBoxLayout(attrs);
            FReadOnly = new QCheckBox(u"只读"_s, attrs);
            FHidden = new QCheckBox(u"隐藏"_s, attrs);
            FArchive = new QCheckBox(u"存档"_s, attrs);
            for (QCheckBox *c : {FReadOnly, FHidden, FArchive}) {
                ah->addWidget(c);
                connect(c, &QCheckBox::toggled, this, &TOperateEditor::Edited);
            }
            gv->addWidget(attrs);
        }
        auto *note = new QLineEdit(u"名称均相对于考生文件夹"_s, gw);
        note->setReadOnly(true);
        gv->addWidget(note);
        gv->addStretch();
        FTypeGroups->addWidget(gw);
    }
    tv->addWidget(FTypeGroups, 1);
    // Choosing a type flips the stack to that type's name page and counts as an edit.
    connect(FType, &QComboBox::currentIndexChanged, this, [this](int t) {
        FTypeGroups->setCurrentIndex(GroupOfType(t));
        Edited();
    });
    return type;
}

// The page "考生文件夹": the folder whose content becomes the paper's student folder.
QWidget *TOperateEditor::BuildFolderPage()
{
    auto *folder = new QWidget;
    auto *fv = new QGridLayout(folder);
    fv->addWidget(new QLabel(u"考生文件夹(临时文件夹)"_s), 0, 0, 1, 2);
    FFolder = ReadOnlyBox(folder);
    fv->addWidget(FFolder, 1, 0);
    FFolderButton = new QPushButton(u"设置..."_s, folder);
    fv->addWidget(FFolderButton, 1, 1);
    fv->addWidget(new QLabel(u"本地硬盘中的临时文件夹的内容，将被作为\n该试卷考生文件夹的内容。"_s), 2, 0, 1,
                  2);
    connect(FFolderButton, &QPushButton::clicked, this, &TOperateEditor::FolderClicked);
    return folder;
}

void TOperateEditor::SetStudentDir(const QString &folder)
{
    FFolder->setText(folder);
}

void TOperateEditor::ShowFields(const TQuestionFields &fields)
{
    const TOperateFields &o = fields.Operate;
    FSubject->setPlainText(o.Subject);
    // The path box is cleared whenever a question is shown; only the stored bytes are loaded into
    // the preview.
    FPictureFile->clear();
    FPicture = o.Picture;
    QImage img;
    // An empty optional leaves img null, so the preview shows a plain white area.
    if (o.Picture)
        img.loadFromData(*o.Picture);
    FPreview->SetImage(img);
    // setCurrentIndex fires currentIndexChanged only when the index changes, so the stack is also
    // set explicitly for the case where the index is unchanged.
    FType->setCurrentIndex(o.OpType);
    FTypeGroups->setCurrentIndex(GroupOfType(o.OpType));
    const int g = GroupOfType(o.OpType);
    // Group 0 has no name boxes. Boxes of other groups keep their previous text.
    if (g) {
        FFirstName[g]->setText(o.Name1);
        if (FSecondName[g])
            FSecondName[g]->setText(o.Name2);
    }
    FReadOnly->setChecked(o.ReadOnly);
    FHidden->setChecked(o.Hidden);
    FArchive->setChecked(o.Archive);
    FResult->setPlainText(o.Result);
}

void TOperateEditor::ReadFields(TQuestionFields &fields) const
{
    TOperateFields &o = fields.Operate;
    o.Subject = FSubject->toPlainText();
    o.OpType = FType->currentIndex();
    const int g = GroupOfType(o.OpType);
    // Only the current group's boxes are read. For example, type 4 (group 2) reads FFirstName[2]
    // and leaves Name2 empty, because group 2 has no second box.
    o.Name1 = g ? FFirstName[g]->text() : QString();
    o.Name2 = g && FSecondName[g] ? FSecondName[g]->text() : QString();
    o.ReadOnly = FReadOnly->isChecked();
    o.Hidden = FHidden->isChecked();
    o.Archive = FArchive->isChecked();
    o.Result = FResult->toPlainText();
    o.Picture = FPicture;
}

} // namespace exam
