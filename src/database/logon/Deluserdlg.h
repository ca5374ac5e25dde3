#pragma once
// TDelUserDlg "删除用户": deletes a user who proves his password; the last user stays.
#include "Userdialog.h"

namespace exam
{

class TDelUserDlg : public TUserDialog
{
    Q_OBJECT
public:
    explicit TDelUserDlg(QSqlDatabase db, QWidget *parent = nullptr);

private:
    void remove();

    QComboBox *FNameCombo;
    QLineEdit *FPasswordEdit;
};

} // namespace exam
