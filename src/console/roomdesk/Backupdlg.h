#pragma once
// The answer-sheet backup windows: TBackupDlg "备份答卷", TExportDJDlg "导出答卷" (and its
// continue mode "继续导出" for the next volume), TRestoreDlg "还原", and TBackupingDlg, the
// progress of a running backup, export or restore.
#include "Roomforms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace exam
{

class TBackuping;
class TExamDb;
class TBackupingDlg : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Backup, Restore };
    // limitMb 0 = one file; the path gets ".DJB" when its extension is not ".djb".
    TBackupingDlg(TExamDb &db, const QString &sheetRoot, Mode mode, const QString &path, int limitMb,
                  TPrompter *prompter, QWidget *parent = nullptr);
    ~TBackupingDlg() override;
    // The run's result (valid after exec()).
    bool Succeeded() const { return FSucceeded; }
    // What the run wrote or put back, or why it stopped (valid after exec()).
    QString Summary() const { return FSummary; }
    // Runs the work now instead of once the dialog is visible (tests).
    void Run();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    TExamDb &FDb;
    QString FRoot, FPath;
    Mode FMode;
    int FLimitMb;
    TPrompter *FPrompter;
    QProgressBar *FBar;
    TBackuping *FRun = nullptr;
    bool FStarted = false;
    bool FSucceeded = false;
    QString FSummary;

    QPushButton *FCancel;
};

class TBackupDlg : public TSheetsDlg
{
    Q_OBJECT
public:
    TBackupDlg(TExamDb &db, const QString &sheetRoot, TPrompter *prompter, QWidget *parent = nullptr);
    // The size estimate (run 100 ms after the dialog opens).
    void Estimate();

private:
    void start();

    QLineEdit *FFile;
    QLabel *FFiles, *FFolders, *FSpace, *FStatus;
    QPushButton *FStart, *FBrowse, *FClose;
};

class TExportDJDlg : public TSheetsDlg
{
    Q_OBJECT
public:
    // The export dialog; continue mode asks for the folder and name of the next volume.
    TExportDJDlg(TExamDb &db, const QString &sheetRoot, TPrompter *prompter, QWidget *parent = nullptr);
    TExportDJDlg(int limitMb, const QString &folder, const QString &name, TPrompter *prompter,
                 QWidget *parent = nullptr);
    void Estimate();
    QString Folder() const;
    QString Name() const;
    int LimitMb() const;

private:
    void build();
    bool checkTarget(QString *path);
    void start();

    bool FContinue = false;

    QLineEdit *FFolder, *FName;
    QComboBox *FLimit;
    QLabel *FSpace, *FStatus;
    QPushButton *FStart, *FBrowse, *FClose;
};

class TRestoreDlg : public TSheetsDlg
{
    Q_OBJECT
public:
    TRestoreDlg(TExamDb &db, const QString &sheetRoot, TPrompter *prompter, QWidget *parent = nullptr);

private:
    void start();

    QLineEdit *FFile;
    // What the last restore put back, or why it stopped.
    QLabel *FStatus;
    QPushButton *FStart, *FBrowse, *FClose;
};

} // namespace exam
