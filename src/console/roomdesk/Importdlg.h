#pragma once
// TImportDlg "导入试卷集": copies a paper-set file into the console's paper-set folder and
// makes the copy the paper set of the next exam.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace exam
{

class TPrompter;

class TImportDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TImportDlg(TPrompter *prompter, QWidget *parent = nullptr);

    QLineEdit *FSource, *FTarget;
    QPushButton *FBrowseSource, *FBrowseTarget, *FOk, *FCancel;

private:
    void accept() override;

    TPrompter *FPrompter;
};

} // namespace exam
