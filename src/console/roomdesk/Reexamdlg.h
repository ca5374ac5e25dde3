#pragma once
// TReExamDlg "重考": the teacher picks a student who has handed in (or been marked) and
// lets him sit the exam again.
#include "Roomforms.h"

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace exam
{

class TReExamDlg : public TSessionDlg
{
    Q_OBJECT
public:
    TReExamDlg(TExamSession &session, TPrompter *prompter, QWidget *parent = nullptr);

    QComboBox *FSchool, *FGrade, *FClass;
    QTreeWidget *FList;
    QPushButton *FReExam, *FClose;

    // Lists the selected class's students again.
    void ListClass();

private:
    void schoolChanged();
    void gradeChanged();
    void updateButton();
    void reExam();

    int FClassId = 0;
};

} // namespace exam
