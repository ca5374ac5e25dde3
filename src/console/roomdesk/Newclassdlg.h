/*
 * Declares the dialog that adds one class under a given school and grade; the caller runs it, then
 * reads Added() and ClassName() to learn whether a class was added and what it is called.
 */
#pragma once
// TNewClassDlg "新班级": adds a class to a school's grade.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace exam
{

class TExamDb;
class TPrompter;

class TNewClassDlg : public QDialog
{
    Q_OBJECT
public:
    TNewClassDlg(TExamDb &db, const QString &school, const QString &grade, TPrompter *prompter,
                 QWidget *parent = nullptr);
    bool Added() const { return FAdded; }
    QString ClassName() const;

private:
    void accept() override;

    TExamDb &FDb;
    QString FSchool, FGrade;
    TPrompter *FPrompter;
    bool FAdded = false;

    QComboBox *FClass;
    QPushButton *FOk;
};

} // namespace exam
