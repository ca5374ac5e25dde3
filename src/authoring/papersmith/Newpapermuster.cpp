/*
 * Builds the small modal dialogs of the authoring window on one shared frame. DialogFrame gives
 * each dialog a caption, a single tab page for its content, and an OK/Cancel pair wired to accept
 * and reject. TNewPaperMusterDlg checks the folder and file name in its accept override and stores
 * the full path only after both checks pass. TNewGradeDlg offers a fixed list of grade names, and
 * TNewPaperDlg asks for a name. TTmpDirDlg shows a read-only folder that changes only through
 * Choose, which can refuse a folder with a message. Callers read Path, Grade, Name or Folder after
 * exec returns Accepted.
 */
#include "Newpapermuster.h"

#include "Authoring.h"
#include "Filedialog.h"
#include "Forcedirectories.h"
#include "Installroot.h"
#include "Stdbox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

QWidget *DialogFrame(QDialog *dlg, const QString &caption, const QString &tab, QPushButton **okOut,
                     const QString &okText, const QString &cancelText)
{
    dlg->setWindowTitle(caption);
    QFont f(u"宋体"_s);
    f.setPointSize(9);
    dlg->setFont(f);
    auto *layout = new QVBoxLayout(dlg);
    auto *tabs = new QTabWidget(dlg);
    // The page is created without a parent; addTab reparents it into the tab widget, and the
    // caller lays its content out on it.
    auto *page = new QWidget;
    tabs->addTab(page, tab);
    layout->addWidget(tabs);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(okText, dlg);
    auto *cancel = new QPushButton(cancelText, dlg);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    // The dialog takes the size its content asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // okOut is optional. A caller that needs the OK button, for example to rewire it, passes the
    // address of a pointer.
    if (okOut)
        *okOut = ok;
    return page;
}

TNewPaperMusterDlg::TNewPaperMusterDlg(QWidget *parent) : QDialog(parent)
{
    QWidget *page = DialogFrame(this, u"新建试卷集"_s, u"试卷集文件"_s);
    auto *form = new QFormLayout(page);
    auto *row = new QHBoxLayout;
    FFolderEdit = new QLineEdit(DefaultFolder(u"试卷集"_s), page);
    FFolderEdit->setMinimumWidth(260);
    auto *browse = new QPushButton(u"浏览(&B)..."_s, page);
    row->addWidget(FFolderEdit);
    row->addWidget(browse);
    form->addRow(u"保存位置"_s, row);
    FNameEdit = new QLineEdit(u"新建试卷集.TX"_s, page);
    form->addRow(u"文 件 名"_s, FNameEdit);
    FNameEdit->setFocus();
    form->addRow(u"说    明"_s,
                 new QLabel(u"1.在保存位置中选取文件保存的位置.\n2.在文件名中输入文件名."_s, page));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString d = GetExistingDirectory(this, u"请选取文件保存的位置"_s, FFolderEdit->text());
        if (!d.isEmpty())
            FFolderEdit->setText(d);
    });
}

void TNewPaperMusterDlg::accept()
{
    const QString folder = FFolderEdit->text();
    // ForceDirectories creates the folder when needed. An empty folder text, or a folder that
    // cannot be made, shows an error and keeps the dialog open.
    if (folder.isEmpty() || !ForceDirectories(folder, std::chrono::milliseconds(0))) {
        box::Error(this, u"文件夹位置出错误："_s + folder, u"错误"_s);
        return;
    }
    // An empty result from PaperSetFileName is treated as a refused name.
    const QString file = PaperSetFileName(FNameEdit->text());
    if (file.isEmpty()) {
        box::Error(this, u"文件名出错误，请重新输入！"_s, u"错误"_s);
        return;
    }
    // Joins the parts with exactly one slash: "D:/sets/" or "D:/sets" with "a.TX" both give
    // "D:/sets/a.TX".
    FPath = folder.endsWith(u'/') ? QString(folder + file) : QString(folder + u'/' + file);
    // This is reached only after both checks, so Path is set whenever the dialog is accepted.
    QDialog::accept();
}

TNewGradeDlg::TNewGradeDlg(QWidget *parent) : QDialog(parent)
{
    QWidget *page = DialogFrame(this, u"新建年级"_s, u"常规"_s);
    auto *form = new QFormLayout(page);
    FGradeBox = new QComboBox(page);
    FGradeBox->addItems({u"小学一年级"_s, u"小学二年级"_s, u"小学三年级"_s, u"小学四年级"_s, u"小学五年级"_s,
                         u"小学六年级"_s, u"初一"_s, u"初二"_s, u"初三"_s, u"高一"_s, u"高二"_s, u"高三"_s,
                         u"其它"_s});
    // No grade is preselected, so Grade returns an empty string unless the user picks an entry.
    FGradeBox->setCurrentIndex(-1);
    FGradeBox->setFocus();
    form->addRow(u"请选择年级"_s, FGradeBox);
    form->addRow(u"说明"_s, new QLabel(u"用户只能从以上组合框中选取年级名称。"_s, page));
}

QString TNewGradeDlg::Grade() const
{
    return FGradeBox->currentText();
}

TNewPaperDlg::TNewPaperDlg(QWidget *parent) : QDialog(parent)
{
    QWidget *page = DialogFrame(this, u"新建试卷"_s, u"常规"_s);
    auto *form = new QFormLayout(page);
    FNameEdit = new QLineEdit(u"新建试卷"_s, page);
    FNameEdit->setFocus();
    form->addRow(u"请输入试卷名称"_s, FNameEdit);
    form->addRow(u"说   明"_s, new QLabel(u"请输入试卷的名称."_s, page));
}

QString TNewPaperDlg::Name() const
{
    return FNameEdit->text();
}

TTmpDirDlg::TTmpDirDlg(const QString &folder, QWidget *parent) : QDialog(parent)
{
    QWidget *page = DialogFrame(this, u"临时文件夹"_s, u"常规"_s);
    auto *form = new QFormLayout(page);
    auto *row = new QHBoxLayout;
    FFolderEdit = new QLineEdit(folder, page);
    // The box is read-only, so the folder can change only through Choose, which checks it first.
    FFolderEdit->setReadOnly(true);
    FFolderEdit->setMinimumWidth(260);
    auto *browse = new QPushButton(u"浏览(&B)..."_s, page);
    row->addWidget(FFolderEdit);
    row->addWidget(browse);
    form->addRow(u"临时文件夹"_s, row);
    form->addRow(u"说   明"_s,
                 new QLabel(u"1.临时文件夹必须是一个空文件夹。\n2.当前用户必须对该文件夹具有完全的权限。\n"
                            u"3.根目录不能作为临时文件夹。"_s,
                            page));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString d = GetExistingDirectory(this, u"请选取作为考生目录的文件夹"_s, FFolderEdit->text());
        if (!d.isEmpty())
            Choose(d);
    });
}

bool TTmpDirDlg::Choose(const QString &folder)
{
    // StudentFolderRefusal gives the reason a folder cannot be used, or an empty string when it
    // can.
    const QString refusal = StudentFolderRefusal(folder);
    if (!refusal.isEmpty()) {
        box::Error(this, refusal, u"提示"_s);
        return false;
    }
    FFolderEdit->setText(folder);
    return true;
}

QString TTmpDirDlg::Folder() const
{
    return FFolderEdit->text();
}

} // namespace exam
