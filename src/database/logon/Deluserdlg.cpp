/*
 * Builds the delete dialog from TUserDialog's helpers. In remove, each result of
 * TUserAccounts::Delete becomes a message, and the name list changes only on success.
 */
#include "Deluserdlg.h"

#include <QComboBox>
#include <QLineEdit>

namespace exam
{

TDelUserDlg::TDelUserDlg(QSqlDatabase db, QWidget *parent)
    : TUserDialog(db, QStringLiteral("删除用户"), parent)
{
    FNameCombo = addNameList(QStringLiteral("FNameCombo"));
    FPasswordEdit = addLineEdit(QStringLiteral("登录密码："), QStringLiteral("FPasswordEdit"), true);
    addActionButtons(QStringLiteral("删除(&D)"), QStringLiteral("FDeleteBtn"), [this] { remove(); });
    fillNames(FNameCombo);
}

void TDelUserDlg::remove()
{
    const QString caption = QStringLiteral("删除用户");
    // The index is kept so that, after a successful delete, exactly that entry leaves the list.
    const int index = FNameCombo->currentIndex();
    if (index < 0) {
        message(QStringLiteral("请选择用户！"), caption, MsgIcon::Error);
        return;
    }
    const QString name = FNameCombo->currentText();
    if (!ask(QStringLiteral("你确实要删除“") + name + QStringLiteral("”吗？"), caption))
        return;
    switch (FAccounts.Delete(name, FPasswordEdit->text())) {
    // A name no longer in the table gets the same message as no selection at all.
    case TUserAccounts::DeleteUser::NoUser:
        message(QStringLiteral("请选择用户！"), caption, MsgIcon::Error);
        return;
    case TUserAccounts::DeleteUser::LastUser:
        message(QStringLiteral("系统不允许删除所有用户！"), caption, MsgIcon::Error);
        return;
    case TUserAccounts::DeleteUser::WrongPassword:
        error(QStringLiteral("密码错误，无法删除该用户！"));
        return;
    case TUserAccounts::DeleteUser::DbError:
        showDbError();
        return;
    case TUserAccounts::DeleteUser::Ok:
        info(aboutUser(name, QStringLiteral("被删除！")));
        FNameCombo->removeItem(index);
        // The password field is cleared so the next delete needs a password typed again.
        FPasswordEdit->clear();
        return;
    }
}

} // namespace exam
