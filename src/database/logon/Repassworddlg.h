#pragma once
// TRePasswordDlg "更改密码": a user changes his password; the dialog stays open.
#include "Userdialog.h"

namespace exam
{

class TRePasswordDlg : public TUserDialog
{
    Q_OBJECT
public:
    explicit TRePasswordDlg(QSqlDatabase db, QWidget *parent = nullptr);

private:
    void change();

    QComboBox *FNameCombo;
    QLineEdit *FOldEdit;
    QLineEdit *FNewEdit;
    QLineEdit *FConfirmEdit;
};

} // namespace exam
