#include "Importdlg.h"

#include "Examsettings.h"
#include "Installroot.h"
#include "Paperimport.h"
#include "Progressdlg.h"
#include "Roomforms.h"
#include "Settings.h"

#include <QDir>
#include <QFileDialog>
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
const QString kFilter = u"试题集文件(*.TX *.tx)"_s;
}

TImportDlg::TImportDlg(TPrompter *prompter, QWidget *parent)
    : QDialog(parent), FPrompter(prompter ? prompter : TBoxPrompter::Instance())
{
    setObjectName(u"TImportDlg"_s);
    setWindowTitle(u"导入试卷集"_s);
    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget;
    FSource = MakeEdit(u"FSource"_s, page, true);
    FTarget = MakeEdit(u"FTarget"_s, page, true);
    FTarget->setText(QDir::toNativeSeparators(DefaultFolder(u"试卷集"_s) + u"/新建试卷集.TX"_s));
    FBrowseSource = MakeButton(u"浏览(&B)..."_s, u"FBrowseSource"_s, page);
    FBrowseTarget = MakeButton(u"浏览(&D)..."_s, u"FBrowseTarget"_s, page);
    auto *form = new QFormLayout(page);
    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(FSource, 1);
    sourceRow->addWidget(FBrowseSource);
    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(FTarget, 1);
    targetRow->addWidget(FBrowseTarget);
    form->addRow(u"源试卷集文件位置"_s, sourceRow);
    form->addRow(u"目标文件位置"_s, targetRow);
    tabs->addTab(page, u"试卷集"_s);
    FOk = MakeButton(u"确定(&O)"_s, u"FOk"_s, this);
    FOk->setDefault(true);
    FCancel = MakeButton(u"取消(&C)"_s, u"FCancel"_s, this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    auto *v = new QVBoxLayout(this);
    v->addWidget(tabs);
    v->addLayout(buttons);
    connect(FOk, &QPushButton::clicked, this, &TImportDlg::accept);
    connect(FCancel, &QPushButton::clicked, this, &TImportDlg::reject);
    connect(FBrowseSource, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QString(), FSource->text(), kFilter);
        if (!path.isEmpty())
            FSource->setText(QDir::toNativeSeparators(path));
    });
    connect(FBrowseTarget, &QPushButton::clicked, this, [this] {
        QFileDialog dlg(this, QString(),
                        FTarget->text().isEmpty() ? DefaultFolder(u"试卷集"_s) : FTarget->text(), kFilter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontConfirmOverwrite); // the copy asks itself
        dlg.setDefaultSuffix(u"TX"_s);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            FTarget->setText(QDir::toNativeSeparators(dlg.selectedFiles().constFirst()));
    });
    resize(520, 160);
}

void TImportDlg::accept()
{
    const QString source = QDir::fromNativeSeparators(FSource->text());
    const QString target = QDir::fromNativeSeparators(FTarget->text());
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
                              u"提示"_s);
    };
    hooks.Progress = [&progress](qint64 done, qint64 total) {
        if (!progress.isVisible() && !progress.Cancelled())
            progress.show();
        return progress.SetProgress(total, done);
    };
    const TPaperCopy result = CopyPaperSet(source, target, hooks);
    progress.hide();
    if (result != TPaperCopy::Ok) {
        FPrompter->Show(this, u"试卷导入失败！"_s, u"提示"_s, MsgIcon::Error);
        return;
    }
    auto settings = OpenSettings();
    settings->setValue(u"SJFile"_s, QDir::toNativeSeparators(target));
    QDialog::accept();
}

} // namespace exam
