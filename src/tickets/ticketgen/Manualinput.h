#pragma once
// TManualInputDlg "手动输入准考证": every student in a grid; the fields show the current
// row; "修改(&M)" stores the typed name and number under the rules of TTicketBook.
#include "Tickets.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace exam
{

class TManualInputDlg : public QDialog
{
    Q_OBJECT
public:
    TManualInputDlg(TExamDb &db, TPrompter *sink, QWidget *parent = nullptr);

    TManualInput &Input() { return FInput; }

    void Modify();

private:
    void fillGrid();
    void showRow();
    void moveTo(int row);

    TManualInput FInput;
    TPrompter *FSink;
    bool FFollowing = true;

    QTableWidget *FGrid;
    QLineEdit *SchoolEdit, *GradeEdit, *ClassEdit, *SeatEdit, *NameEdit, *NumberEdit;
    QPushButton *ModifyBtn, *CloseBtn;
    QPushButton *FirstBtn, *PriorBtn, *NextBtn, *LastBtn;
};

} // namespace exam
