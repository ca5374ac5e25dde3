#include "Repassworddlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace exam
{

TRePasswordDlg::TRePasswordDlg(QSqlDatabase db, QWidget *parent)
    : TUserDialog(db, QStringLiteral("更改密码"), parent)
{
    FNameCombo = addNameList(QStringLiteral("FNameCombo"));
    FOldEdit = addLineEdit(QStringLiteral("原来密码："), QStringLiteral("FOldEdit"), true);
    FNewEdit = addLineEdit(QStringLiteral("新 密 码："), QStringLiteral("FNewEdit"), true);
    FConfirmEdit = addLineEdit(QStringLiteral("确认密码："), QStringLiteral("FConfirmEdit"), true);
    auto *changeBtn = addButton(QStringLiteral("更改(&R)"), QStringLiteral("FChangeBtn"));
    auto *exitBtn = addButton(QStringLiteral("退出(&X)"), QStringLiteral("FExitBtn"));
    finishLayout();
    connect(changeBtn, &QPushButton::clicked, this, &TRePasswordDlg::change);
    connect(exitBtn, &QPushButton::clicked, this, &QDialog::reject);
    fillNames(FNameCombo);
}

void TRePasswordDlg::change()
{
    const QString name = FNameCombo->currentIndex() < 0 ? QString() : FNameCombo->currentText();
    switch (m_accounts.SetPassword(name, FOldEdit->text(), FNewEdit->text(), FConfirmEdit->text())) {
    case TUserAccounts::ChangePassword::NoUser:
        message(QStringLiteral("请选择用户！"), QStringLiteral("错误"), MsgIcon::Error);
        return;
    case TUserAccounts::ChangePassword::Mismatch:
        message(QStringLiteral("新密码与确认密码不匹配!"), QStringLiteral("错误"), MsgIcon::Error);
        FNewEdit->setFocus();
        return;
    case TUserAccounts::ChangePassword::Ok:
        message(QStringLiteral("用户“") + name + QStringLiteral("”密码更改成功！"), QStringLiteral("提示"),
                MsgIcon::Information);
        return;
    case TUserAccounts::ChangePassword::WrongPassword:
        message(QStringLiteral("密码错误，请重新输入！"), QStringLiteral("错误"), MsgIcon::Error);
        FOldEdit->setFocus();
        return;
    case TUserAccounts::ChangePassword::DbError:
        showDbError();
        return;
    }
}

} // namespace exam
