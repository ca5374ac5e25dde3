#pragma once
// TImportDlg "导入试卷集": copies a paper-set file into the console's paper-set folder and
// makes the copy the paper set of the next exam.
#include "Roomforms.h"

class QLineEdit;
class QPushButton;

namespace exam
{

class TImportDlg : public TPromptDlg
{
    Q_OBJECT
public:
    explicit TImportDlg(TPrompter *prompter, QWidget *parent = nullptr);

private:
    void accept() override;

    QLineEdit *FSource, *FTarget;
    QPushButton *FBrowseSource, *FBrowseTarget, *FOk, *FCancel;
};

} // namespace exam
