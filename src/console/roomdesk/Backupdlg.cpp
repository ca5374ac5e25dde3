/*
 * Gives the answer-sheet backup, export and restore windows the steps they share: check the chosen
 * path, run the work in a modal TBackupingDlg, then put its Summary() in the caller's status
 * label. TBackupingDlg creates a TBackuping on the stack inside Run() and keeps a pointer to it in
 * FRun while it works, so that Cancel can reach it. It moves its progress bar from the run's
 * Progress callback. When the run asks for another volume, it answers through a TExportDJDlg in
 * continue mode. replaceExisting is shared by backup and export, so a run never starts over a file
 * the user chose to keep.
 */
#include "Backupdlg.h"

#include "Backuping.h"
#include "Dialogrows.h"
#include "Installroot.h"
#include "Roomforms.h"
#include "Sturecords.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

// The one filter for both the backup's save browser and the restore's open browser, so either can
// pick what the other writes.
const QString kBackupFilter = u"答卷备份文件(*.DJB *.djb)"_s;

// Handed to ConnectBrowse as a callable, so the start folder is worked out each time a browser
// opens.
QString backupFolder()
{
    return DefaultFolder(u"答卷备份"_s);
}

// Asks before an existing backup file is replaced and deletes it on Yes. False keeps it
// (the run does not start).
bool replaceExisting(TPrompter *prompter, QWidget *parent, const QString &path)
{
    // No file at the path means nothing to ask, and the run may start.
    if (!QFileInfo::exists(path))
        return true;
    // Anything but Yes, including closing the question, keeps the old file and stops the run
    // before it starts.
    if (prompter->Ask(parent, u"文件:"_s + path + u" 已经存在，你要删除该文件吗？"_s, u"删除文件"_s) != TButton::Yes)
        return false;
    // A file that cannot be removed is reported and treated like a No, so the run never starts on
    // top of it.
    if (!QFile::remove(path)) {
        prompter->Show(parent, u"文件:"_s + path + u" 删除失败！"_s, u"错误"_s, MsgIcon::Error);
        return false;
    }
    return true;
}

} // namespace

// --- TBackupingDlg --------------------------------------------------------------------

TBackupingDlg::TBackupingDlg(TExamDb &db, const QString &sheetRoot, Mode mode, const QString &path,
                             int limitMb, TPrompter *prompter, QWidget *parent)
    : QDialog(parent), FDb(db), FRoot(sheetRoot), FPath(mode == Mode::Backup ? BackupFilePath(path) : path),
      FMode(mode), FLimitMb(limitMb), FPrompter(prompter ? prompter : TBoxPrompter::Instance())
{
    setObjectName(u"TBackupingDlg"_s);
    const bool backup = mode == Mode::Backup;
    setWindowTitle(backup ? u"正在备份..."_s : u"还原备份..."_s);
    auto *v = new QVBoxLayout(this);
    // The moving-files animation beside the program, when it is there.
    const QString movie = QCoreApplication::applicationDirPath() + u"/FileMove.gif"_s;
    if (QFileInfo::exists(movie)) {
        auto *anim = new QLabel(this);
        auto *m = new QMovie(movie, QByteArray(), anim);
        anim->setMovie(m);
        m->start();
        v->addWidget(anim);
    }
    v->addWidget(new QLabel(backup ? u"正在备份..."_s : u"正在还原..."_s, this));
    FBar = new QProgressBar(this);
    FBar->setMinimumWidth(320);
    v->addWidget(FBar);
    // As the default button, Enter in this window cancels the run, just as Escape does through
    // reject().
    FCancel = MakeButton(u"取消(&C)"_s, u"FCancel"_s, this);
    FCancel->setDefault(true);
    // The click only forwards a cancel while a run exists. Before the start and after the end it
    // does nothing, because Run() itself closes the dialog when the work returns.
    connect(FCancel, &QPushButton::clicked, this, [this] {
        if (FRun)
            FRun->Cancel();
    });
    v->addLayout(ButtonRow({FCancel}));
}

TBackupingDlg::~TBackupingDlg() = default;

void TBackupingDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A zero-delay timer lets the window paint before the blocking run begins. FStarted stops a
    // second show from scheduling it again.
    if (!FStarted)
        QTimer::singleShot(0, this, &TBackupingDlg::Run);
}

// Before the run has started, Escape and the close button are ignored. After it has ended (FRun
// cleared, FStarted set), they close the dialog in the usual way.
void TBackupingDlg::reject()
{
    // Escape or the window's close button: cancel the run, which then ends the dialog.
    if (FRun)
        FRun->Cancel();
    else if (FStarted)
        QDialog::reject();
}

void TBackupingDlg::Run()
{
    // The guard stops a second start, because tests call Run() directly and a later show would
    // schedule it again.
    if (FStarted)
        return;
    FStarted = true;
    TParentedPrompter sink(FPrompter, this);
    TBackuping run(FDb, FRoot, &sink);
    FRun = &run;
    // The window answers (repaint, the cancel button) every 15 ms at most, not after every
    // sheet: a pass of the event loop per sheet cost a backup more than its writing.
    QElapsedTimer sincePump;
    run.Progress = [this, &sincePump](qint64 maximum, qint64 position) {
        // Updates within 15 ms of the last one are skipped, except the final one (position
        // reaching maximum), so the bar still ends full.
        if (sincePump.isValid() && sincePump.elapsed() < 15 && position < maximum)
            return;
        FBar->setRange(0, 1000);
        // The bar counts in thousandths. For example, maximum 2000 and position 500 give
        // 500*1000/2000 = 250. A position past maximum is clamped, and a maximum of 0 gives 0
        // instead of a division by zero.
        FBar->setValue(maximum > 0 ? int(std::min(position, maximum) * 1000 / maximum) : 0);
        QCoreApplication::processEvents();
        sincePump.start();
    };
    // Shows the continue-mode export dialog for the next volume. Its folder and name come back
    // through the references, and a refusal returns false to the run.
    run.NextVolume = [this](QString &folder, QString &name) {
        TExportDJDlg next(FLimitMb, folder, name, FPrompter, this);
        if (next.exec() != QDialog::Accepted)
            return false;
        folder = next.Folder();
        name = next.Name();
        return true;
    };
    // The limit goes from megabytes to bytes: 512 becomes 536870912. A limit of 0 stays 0, which
    // means one file.
    FSucceeded = FMode == Mode::Backup ? run.Backup(FPath, qint64(FLimitMb) * 1048576) : run.Restore(FPath);
    FSummary = run.Summary();
    FRun = nullptr;
    // exec() therefore returns Accepted only when the run succeeded. A cancel or a failure ends as
    // Rejected.
    if (FSucceeded)
        QDialog::accept();
    else
        QDialog::reject();
}

// --- TBackupDlg -----------------------------------------------------------------------

TBackupDlg::TBackupDlg(TExamDb &db, const QString &sheetRoot, TPrompter *prompter, QWidget *parent)
    : TSheetsDlg(&db, sheetRoot, prompter, parent, u"TBackupDlg"_s, u"备份答卷"_s)
{
    FFile = MakeEdit(u"FFile"_s, this);
    FFile->setText(
        QDir::toNativeSeparators(DefaultFolder(u"答卷备份"_s) + u'/' + DateFileName() + u".DJB"_s));
    FBrowse = MakeButton(u"浏览(&B)..."_s, u"FBrowse"_s, this);
    FFiles = Named<QLabel>(this, u"FFiles"_s);
    FFolders = Named<QLabel>(this, u"FFolders"_s);
    FSpace = Named<QLabel>(this, u"FSpace"_s);
    std::tie(FStatus, FStart, FClose) = MakeJobColumn(this,
                                                      {{u"备份文件"_s, FieldRow(FFile, FBrowse)},
                                                       {u"源文件总数"_s, FFiles},
                                                       {u"源文件夹总数"_s, FFolders},
                                                       {u"此次备份需要的空间"_s, FSpace}},
                                                      u"开始备份"_s, u"按[开始备份]按钮开始备份"_s);
    FStatus->setWordWrap(true); // a failure may name a long path
    connect(FStart, &QPushButton::clicked, this, &TBackupDlg::start);
    ConnectBrowse(FBrowse, FFile, TBrowse::SaveFile, backupFolder, kBackupFilter, u"DJB"_s);
    // The estimate runs from the event loop after construction, so the window can appear before
    // the folder walk blocks it.
    QTimer::singleShot(100, this, &TBackupDlg::Estimate);
}

void TBackupDlg::Estimate()
{
    const QString old = FStatus->text();
    FStatus->setText(u"正在计算备份所需要的磁盘空间"_s);
    // Both buttons stay off during the walk, so neither a start nor a close can slip in while the
    // counts are being taken.
    FStart->setEnabled(false);
    FClose->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TDirSize size = GetDirSize(FRoot);
    QApplication::restoreOverrideCursor();
    FFiles->setText(QString::number(size.Files));
    FFolders->setText(QString::number(size.Folders));
    FSpace->setText(SizeEstimateText(SizeEstimate(size.Total)));
    FStart->setEnabled(true);
    FClose->setEnabled(true);
    // The status text that was there before the estimate comes back, so the start hint is not
    // lost.
    FStatus->setText(old);
}

void TBackupDlg::start()
{
    // The text is trimmed and converted to '/' separators before it is split into folder and file
    // name.
    const QString path = QDir::fromNativeSeparators(FFile->text().trimmed());
    const QString folder = QFileInfo(path).path();
    // The target folder is created here when it is missing. A failure to create it counts as a bad
    // name, just like an empty path or an empty file name.
    if (path.isEmpty() || folder.isEmpty() || QFileInfo(path).fileName().isEmpty() ||
        !QDir().mkpath(folder)) {
        FPrompter->Show(this, u"备份文件名错误，请重新指定！"_s, u"错误"_s, MsgIcon::Error);
        return;
    }
    // The extension rule is applied before the existence check, so the question concerns the file
    // that will actually be written. The backing-up dialog applies the rule again, and that leaves
    // a name ending in .djb unchanged.
    const QString file = BackupFilePath(path);
    if (!replaceExisting(FPrompter, this, file))
        return;
    // The backup passes a limit of 0, so it is written as a single file.
    TBackupingDlg run(*FDb, FRoot, TBackupingDlg::Mode::Backup, file, 0, FPrompter, this);
    run.exec();
    FStatus->setText(run.Summary());
}

// --- TExportDJDlg ---------------------------------------------------------------------

TExportDJDlg::TExportDJDlg(TExamDb &db, const QString &sheetRoot, TPrompter *prompter, QWidget *parent)
    : TSheetsDlg(&db, sheetRoot, prompter, parent, u"TExportDJDlg"_s, u"导出答卷"_s)
{
    // build() has to come first, since it creates every field that the lines below fill in.
    build();
    FFolder->setText(QDir::toNativeSeparators(DefaultFolder(u"答卷备份"_s)));
    FName->setText(DateFileName() + u".DJB"_s);
    FLimit->setCurrentText(u"512"_s);
    FStatus->setText(u"按[导出答卷]按钮开始导出"_s);
    QTimer::singleShot(100, this, &TExportDJDlg::Estimate);
}

TExportDJDlg::TExportDJDlg(int limitMb, const QString &folder, const QString &name, TPrompter *prompter,
                           QWidget *parent)
    : TSheetsDlg(nullptr, QString(), prompter, parent, u"TExportDJDlg"_s, u"继续导出"_s), FContinue(true)
{
    build();
    FStart->setText(u"继续导出"_s);
    FFolder->setText(QDir::toNativeSeparators(folder));
    FName->setText(name);
    FLimit->setCurrentText(QString::number(limitMb));
    // The volume size cannot be changed halfway through an export.
    FLimit->setEnabled(false);
    FStatus->setText(u"继续导出答卷！"_s);
}

void TExportDJDlg::build()
{
    FFolder = MakeEdit(u"FFolder"_s, this);
    FName = MakeEdit(u"FName"_s, this);
    FLimit = MakeBox(u"FLimit"_s, this, true);
    FLimit->addItems({u"1"_s, u"2"_s, u"8"_s, u"32"_s, u"128"_s, u"256"_s, u"512"_s});
    FSpace = Named<QLabel>(this, u"FSpace"_s);
    FBrowse = MakeButton(u"浏览(&B)..."_s, u"FBrowse"_s, this);
    std::tie(FStatus, FStart, FClose) = MakeJobColumn(this,
                                                      {{u"保存位置"_s, FieldRow(FFolder, FBrowse)},
                                                       {u"文件名"_s, FName},
                                                       {u"每个文件大小的最大值"_s, FLimit},
                                                       {u"大约需要的自由空间："_s, FSpace}},
                                                      u"导出答卷"_s);
    FStatus->setWordWrap(true);
    connect(FStart, &QPushButton::clicked, this, &TExportDJDlg::start);
    ConnectBrowse(FBrowse, FFolder, TBrowse::Folder, [this] { return FFolder->text(); });
}

void TExportDJDlg::Estimate()
{
    // Continue mode has no database, and therefore nothing to measure.
    if (!FDb)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TDirSize size = GetDirSize(FRoot);
    QApplication::restoreOverrideCursor();
    // The whole total: an estimate cut to 32 bits would tell too little for large roots.
    FSpace->setText(SizeEstimateText(SizeEstimate(size.Total)));
}

QString TExportDJDlg::Folder() const
{
    return QDir::fromNativeSeparators(FFolder->text().trimmed());
}

QString TExportDJDlg::Name() const
{
    return FName->text().trimmed();
}

int TExportDJDlg::LimitMb() const
{
    bool ok = false;
    // Anything that is not a positive number becomes 0. For example, "abc" and "-5" give 0, while
    // " 32 " gives 32.
    const int n = FLimit->currentText().trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

bool TExportDJDlg::checkTarget(QString *path)
{
    const QString folder = Folder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        FPrompter->Show(this, u"文件的保存位置出错，请重新指定！"_s, u"错误"_s, MsgIcon::Error);
        return false;
    }
    const QString name = Name();
    // The file name must pass the same forbidden-character check as student and school names.
    if (name.isEmpty() || HasForbiddenNameChar(name)) {
        FPrompter->Show(this, u"文件名出错误，请重新输入！"_s, u"错误"_s, MsgIcon::Error);
        return false;
    }
    *path = BackupFilePath(QDir(folder).filePath(name));
    // In continue mode the name field shows the final file name, extension rule applied, so Name()
    // tells the run the file that was checked.
    if (FContinue)
        FName->setText(QFileInfo(*path).fileName());
    return replaceExisting(FPrompter, this, *path);
}

void TExportDJDlg::start()
{
    QString path;
    if (!checkTarget(&path))
        return;
    // In continue mode the dialog only confirms the target. The running export reads Folder() and
    // Name() after exec() returns.
    if (FContinue) {
        accept();
        return;
    }
    // Hidden while the export runs (its volume questions come up in its place); then it
    // shows again with what was written.
    const bool shown = isVisible();
    hide();
    // The progress window belongs to this dialog's parent, because this dialog is hidden while the
    // run goes on.
    TBackupingDlg run(*FDb, FRoot, TBackupingDlg::Mode::Backup, path, LimitMb(), FPrompter, parentWidget());
    run.exec();
    FStatus->setText(run.Summary());
    if (shown)
        show();
}

// --- TRestoreDlg ----------------------------------------------------------------------

TRestoreDlg::TRestoreDlg(TExamDb &db, const QString &sheetRoot, TPrompter *prompter, QWidget *parent)
    : TSheetsDlg(&db, sheetRoot, prompter, parent, u"TRestoreDlg"_s, u"还原"_s)
{
    FFile = MakeEdit(u"FFile"_s, this);
    FBrowse = MakeButton(u"浏览(&B)..."_s, u"FBrowse"_s, this);
    std::tie(FStart, FClose) = MakeActionAndClose(this, u"开始还原"_s, u"FStart"_s);
    FStatus = Named<QLabel>(this, u"FStatus"_s, QString());
    FStatus->setWordWrap(true);
    Column(this, {FieldRow(FFile, FBrowse),
                  MakeNotes({u"1.还原的对象可以是备份生成的文件，或是导出"_s, u"答卷生成的文件."_s,
                             u"2.若导出生成的多个文件，必须逐个还原."_s},
                            this),
                  FStatus, ButtonRow({FStart, FClose})});
    connect(FStart, &QPushButton::clicked, this, &TRestoreDlg::start);
    ConnectBrowse(FBrowse, FFile, TBrowse::OpenFile, backupFolder, kBackupFilter);
}

void TRestoreDlg::start()
{
    const QString path = QDir::fromNativeSeparators(FFile->text().trimmed());
    // The path must name an existing regular file. A folder or a missing path shows the same "not
    // found" message with the text as typed.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        FPrompter->Show(this, u"文件:"_s + FFile->text() + u" 找不到，请重新指定！"_s, u"错误"_s,
                        MsgIcon::Error);
        return;
    }
    // A restore passes limit 0 and the path as typed, because the extension rule applies to
    // backups only.
    TBackupingDlg run(*FDb, FRoot, TBackupingDlg::Mode::Restore, path, 0, FPrompter, this);
    run.exec();
    FStatus->setText(run.Summary());
}

} // namespace exam
