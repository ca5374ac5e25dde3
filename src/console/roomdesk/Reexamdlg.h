#pragma once
// TReExamDlg "重考": the teacher picks a student who has handed in (or been marked) and
// lets him sit the exam again.
#include "Roomforms.h"

#include <QList>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace exam
{

class TReExamDlg : public TSessionDlg
{
    Q_OBJECT
public:
    TReExamDlg(TExamSession &session, TPrompter *prompter, QWidget *parent = nullptr);

    // Lists the selected class's students again.
    void ListClass();

private:
    void schoolChanged();
    void gradeChanged();
    // The selected rows that may be given a re-exam (handed in or marked).
    QList<QTreeWidgetItem *> allowedItems() const;
    void updateButton();
    void reExam();

    int FClassId = 0;

    QComboBox *FSchool, *FGrade, *FClass;
    QTreeWidget *FList;
    QPushButton *FReExam, *FClose;
};

} // namespace exam
