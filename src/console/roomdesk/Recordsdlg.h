#pragma once
// The console's record windows besides the student records: TClearDJDlg "删除答卷"
// (every answer sheet and record), TImportStudentsDlg "导入考生" and TExportAllowIDDlg
// "导出准考证" (the ticket file both use).
#include "Roomforms.h"

class QLineEdit;
class QPushButton;

namespace exam
{

class TClearDJDlg : public TSessionDlg
{
    Q_OBJECT
public:
    TClearDJDlg(TExamSession &session, TPrompter *prompter, QWidget *parent = nullptr);
    // The two questions of a run that replaces every record (delete and import): true
    // to go on. The second may open the backup dialog first.
    static bool AskBeforeClearing(TExamSession &session, TPrompter *prompter, QWidget *parent);

private:
    void clear();

    QPushButton *FDelete, *FBackup, *FClose;
};

class TImportStudentsDlg : public TSessionDlg
{
    Q_OBJECT
public:
    TImportStudentsDlg(TExamSession &session, TPrompter *prompter, QWidget *parent = nullptr);

private:
    void start();

    QLineEdit *FFile;
    QPushButton *FStart, *FBrowse, *FClose;
};

class TExportAllowIDDlg : public TSessionDlg
{
    Q_OBJECT
public:
    TExportAllowIDDlg(TExamSession &session, TPrompter *prompter, QWidget *parent = nullptr);

private:
    void exportFile();

    QLineEdit *FFolder, *FName;
    QPushButton *FExport, *FBrowse, *FClose;
};

} // namespace exam
