#pragma once
// What the four user dialogs share: the accounts of their own connection, the prompter,
// a fixed size, and the form rows "caption: field".
#include "Accounts.h"
#include "Stdbox.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace exam
{

class TUserDialog : public QDialog
{
    Q_OBJECT
public:
    TUserDialog(QSqlDatabase db, const QString &caption, QWidget *parent);
    void SetPrompter(TPrompter *prompter)
    {
        FPrompter = prompter ? prompter : TBoxPrompter::Instance();
    }
    TUserAccounts &Accounts() { return FAccounts; }

protected:
    QComboBox *addNameList(const QString &objectName);
    QLineEdit *addLineEdit(const QString &label, const QString &objectName, bool password);
    // The buttons row: the first is the default button, the last rejects the dialog.
    QPushButton *addButton(const QString &text, const QString &objectName);
    void finishLayout();
    // The last row: the dialog's own button (the default; `action` runs on a click) and
    // "退出(&X)", then the finished layout.
    void addActionButtons(const QString &text, const QString &objectName, std::function<void()> action);
    void fillNames(QComboBox *combo);
    void message(const QString &text, const QString &caption, MsgIcon icon);
    // A Yes/No question; true on Yes.
    bool ask(const QString &text, const QString &caption);
    void showDbError();
    // A message with the caption "错误"; with a field, the focus goes there to put it right.
    void error(const QString &text, QWidget *focus = nullptr);
    // A message with the caption "提示".
    void info(const QString &text) { message(text, QStringLiteral("提示"), MsgIcon::Information); }
    // "用户“name”" followed by what became of the user.
    static QString aboutUser(const QString &name, const QString &what)
    {
        return QStringLiteral("用户“") + name + QStringLiteral("”") + what;
    }

    TUserAccounts FAccounts;
    TPrompter *FPrompter;
    QFormLayout *FForm;
    QHBoxLayout *FButtons;
};

} // namespace exam
