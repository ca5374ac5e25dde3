#pragma once
// TNewUserDlg "新用户": a logged-on teacher adds a user.
#include "Userdialog.h"

namespace exam
{

class TNewUserDlg : public TUserDialog
{
    Q_OBJECT
public:
    explicit TNewUserDlg(QSqlDatabase db, QWidget *parent = nullptr);

private:
    void create();

    QLineEdit *FNameEdit;
    QLineEdit *FPasswordEdit;
    QLineEdit *FConfirmEdit;
};

} // namespace exam
