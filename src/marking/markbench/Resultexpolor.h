#pragma once
// TResultExpolorDlg "查看成绩": the scores of one class, chosen by school, grade and class.
#include "Examdb.h"

#include <QDialog>

class QComboBox;
class QTableWidget;

namespace exam
{

class TResultExpolorDlg : public QDialog
{
    Q_OBJECT
public:
    TResultExpolorDlg(TExamDb &db, QWidget *parent = nullptr);
    void FillGrades();
    void FillClasses();
    void FillGrid();

private:
    TExamDb &FDb;
    QList<TClassRow> FClasses;
    bool FFilling = false;

    QComboBox *SchoolComboBox, *GradeComboBox, *ClassComboBox;
    QTableWidget *FGrid;
};

} // namespace exam
