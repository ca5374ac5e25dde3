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

    QTabWidget *FTabs;
    QCheckBox *FTK, *FRegBySelf, *FOneClass;
    QComboBox *FSchool, *FGrade, *FClass, *FPaper;
    QPushButton *FNewClass, *FBrowse, *FOk, *FCancel;
    QRadioButton *FRandom, *FFixed;
    QButtonGroup *FSkins;
    QLineEdit *FPath;

private:
    QWidget *buildExamPage();
    QWidget *buildSetPage();
    void updateEnabling();
    void gradeChanged();
    void refillClasses();
    void newClass();
    void browse();
    void accept() override;

    TExamSettings FSettings;
    TPaperSetContents FContents;
};

} // namespace exam
