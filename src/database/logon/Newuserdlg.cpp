#include "Newuserdlg.h"

#include <QLineEdit>
#include <QPushButton>

namespace exam
{

TNewUserDlg::TNewUserDlg(QSqlDatabase db, QWidget *parent) : TUserDialog(db, QStringLiteral("新用户"), parent)
{
    FNameEdit = addLineEdit(QStringLiteral("用 户 名："), QStringLiteral("FNameEdit"), false);
    FNameEdit->setMaxLength(50);
    FPasswordEdit = addLineEdit(QStringLiteral("登录密码："), QStringLiteral("FPasswordEdit"), true);
    FConfirmEdit = addLineEdit(QStringLiteral("确认密码："), QStringLiteral("FConfirmEdit"), true);
    auto *newBtn = addButton(QStringLiteral("新建(&N)"), QStringLiteral("FNewBtn"));
    auto *exitBtn = addButton(QStringLiteral("退出(&X)"), QStringLiteral("FExitBtn"));
    finishLayout();
    connect(newBtn, &QPushButton::clicked, this, &TNewUserDlg::create);
    connect(exitBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TNewUserDlg::create()
{
    const QString name = FNameEdit->text();
    switch (m_accounts.AddUser(name, FPasswordEdit->text(), FConfirmEdit->text())) {
    case TUserAccounts::NewUser::Mismatch:
        message(QStringLiteral("新密码与确认密码不匹配！"), QStringLiteral("错误"), MsgIcon::Error);
        FPasswordEdit->setFocus();
        return;
    case TUserAccounts::NewUser::EmptyName:
        message(QStringLiteral("请输入用户名！"), QStringLiteral("提示"), MsgIcon::Information);
        FNameEdit->setFocus();
        return;
    case TUserAccounts::NewUser::Exists:
        message(QStringLiteral("用户“") + name + QStringLiteral("”已经存在！"), QStringLiteral("提示"),
                MsgIcon::Error);
        return;
    case TUserAccounts::NewUser::Ok:
        message(QStringLiteral("用户“") + name + QStringLiteral("”注册成功！"), QStringLiteral("提示"),
                MsgIcon::Information);
        return;
    case TUserAccounts::NewUser::DbError:
        showDbError();
        return;
    }
}

} // namespace exam
