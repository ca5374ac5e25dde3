#pragma once
// TStuRecordsDlg "学生注册信息": the teacher adds students to a class (creating the class
// when missing), renames one by typing his seat again, or deletes one from the grid.
#include "Roomforms.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace exam
{

class TStuRecordsDlg : public TSessionDlg
{
    Q_OBJECT
public:
    TStuRecordsDlg(TExamSession &session, TPrompter *prompter, QWidget *parent = nullptr);

private:
    void classChanged();
    void showClass(int classId);
    void rowChanged();
    void add();
    void deleteRow();

    int FClassId = 0; // the class the grid shows; 0 when none

    QComboBox *FSchool, *FGrade, *FClass;
    QTableWidget *FGrid;
    QLineEdit *FSeat, *FName;
    QPushButton *FAdd, *FClose, *FDelete;
};

} // namespace exam
