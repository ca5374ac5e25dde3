/*
 * Copies a chosen paper-set file to a target path, then records that target in the settings as the
 * paper set to use. accept() checks both paths, runs CopyPaperSet with hooks, and closes the
 * dialog only after a copy that succeeded. The hooks ask before an existing file is replaced and
 * drive a progress window.
 */
#include "Importdlg.h"

#include "Dialogrows.h"
#include "Examsettings.h"
#include "Installroot.h"
#include "Paperimport.h"
#include "Progressdlg.h"
#include "Roomforms.h"
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{
// Both browse buttons use this filter, and the target browser adds TX when no extension is given.
const QString kFilter = u"试题集文件(*.TX *.tx)"_s;
}

TImportDlg::TImportDlg(TPrompter *prompter, QWidget *parent)
    : TPromptDlg(prompter, parent, u"TImportDlg"_s, u"导入试卷集"_s)
{
    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget;
    FSource = MakeEdit(u"FSource"_s, page, true);
    FTarget = MakeEdit(u"FTarget"_s, page, true);
    FTarget->setText(QDir::toNativeSeparators(DefaultFolder(u"试卷集"_s) + u"/新建试卷集.TX"_s));
    FBrowseSource = MakeButton(u"浏览(&B)..."_s, u"FBrowseSource"_s, page);
    FBrowseTarget = MakeButton(u"浏览(&D)..."_s, u"FBrowseTarget"_s, page);
    page->setLayout(FormRows({{u"源试卷集文件位置"_s, FieldRow(FSource, FBrowseSource)},
                              {u"目标文件位置"_s, FieldRow(FTarget, FBrowseTarget)}}));
    tabs->addTab(page, u"试卷集"_s);
    const TOkCancel buttons = OkCancelRow(this, u"FOk"_s, u"FCancel"_s);
    FOk = buttons.ok;
    FCancel = buttons.cancel;
    Column(this, {tabs, buttons.row});
    ConnectBrowse(
        FBrowseSource, FSource, TBrowse::OpenFile, [this] { return FSource->text(); }, kFilter);
    // The copy asks itself before it replaces a set.
    ConnectBrowse(
        FBrowseTarget, FTarget, TBrowse::SaveFileNoConfirm,
        [this] { return FTarget->text().isEmpty() ? DefaultFolder(u"试卷集"_s) : FTarget->text(); }, kFilter,
        u"TX"_s);
    resize(520, 160);
}

void TImportDlg::accept()
{
    const QString source = QDir::fromNativeSeparators(FSource->text());
    const QString target = QDir::fromNativeSeparators(FTarget->text());
    // The source must exist as a regular file. The message quotes the text exactly as typed.
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        FPrompter->Show(this, u"文件“%1 ”不存在，请重新选择！"_s.arg(FSource->text()), u"提示"_s,
                        MsgIcon::Error);
        return;
    }
    if (target.isEmpty()) {
        FPrompter->Show(this, u"目标文件不能为空！"_s, u"提示"_s, MsgIcon::Error);
        return;
    }
    TProgressDlg progress(this, u"正在复制..."_s, QFileInfo(source).fileName());
    TPaperCopyHooks hooks;
    hooks.ConfirmOverwrite = [this](const QString &path) {
        return FPrompter->Ask(this, u"文件“%1”已经存在，要替换它吗？"_s.arg(QDir::toNativeSeparators(path)),
                              u"提示"_s) == TButton::Yes;
    };
    // The progress window appears only when the first progress report arrives, and never again
    // after a cancel. The copy's (done, total) pair is handed to SetProgress in the opposite
    // order, and its result goes back to the copy.
    hooks.Progress = [&progress](qint64 done, qint64 total) {
        if (!progress.isVisible() && !progress.Cancelled())
            progress.show();
        return progress.SetProgress(total, done);
    };
    const TPaperCopy result = CopyPaperSet(source, target, hooks);
    progress.hide();
    // Every outcome other than Ok, a declined overwrite included, ends with the same failure
    // message and leaves the dialog open.
    if (result != TPaperCopy::Ok) {
        FPrompter->Show(this, u"试卷导入失败！"_s, u"提示"_s, MsgIcon::Error);
        return;
    }
    auto settings = OpenSettings();
    // The target is stored only after a successful copy, so a failed import leaves the recorded
    // paper set unchanged.
    settings->setValue(u"SJFile"_s, QDir::toNativeSeparators(target));
    QDialog::accept();
}

} // namespace exam
