#pragma once
// TPropositionDlg: the authoring window. The paper-set view (tree of grades, list of grades
// or papers) and the paper view (question menu, the editor of the selected question's kind,
// the paper's properties). Every rule lives in TAuthoring; the window wires the editors and
// its widgets to it, and sets its actions whenever TAuthoring or a selection announces a change.
// Tests reach the widgets by their object names.
#include "Authoring.h"
#include "Paperviews.h"

#include <QMainWindow>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace exam
{

class TChoiceEditor;
class TFillInEditor;
class TOperateEditor;
class TQuestionEditor;
class TTypingEditor;
class TVXMenu;
class TVXMenuQuestions;

class TPropositionDlg : public QMainWindow, private TAuthorUi
{
    Q_OBJECT
public:
    explicit TPropositionDlg(QWidget *parent = nullptr);
    ~TPropositionDlg() override;

    // Messages and questions go here instead of message boxes (tests); nullptr: boxes.
    void SetPrompter(TAuthorUi *prompter) { FPrompter = prompter; }
    // Opens a paper-set file once the window is shown (command-line argument 1).
    void OpenOnShow(const QString &path) { FOpenOnShow = path; }
    TAuthoring &Authoring() { return *FAuthoring; }

    // The flows behind the actions. OpenFile asks for the paper set when `path` is empty.
    void OpenFile(const QString &path);
    void OpenPaper();
    void Save();
    void SwitchView();
    void AddQuestion(bool insert);
    void ModifyQuestion();
    void DeleteQuestion();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) override;
    TButton Ask(QWidget *parent, const QString &text, const QString &caption, TButton defaultButton) override;
    using TPrompter::Ask;
    using TPrompter::Show;
    void FlushEditor() override;

    void BuildActions();
    void BuildMenus();
    void BuildToolBars();
    void BuildSetView();
    void BuildPaperView();
    QWidget *BuildProperties();

    void UpdateActions();
    void NewFile();
    void StartNext(TNext next);
    void NewGrade();
    void NewPaper();
    void ImportPapers();
    void DeleteGrade();
    void DeletePaper();
    void StudentFolder();
    void UpdateFolder();
    void UserDialog(int which);
    void RefreshList();
    void ListRenamed(QTreeWidgetItem *item, int column);
    void ListDoubleClicked(QTreeWidgetItem *item);

    void MenuGroupClick(int id);
    void MenuChanged(int last, int cur, int parent);
    void MenuDeleted(int deleted, int after);
    TQuestionEditor *Editor(int kind) const;
    void ShowKind(int kind);
    void DisplayQuestion(qint32 guid);
    void StoreShown();
    void ApplyPoints();
    void RefreshProps(int kind, int points);
    void SetEditing(int kind, bool on);
    void SetViewCaption();
    void ApplyView();
    void AfterOpen(bool ok, const QString &grade, const QString &paper);
    void MarkDirty();
    TQuestionFields FieldsFromEditors() const;
    void FieldsToEditors(const TQuestionFields &f);

    QAction *FAcNewFile, *FAcOpenFile, *FAcSave, *FAcNewGrade, *FAcNewPaper, *FAcOpenPaper, *FAcImport;
    QAction *FAcDelGrade, *FAcDelPaper, *FAcSwitch, *FAcExit, *FAcTmpDir;
    QAction *FAcAdd, *FAcInsert, *FAcModify, *FAcDelete;
    QAction *FAcNewUser, *FAcRePassword, *FAcDelUser, *FAcHelp, *FAcAbout;
    QMenu *FPopup;
    // The paper-set view: the tree of the set and its grades, the list of grades or papers.
    QTreeWidget *FMusterTree;
    QTreeWidget *FMusterList;
    QComboBox *FTeacherBox;
    QLabel *FClock;
    // Above the views: "试卷集", or the shown kind's caption (with "(只读)" when not editing).
    QLabel *FViewCaption;
    QStackedWidget *FViews;
    QWidget *FMusterPanel;
    QWidget *FPaperPanel;
    TVXMenu *FQuestionMenu;
    // The editors of the four kinds, in display order.
    QStackedWidget *FEditors;
    TChoiceEditor *FChoice;
    TFillInEditor *FFillIn;
    TTypingEditor *FTyping;
    TOperateEditor *FOperate;
    // Properties.
    QLineEdit *FGradeBox, *FTitleBox, *FCountBox, *FSumBox, *FKindCount, *FKindSum;
    QPushButton *FUpdateFolderButton;
    QComboBox *FExamTimeBox;
    QCheckBox *FOwnClockBox;
    QLabel *FPointsLabel;
    QComboBox *FPoints;

    TAuthorUi *FPrompter = nullptr;
    TTreeWidgetView FTreeView;
    TListWidgetView FListView;
    std::unique_ptr<TVXMenuQuestions> FMenuQuestions;
    std::unique_ptr<TAuthoring> FAuthoring;
    QString FOpenOnShow;
    qint32 FShownGuid = 0;
    bool FFilling = false;
    bool FPointsChanged = false;
    int FRememberedPoints = 2;
    bool FRenaming = false;
    TQuestionFields FLastFields;
};

} // namespace exam
