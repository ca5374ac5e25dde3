#pragma once
// The client's skinned message box: one or two lines of text and either an OK button or Yes and No.
#include "Skindlg.h"

#include <QMessageBox>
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
    // The box ends with the button pressed (QMessageBox::Ok, Yes or No; 0 by the close box).
    explicit TMsgBoxDlg(QWidget *owner);

    // The first line is the text before the first CR or LF; the second is the rest without CR and LF.
    static QPair<QString, QString> SplitLines(const QString &text);
    // Yes and No among `buttons`: those two (no close box); else OK.
    void Setup(const QString &text, const QString &title, QMessageBox::StandardButtons buttons);

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QPushButton *OKBtn = nullptr, *YesBtn = nullptr, *NoBtn = nullptr;
    QFrame *Panel1 = nullptr;

protected:
    void SkinChanged() override;
};

// Shows the box modally; Yes when Yes was chosen, else No (OK and the close box both give No).
QMessageBox::StandardButton SkinMsgBox(QWidget *owner, const QString &text, const QString &title,
                                       QMessageBox::StandardButtons buttons);

} // namespace exam
