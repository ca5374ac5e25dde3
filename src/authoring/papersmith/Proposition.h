#pragma once
// TPropositionDlg: the authoring window. The paper-set view (tree of grades, list of grades
// or papers) and the paper view (question menu, the editor of the selected question, the
// paper's properties). Every rule lives in TAuthoring; the window wires widgets to it.
#include "Authoring.h"
#include "Paperviews.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QTreeWidget;

namespace exam
{

class TFillInEditor;
class TVXMenu;
class TVXMenuQuestions;
class TPicturePreview;

// "正确答案": one answer letter; "a" to "d" and "1" to "4" replace the content, every other
// key is dropped; pastes go through the validator.
class TAnswerEdit : public QLineEdit
{
public:
    explicit TAnswerEdit(QWidget *parent) : QLineEdit(parent)
    {
        setValidator(new TAnswerValidator(this));
        setMaxLength(1);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const QString t = e->text();
        if (t.size() == 1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const QChar a = AnswerKey(t[0]);
            if (!a.isNull())
                setText(QString(a));
        }
        e->accept();
    }
};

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
    void UpdateActions();
    void InsertSpace();
    void EditSpace(int id, QByteArray &answer, bool *changed);

    QAction *FAcNewFile, *FAcOpenFile, *FAcSave, *FAcNewGrade, *FAcNewPaper, *FAcOpenPaper, *FAcImport;
    QAction *FAcDelGrade, *FAcDelPaper, *FAcSwitch, *FAcExit, *FAcTmpDir;
    QAction *FAcAdd, *FAcInsert, *FAcModify, *FAcDelete;
    QAction *FAcNewUser, *FAcRePassword, *FAcDelUser, *FAcHelp, *FAcAbout;
    QMenu *FPopup;
    QTreeWidget *PaperMusterTree;
    QTreeWidget *PaperMusterList;
    QComboBox *TeacherComboBox;
    QLabel *FClock;
    QLabel *CurSubjectLabel;
    QStackedWidget *FViews;
    QWidget *PaperMusterPanel;
    QWidget *PaperPanel;
    TVXMenu *QNMenu;
    QStackedWidget *FEditors;
    // Choice.
    QPlainTextEdit *FChoiceSubject;
    QLineEdit *FOption[4];
    TAnswerEdit *FChoiceResult;
    // Fill-in.
    TFillInEditor *FFillIn;
    QPushButton *FCopyBtn, *FPasteBtn, *FSpaceBtn;
    // Typing test.
    QRadioButton *FByChars, *FByTime;
    QLineEdit *FCharsChars, *FCharsSecs, *FCharsDeduct, *FTimeSecs, *FTimeChars, *FTimeDeduct;
    QPlainTextEdit *FMother;
    // Operation.
    QPlainTextEdit *FOpSubject;
    QTabWidget *FOpTabs;
    QLineEdit *FPicName;
    QPushButton *FPicBrowse, *FPicClear;
    TPicturePreview *FPreview;
    QComboBox *FOpType;
    QStackedWidget *FOpGroups;
    QLineEdit *FName1[6], *FName2[6];
    QCheckBox *FAttrReadOnly, *FAttrHidden, *FAttrArchive;
    QPlainTextEdit *FOpResult;
    QLineEdit *FOpFolder;
    QPushButton *FOpFolderBtn;
    // Properties.
    QLineEdit *FGradeBox, *FTitleBox, *FCountBox, *FSumBox, *FKindCount, *FKindSum;
    QPushButton *FUpdateFolderBtn;
    QComboBox *TMComboBox;
    QCheckBox *TMCheckBox;
    QLabel *FPointsLabel;
    QComboBox *FPoints;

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

    void buildActions();
    void buildMenus();
    void buildToolBars();
    void buildSetView();
    void buildPaperView();
    QWidget *buildChoice();
    QWidget *buildFillIn();
    QWidget *buildTyping();
    QWidget *buildOperate();
    QWidget *buildPicturePage();
    QWidget *buildOpTypePage();
    QWidget *buildOpFolderPage();
    void choosePicture();
    QWidget *buildProperties();

    void newFile();
    void newGrade();
    void newPaper();
    void importPapers();
    void deleteGrade();
    void deletePaper();
    void studentFolder();
    void updateFolder();
    void userDialog(int which);
    void refreshList();
    void listRenamed(QTreeWidgetItem *item, int column);
    void listDoubleClicked(QTreeWidgetItem *item);

    void menuGroupClick(int id);
    void menuChanged(int last, int cur, int parent);
    void menuDeleted(int deleted, int after);
    void showKind(int kind);
    void showQuestion(qint32 guid);
    void storeShown();
    void motherChanged();
    void applyPoints();
    void refreshProps(int kind, int points);
    void setEditing(int kind, bool on);
    void setLabel();
    void applyView();
    void afterOpen(bool ok, const QString &grade, const QString &paper);
    void markDirty();
    void setOpType(int type);
    void setTypingMode(bool byTime);
    void focusMainBox(int kind);
    TQuestionFields fieldsFromEditors() const;
    void fieldsToEditors(const TQuestionFields &f);

    TAuthorUi *FPrompter = nullptr;
    TTreeWidgetView FTreeView;
    TListWidgetView FListView;
    std::unique_ptr<TVXMenuQuestions> FMenuQuestions;
    std::unique_ptr<TAuthoring> FAuthoring;
    QString FOpenOnShow;
    QString FSavedLabel;
    qint32 FShownGuid = 0;
    bool FFilling = false;
    bool FPointsChanged = false;
    int FRememberedPoints = 2;
    bool FRenaming = false;
    std::optional<QByteArray> FPicture;
    TQuestionFields FLastFields;
    // The typing test's text length the character boxes were last given, and whether they
    // follow the text because the question is new and no box was set by hand.
    int FTypingLength = 0;
    bool FTypingFresh = false;
};

} // namespace exam
