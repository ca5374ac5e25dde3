/*
 * Builds the password-change form over the list of existing users and maps each outcome of
 * TUserAccounts::SetPassword to a message, keeping the dialog open afterwards.
 */
#include "Repassworddlg.h"

#include <QComboBox>
#include <QLineEdit>

namespace exam
{

TRePasswordDlg::TRePasswordDlg(QSqlDatabase db, QWidget *parent)
    : TUserDialog(db, QStringLiteral("更改密码"), parent)
{
    FNameCombo = addNameList(QStringLiteral("FNameCombo"));
    FOldEdit = addLineEdit(QStringLiteral("原来密码："), QStringLiteral("FOldEdit"), true);
    FNewEdit = addLineEdit(QStringLiteral("新 密 码："), QStringLiteral("FNewEdit"), true);
    FConfirmEdit = addLineEdit(QStringLiteral("确认密码："), QStringLiteral("FConfirmEdit"), true);
    addActionButtons(QStringLiteral("更改(&R)"), QStringLiteral("FChangeBtn"), [this] { change(); });
    // Names are loaded last, once the combo box is in the form; fillNames reports a failed read.
    fillNames(FNameCombo);
}

void TRePasswordDlg::change()
{
    // With an empty list or no selection the index is -1, and an empty name goes to SetPassword
    // instead of whatever text the box shows. A mismatch then focuses the new password, a wrong
    // password the old one.
    const QString name = FNameCombo->currentIndex() < 0 ? QString() : FNameCombo->currentText();
    switch (FAccounts.SetPassword(name, FOldEdit->text(), FNewEdit->text(), FConfirmEdit->text())) {
    case TUserAccounts::ChangePassword::NoUser:
        error(QStringLiteral("请选择用户！"));
        return;
    case TUserAccounts::ChangePassword::Mismatch:
        error(QStringLiteral("新密码与确认密码不匹配!"), FNewEdit);
        return;
    case TUserAccounts::ChangePassword::Ok:
        info(aboutUser(name, QStringLiteral("密码更改成功！")));
        return;
    case TUserAccounts::ChangePassword::WrongPassword:
        error(QStringLiteral("密码错误，请重新输入！"), FOldEdit);
        return;
    case TUserAccounts::ChangePassword::DbError:
        showDbError();
        return;
    }
}

} // namespace exam
