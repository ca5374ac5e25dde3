#pragma once
// TInspectorDlg: markbench's main window. It shows what TInspection holds (the lists, the
// open sheet, the question and its score box) and passes the teacher's input to it; it is
// the TInspectorView that asks the questions and shows the progress of machine runs.
// TInspectorProcessDlg is that progress; TStudentsDirDlg the temporary-folder setting.
#include "Inspection.h"
#include "Messages.h"

#include <QDialog>
#include <QMainWindow>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace exam
{

class TChoiceWnd;
class TDbConnection;
class TFillinWnd;
class TOperateWnd;
class TTypedWnd;
class TVXMenu;
class TVXMenuQuestions;

class TInspectorProcessDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TInspectorProcessDlg(QWidget *parent = nullptr);
    // The run's place: what it marks now, the classes and the class's students done.
    void SetInfo(const QString &text);
    void SetClasses(int position, int maximum);
    void SetStudents(int position, int maximum);

signals:
    void Cancelled();

private:
    QLabel *InfoLabel;
    QProgressBar *ClassProgressBar, *StudentsProgressBar;
    QPushButton *CancelBtn;
};

class TStudentsDirDlg : public QDialog
{
    Q_OBJECT
public:
    TStudentsDirDlg(const QString &folder, QWidget *parent = nullptr);
    QString Folder() const;

private:
    QLineEdit *DirEdit;
};

class TInspectorDlg : public QMainWindow, public TInspectorView
{
    Q_OBJECT
public:
    explicit TInspectorDlg(std::unique_ptr<TDbConnection> main, QWidget *parent = nullptr);
    ~TInspectorDlg() override;

    TInspection &State() { return *FState; }
    TExamDb &Db() { return *FDb; }

    // TInspectorView
    void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) override;
    TButton Ask(QWidget *parent, const QString &text, const QString &caption, TButton defaultButton) override;
    using TPrompter::Ask;
    using TPrompter::Show;
    bool ChooseSheetFolder(QString &folder) override;
    void SelectQuestion(qint32 guid) override;
    void ProgressOpen() override;
    void ProgressClasses(int position, int maximum) override;
    void ProgressStudents(int position, int maximum) override;
    void ProgressInfo(const QString &text) override;
    void ProgressClose() override;
    void Pump() override;
    void Changed() override;

    TInspectorProcessDlg *Progress() const { return FProgress; }

    // The start-up refresh (also after the answer-sheet folder changed).
    void Refresh();

protected:
    void closeEvent(QCloseEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    QWidget *buildLeft();
    QWidget *buildRight();
    void showQuestion();
    void syncOptions();
    void setRunning(bool running);
    void openPaperFolder();
    void tmpDir();
    void scoreDialog(int which);
    void saveSettings();
    void showHint(int id, const QRect &item, int x, int y);
    void openMenuBar();

    std::unique_ptr<TDbConnection> FConn;
    std::unique_ptr<TExamDb> FDb;
    std::unique_ptr<TVXMenuQuestions> FMenuQuestions;
    std::unique_ptr<TInspection> FState;
    TInspectorProcessDlg *FProgress = nullptr;
    QWidget *FCentral = nullptr;
    QStackedWidget *FPages = nullptr;
    QMenu *FMarkMenu = nullptr;
    qint32 FShown = 0;
    bool FUpdating = false;
    bool FCloseAfterRun = false;
    bool FClosing = false;
    int FHintArea = -1;
    bool FAltAlone = false; // Alt is down and no other key was pressed since

    // Controls (named as the form names them; tests find them by these object names).
    QComboBox *SchoolComboBox, *GradeComboBox, *ClassComboBox, *TeacherComboBox, *GetPointComboBox;
    QTreeWidget *StudentsList;
    TVXMenu *QNMenu;
    TChoiceWnd *FChoiceWnd;
    TFillinWnd *FFillinWnd;
    TTypedWnd *FTypedWnd;
    TOperateWnd *FOperateWnd;
    QLineEdit *PointCountEdit, *PointEdit, *TitleEdit, *ZTSEdit, *ZFEdit;
    QPushButton *PointOkBtn, *PointErrorBtn, *StuDirBtn, *NextStuBtn;
    QLabel *DJFileLabel;
    QAction *FAcOpenPaper, *AcAutoInspectorAll, *FAcSave, *AcTmpDir, *AcJumpIfInspectored, *AcAutoNext,
        *AcAutoInspector;
};

} // namespace exam
