#pragma once
// TRefusalsDlg "未收答卷": the hand-ins of the running exam that were refused or could not
// be stored, oldest first, each with the time, the address it came from, the pupil the
// sheet names and the reason. The list follows new refusals while the dialog is open.
#include "Roomforms.h"

class QPushButton;
class QTableWidget;

namespace exam
{

struct TSheetRefusal;

class TRefusalsDlg : public TSessionDlg
{
    Q_OBJECT
public:
    TRefusalsDlg(TExamSession &session, TPrompter *prompter, QWidget *parent = nullptr);

private:
    void append(const TSheetRefusal &refusal);

    QTableWidget *FList;
    QPushButton *FClose;
};

} // namespace exam
