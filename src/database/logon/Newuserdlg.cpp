/*
 * Builds the form for a new account and turns each outcome of TUserAccounts::AddUser into a
 * message. The dialog stays open after every outcome, including success, so several users can be
 * added one after another.
 */
#include "Newuserdlg.h"

#include <QLineEdit>

namespace exam
{

TNewUserDlg::TNewUserDlg(QSqlDatabase db, QWidget *parent) : TUserDialog(db, QStringLiteral("新用户"), parent)
{
    FNameEdit = addLineEdit(QStringLiteral("用 户 名："), QStringLiteral("FNameEdit"), false);
    FNameEdit->setMaxLength(50);
    FPasswordEdit = addLineEdit(QStringLiteral("登录密码："), QStringLiteral("FPasswordEdit"), true);
    FConfirmEdit = addLineEdit(QStringLiteral("确认密码："), QStringLiteral("FConfirmEdit"), true);
    addActionButtons(QStringLiteral("新建(&N)"), QStringLiteral("FNewBtn"), [this] { create(); });
}

void TNewUserDlg::create()
{
    const QString name = FNameEdit->text();
    // A failed case puts the focus on the field to correct: a mismatch on the password, an empty
    // name on the name. An existing name is only reported, with the error icon under the caption
    // "提示".
    switch (FAccounts.AddUser(name, FPasswordEdit->text(), FConfirmEdit->text())) {
    case TUserAccounts::NewUser::Mismatch:
        error(QStringLiteral("新密码与确认密码不匹配！"), FPasswordEdit);
        return;
    case TUserAccounts::NewUser::EmptyName:
        info(QStringLiteral("请输入用户名！"));
        FNameEdit->setFocus();
        return;
    case TUserAccounts::NewUser::Exists:
        message(aboutUser(name, QStringLiteral("已经存在！")), QStringLiteral("提示"), MsgIcon::Error);
        return;
    case TUserAccounts::NewUser::Ok:
        info(aboutUser(name, QStringLiteral("注册成功！")));
        return;
    case TUserAccounts::NewUser::DbError:
        showDbError();
        return;
    }
}

} // namespace exam
