/*
 * Builds the answer-sheet folder dialog and decides when it may close. The field shows the folder
 * with native separators; Folder() reads it back trimmed with '/' separators, and both browse and
 * accept work from that value. accept closes the dialog only once the folder exists as a
 * directory.
 */
#include "Replydir.h"

#include "Controlsdebug.h"
#include "Dialogrows.h"
#include "Filedialog.h"
#include "Forcedirectories.h"
#include "Stdbox.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace exam
{

TReplyDirDlg::TReplyDirDlg(const QString &folder, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(u"答卷位置"_s);
    setObjectName(u"TReplyDirDlg"_s);

    auto *page = new QWidget;
    FEdit = new QLineEdit(QDir::toNativeSeparators(folder));
    FEdit->setObjectName(u"FDirEdit"_s);
    auto *browseButton = new QPushButton(u"浏览(&B)..."_s);
    browseButton->setObjectName(u"FBrowseBtn"_s);
    // Not an auto-default button, so Enter in the field does not open the folder picker.
    browseButton->setAutoDefault(false);
    auto *row = FieldRow(FEdit, browseButton);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(row);
    for (const QString &note :
         {u"1.学生上交的试卷将保存在该文件夹中."_s, u"2.必须保证当前用户对该文件夹具有写权限，且"_s,
          u"该文件夹所在的磁盘具有足够大的空闲空间，"_s, u"建议5G以上。"_s})
        pageLayout->addWidget(new QLabel(note));
    pageLayout->addStretch();

    auto *tabs = new QTabWidget;
    tabs->addTab(page, u"考生答卷位置"_s);

    const TOkCancel buttons = OkCancelRow(this, u"FOkBtn"_s, u"FCancelBtn"_s);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons.row);

    connect(browseButton, &QPushButton::clicked, this, &TReplyDirDlg::browse);
}

QString TReplyDirDlg::Folder() const
{
    return QDir::fromNativeSeparators(FEdit->text().trimmed());
}

QString TReplyDirDlg::CreateErrorText(const QString &folder)
{
    // box::Show turns the \r\n into \n before showing the text.
    return u"文件夹“"_s + QDir::toNativeSeparators(folder) + u"”建立错误，\r\n请重新指定！"_s;
}

void TReplyDirDlg::browse()
{
    const QString chosen = GetExistingDirectory(this, u"请选取考生答卷保存位置"_s, Folder());
    // A cancelled picker returns an empty string and leaves the field as it was.
    if (!chosen.isEmpty())
        FEdit->setText(QDir::toNativeSeparators(chosen));
}

void TReplyDirDlg::accept()
{
    const QString folder = Folder();
    // Refused when the field is empty, when ForceDirectories reports failure, or when the path is
    // still not a directory afterwards, such as an existing file of that name; the error box
    // follows and the dialog stays open.
    if (folder.isEmpty() || !ForceDirectories(folder, std::chrono::milliseconds(0)) ||
        !QFileInfo(folder).isDir()) {
        qCWarning(lcControls) << "the answer-sheet folder" << folder << "could not be made";
        box::Error(this, CreateErrorText(folder));
        return;
    }
    QDialog::accept();
}

} // namespace exam
