#pragma once
// TStartExamDlg "开始考试": the mode, the school, the grade and class or grades, the paper
// and the skin of the exam. Its rules live in Startexam.h; it writes its settings when it
// closes by either button.
#include "Examsettings.h"
#include "Roomforms.h"
#include "Startexam.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace exam
{

class TStartExamDlg : public TSessionDlg
{
    Q_OBJECT
public:
    TStartExamDlg(TExamSession &session, TPrompter *prompter, QWidget *parent = nullptr);

    TStartExamValues Values() const;
    TStartParams Params() const { return Values(); }
    // Opens the paper set of the path field (also run 300 ms after the dialog opens).
    void OpenPaperSet();

    void done(int result) override;

private:
    QWidget *buildExamPage();
    QWidget *buildSetPage();
    void updateEnabling();
    void gradeChanged();
    void refillClasses();
    void newClass();
    void browse();
    // A path typed into the field (Enter, leaving the field, or "确定(&O)") is opened
    // as a chosen one would be: a name without a folder is looked for in the paper-set
    // folder, a file that is not there is refused and the field shows the open paper set
    // again. True when the field's paper set is the open one afterwards.
    bool loadTypedPath();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void accept() override;

    TExamSettings FSettings;
    TPaperSetContents FContents;
    // The path whose paper set the grade and paper boxes list (as the field showed it).
    QString FOpened;

    QTabWidget *FTabs;
    QCheckBox *FTK, *FRegBySelf, *FOneClass;
    QComboBox *FSchool, *FGrade, *FClass, *FPaper;
    QPushButton *FNewClass, *FBrowse, *FOk, *FCancel;
    QRadioButton *FRandom, *FFixed;
    QButtonGroup *FSkins;
    QLineEdit *FPath;
};

} // namespace exam
