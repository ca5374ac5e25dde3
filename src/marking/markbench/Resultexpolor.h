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
    QComboBox *SchoolComboBox, *GradeComboBox, *ClassComboBox;
    QTableWidget *FGrid;
    void FillGrades();
    void FillClasses();
    void FillGrid();

private:
    TExamDb &m_db;
    QList<TClassRow> m_classes;
    bool m_filling = false;
};

} // namespace exam
