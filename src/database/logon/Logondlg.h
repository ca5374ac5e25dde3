#pragma once
// TLogonDlg "用户登录": the teacher chooses his name and types his password before a
// program's main window opens. Six wrong passwords end the logon (the dialog rejects).
#include "Userdialog.h"

class QComboBox;
class QLineEdit;
class QStatusBar;

namespace exam
{

class TLogonDlg : public TUserDialog
{
    Q_OBJECT
public:
    explicit TLogonDlg(QSqlDatabase db, QWidget *parent = nullptr);
    void done(int result) override;

private:
    void reload(int index);
    void logon();
    void rePassword();

    QComboBox *FNameCombo;
    QLineEdit *FPasswordEdit;
    QStatusBar *FStatusBar;
};

// Opens the user-account connection and runs the logon dialog; true when a user logged
// on. A database that cannot be opened is reported and counts as no logon.
bool RunLogon(QWidget *parent = nullptr);

} // namespace exam
