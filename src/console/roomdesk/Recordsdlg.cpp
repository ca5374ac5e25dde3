/*
 * Implements three record windows built on TSessionDlg. "删除答卷" and "导入考生" both pass
 * AskBeforeClearing first. They then run a TStuRecords or ImportStudents job whose progress
 * callbacks drive a TProgressDlg. That job's messages go through a TProgressSink, so the box has
 * finished before any message appears. "导出准考证" hands the chosen folder and file name to
 * ExportAllowID.
 */
#include "Recordsdlg.h"

#include "Backupdlg.h"
#include "Dialogrows.h"
#include "Exportallowid.h"
#include "Importstudents.h"
#include "Installroot.h"
#include "Progressdlg.h"
#include "Roomforms.h"
#include "Session.h"
#include "Sturecords.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

// --- TClearDJDlg ----------------------------------------------------------------------

TClearDJDlg::TClearDJDlg(TExamSession &session, TPrompter *prompter, QWidget *parent)
    : TSessionDlg(session, prompter, parent, u"TClearDJDlg"_s, u"删除答卷"_s)
{
    FDelete = MakeButton(u"删除答卷(&D)"_s, u"FDelete"_s, this);
    FDelete->setDefault(true);
    FBackup = MakeButton(u"备份答卷(&B)"_s, u"FBackup"_s, this);
    FClose = MakeButton(u"关闭(&C)"_s, u"FClose"_s, this);
    Column(this, {MakeNotes({u"1.该项操作将会删除所有考生答卷,及考生."_s, u"2.删除之前,请备份当前的答卷."_s,
                             u"3.建议每次考试开始之前执行该项操作."_s},
                            this),
                  ButtonRow({FDelete, FBackup, FClose})});
    connect(FClose, &QPushButton::clicked, this, &TClearDJDlg::reject);
    connect(FDelete, &QPushButton::clicked, this, &TClearDJDlg::clear);
    // The backup button opens TBackupDlg modally on the session's database and store root; this
    // window stays open behind it.
    connect(FBackup, &QPushButton::clicked, this, [this] {
        TBackupDlg dlg(FSession.Db(), FSession.Store().Root(), FPrompter, this);
        dlg.exec();
    });
}

bool TClearDJDlg::AskBeforeClearing(TExamSession &session, TPrompter *prompter, QWidget *parent)
{
    // Any answer but Yes stops the run before anything is deleted.
    if (prompter->Ask(parent, u"该操作将删除所有的考生答卷,及考生注册信息，\r\n你要继续吗？"_s, u"提示"_s) !=
        TButton::Yes)
        return false;
    // The answer to the backup question does not change the result: after "No", or once the backup
    // dialog closes, true is returned.
    if (prompter->Ask(parent, u"你要备份当前考生的答卷吗？"_s, u"提示"_s) == TButton::Yes) {
        TBackupDlg dlg(session.Db(), session.Store().Root(), prompter, parent);
        dlg.exec();
    }
    return true;
}

void TClearDJDlg::clear()
{
    if (!AskBeforeClearing(FSession, FPrompter, this))
        return;
    // The default caption and label ("正在删除...") fit this deletion run.
    TProgressDlg progress(this);
    progress.show();
    // The box gets half a second of events, so it is painted before the deletion starts.
    TProgressDlg::Wait(500);
    TParentedPrompter boxes(FPrompter, this);
    // The run's closing message ("考生答卷清除完成！" or the failure) comes once the box has
    // shown the end for half a second and closed.
    TProgressSink sink(progress, boxes, 500);
    // The callback returns false after a cancel, or once the box has been hidden (for example by
    // the sink before a message).
    TStuRecords(FSession.Db(), &FSession.Store(), &sink).DeleteAll([&progress](qint64 total, qint64 done) {
        return progress.SetProgress(total, done) && progress.isVisible();
    });
    // If the sink has already finished the box, this returns at once; otherwise the end stays on
    // screen for 500 ms.
    progress.Finish(500);
}

// --- TImportStudentsDlg ---------------------------------------------------------------

TImportStudentsDlg::TImportStudentsDlg(TExamSession &session, TPrompter *prompter, QWidget *parent)
    : TSessionDlg(session, prompter, parent, u"TImportStudentsDlg"_s, u"导入考生"_s)
{
    FFile = MakeEdit(u"FFile"_s, this);
    FBrowse = MakeButton(u"浏览(&B)..."_s, u"FBrowse"_s, this);
    std::tie(FStart, FClose) = MakeActionAndClose(this, u"导入(&I)"_s, u"FStart"_s);
    Column(this, {FormRows({{u"源文件"_s, FieldRow(FFile, FBrowse)}}),
                  MakeNotes({u"1.导入考生时将删除已有的考生;"_s}, this), ButtonRow({FStart, FClose})});
    connect(FStart, &QPushButton::clicked, this, &TImportStudentsDlg::start);
    // Browsing starts in the "准考证" folder, which is also the export window's default folder.
    ConnectBrowse(
        FBrowse, FFile, TBrowse::OpenFile, [] { return DefaultFolder(u"准考证"_s); },
        u"文本文件(*.TXT *.txt)"_s);
}

void TImportStudentsDlg::start()
{
    if (!TClearDJDlg::AskBeforeClearing(FSession, FPrompter, this))
        return;
    // Backslashes typed in a native path become '/' before the import gets the path.
    const QString path = QDir::fromNativeSeparators(FFile->text().trimmed());
    // One box for both steps: first the deletion of the old records (it cannot be
    // cancelled), then the import.
    TProgressDlg progress(this, u"正在删除陈旧答卷..."_s, u"正在删除..."_s);
    TParentedPrompter boxes(FPrompter, this);
    // Wait 0: a message appears as soon as the box hides, with no pause.
    TProgressSink sink(progress, boxes, 0);
    bool importing = false;
    const auto deleting = [&progress](qint64 total, qint64 done) {
        // The first deletion report shows the box with "取消" disabled, and this callback returns
        // nothing. The deletion therefore cannot be cancelled, and reject() ignores Escape
        // meanwhile.
        if (!progress.isVisible()) {
            progress.SetCancelEnabled(false);
            progress.show();
            TProgressDlg::Wait(300);
        }
        progress.SetProgress(total, done);
    };
    const auto importingLine = [&](qint64 total, qint64 done) {
        // This runs once, on the first import report. The deletion box finishes after 300 ms,
        // events run for another 300 ms, and the same box returns retitled with "取消" enabled.
        if (!importing) {
            importing = true;
            progress.Finish(300);
            TProgressDlg::Wait(300);
            progress.setWindowTitle(u"正在导入考生..."_s);
            progress.SetLabel(u"正在导入..."_s);
            progress.SetCancelEnabled(true);
            progress.show();
        }
        // False once the teacher has cancelled the import.
        return progress.SetProgress(total, done);
    };
    // The import callback comes before the deletion callback in ImportStudents' arguments.
    ImportStudents(FSession.Db(), &FSession.Store(), path, &sink, importingLine, deleting);
    // Hides the box without waiting if it is still up. A box that is already hidden is left as it
    // is.
    progress.Finish(0);
}

// --- TExportAllowIDDlg ----------------------------------------------------------------

TExportAllowIDDlg::TExportAllowIDDlg(TExamSession &session, TPrompter *prompter, QWidget *parent)
    : TSessionDlg(session, prompter, parent, u"TExportAllowIDDlg"_s, u"导出准考证"_s)
{
    FFolder = MakeEdit(u"FFolder"_s, this);
    // The default folder is shown with native separators, and exportFile converts it back.
    FFolder->setText(QDir::toNativeSeparators(DefaultFolder(u"准考证"_s)));
    FName = MakeEdit(u"FName"_s, this);
    FName->setText(u"准考证.TXT"_s);
    FBrowse = MakeButton(u"浏览(&B)..."_s, u"FBrowse"_s, this);
    std::tie(FExport, FClose) = MakeActionAndClose(this, u"导出(&E)"_s, u"FExport"_s);
    Column(this, {FormRows({{u"保存位置"_s, FieldRow(FFolder, FBrowse)}, {u"文件名"_s, FName}}),
                  MakeNotes({u"1.导出的准考证文件将以文本文件的形式保存;"_s,
                             u"2.导出产生的文件，可以作为“导入考生”的源文件."_s},
                            this),
                  ButtonRow({FExport, FClose})});
    connect(FExport, &QPushButton::clicked, this, &TExportAllowIDDlg::exportFile);
    // The folder dialog opens at whatever folder is typed at that moment.
    ConnectBrowse(FBrowse, FFolder, TBrowse::Folder, [this] { return FFolder->text(); });
}

void TExportAllowIDDlg::exportFile()
{
    TParentedPrompter sink(FPrompter, this);
    ExportAllowID(FSession.Db(), QDir::fromNativeSeparators(FFolder->text().trimmed()),
                  FName->text().trimmed(), &sink);
}

} // namespace exam
