#pragma once
// The client's skinned message box: one or two lines of text and either an OK button or Yes and No.
#include "Skindlg.h"

#include <QPair>

class QLabel;
class QPushButton;
class QFrame;

namespace exam
{

class TMsgBoxDlg : public TSkinDlg
{
    Q_OBJECT
public:
    enum { ResultOK = 1, ResultYes = 6, ResultNo = 7 };
    explicit TMsgBoxDlg(QWidget *owner);

    // The first line is the text before the first CR or LF; the second is the rest without CR and LF.
    static QPair<QString, QString> SplitLines(const QString &text);
    // flags 4: Yes and No (no close box); anything else: OK.
    void Setup(const QString &text, const QString &title, int flags);

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QPushButton *OKBtn = nullptr, *YesBtn = nullptr, *NoBtn = nullptr;
    QFrame *Panel1 = nullptr;

protected:
    void SkinChanged() override;
};

// Shows the box modally; 6 when Yes was chosen, else 7 (OK and the close box both give 7).
int SkinMsgBox(QWidget *owner, const QString &text, const QString &title, int flags);

} // namespace exam
