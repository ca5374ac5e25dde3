#pragma once
// TManageDlg "琦渊中小学《信息技息》考试系统-考试管理2.3": the console's main window. It
// shows the students of the running exam (the session's roster, sorted on a header
// click) and offers the teacher's actions: start and stop, the per-student actions, the
// records, the answer-sheet backups, the paper-set import, the user accounts and help.
#include <QMainWindow>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QTreeView;

namespace exam
{

class TExamSession;
class TPrompter;
class TStudentSort;

class TManageDlg : public QMainWindow
{
    Q_OBJECT
public:
    TManageDlg(TExamSession &session, TPrompter *prompter = nullptr, QWidget *parent = nullptr);
    ~TManageDlg() override;

    // Closing without the question (the logon failed).
    void SetForcedClose(bool forced) { FForcedClose = forced; }
    // Another start of the program asked this one to come forward.
    void BringForward();
    // The roster row (in the session's order) of the list's selected row; -1 when none.
    int SelectedRow() const;
    // Applies the enable rules (after a selection, a roster change, a start or stop).
    void UpdateActions();

    // The actions' work, also called by tests.
    void StartExam();
    void StopExam();
    void ForceHandIn();
    void ReExam();
    void AddStudent();
    void ImportPaper();
    void ReplyDir();
    void ExportAllowID();
    void ImportStudents();
    void Backup();
    void Restore();
    void ClearDJ();
    void ExportDJ();
    // The hand-ins of this exam that were refused or failed, with their reasons.
    void Refusals();
    void About();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBars();
    void applyColumns();
    void showError(const QString &message);
    void userDialog(int which);

    TExamSession &FSession;
    TPrompter *FPrompter;
    QTimer *FClockTimer;
    bool FForcedClose = false;
    bool FShowingError = false;
    QStringList FErrors;

    // Actions (the menus and tool bars show them).
    QAction *FAcStart, *FAcStop, *FAcAddStudent, *FAcReExam, *FAcForceHandIn, *FAcExit;
    QAction *FAcStudents, *FAcExportAllowID, *FAcImportStudents, *FAcImportPaper;
    QAction *FAcBackup, *FAcRestore, *FAcClear, *FAcExportDJ, *FAcReplyDir, *FAcRefusals;
    QAction *FAcNewUser, *FAcRePassword, *FAcDelUser, *FAcHelp, *FAcAbout;
    QTreeView *FListView;
    TStudentSort *FSort;
    QLabel *FClassLabel, *FClock;
    QLineEdit *FInvigilator;
    QMenu *FListMenu;
};

} // namespace exam
