/*
 * Gives the user dialogs their common frame: a form of labelled rows above one row of buttons,
 * message helpers that go through the replaceable prompter, and the account list of the dialog's
 * own connection. Subclasses add their rows first and then call addActionButtons, which creates
 * both buttons and makes the first one the default.
 */
#include "Userdialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace exam
{

TUserDialog::TUserDialog(QSqlDatabase db, const QString &caption, QWidget *parent)
    : QDialog(parent), FAccounts(db), FPrompter(TBoxPrompter::Instance())
{
    setWindowTitle(caption);
    auto *top = new QVBoxLayout(this);
    FForm = new QFormLayout;
    FButtons = new QHBoxLayout;
    top->addLayout(FForm);
    top->addLayout(FButtons);
    // The dialog takes exactly the layout's size, cannot be resized by the user, and grows as rows
    // are added.
    top->setSizeConstraint(QLayout::SetFixedSize);
}

QComboBox *TUserDialog::addNameList(const QString &objectName)
{
    auto *combo = new QComboBox(this);
    combo->setObjectName(objectName);
    combo->setEditable(false);
    combo->setMinimumWidth(160);
    FForm->addRow(QStringLiteral("用 户 名："), combo);
    return combo;
}

QLineEdit *TUserDialog::addLineEdit(const QString &label, const QString &objectName, bool password)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(objectName);
    edit->setMinimumWidth(160);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    FForm->addRow(label, edit);
    return edit;
}

QPushButton *TUserDialog::addButton(const QString &text, const QString &objectName)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(objectName);
    // Without auto-default a focused button does not take over Enter; only the button that
    // finishLayout marks answers it.
    b->setAutoDefault(false);
    FButtons->addWidget(b);
    return b;
}

void TUserDialog::addActionButtons(const QString &text, const QString &objectName,
                                   std::function<void()> action)
{
    auto *actionBtn = addButton(text, objectName);
    auto *exitBtn = addButton(QStringLiteral("退出(&X)"), QStringLiteral("FExitBtn"));
    finishLayout();
    connect(actionBtn, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    connect(exitBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TUserDialog::finishLayout()
{
    // The buttons are direct children in creation order, so the first one found is the action
    // button, which addActionButtons creates before the exit button.
    const auto buttons = findChildren<QPushButton *>();
    if (!buttons.isEmpty())
        buttons.first()->setDefault(true);
}

void TUserDialog::fillNames(QComboBox *combo)
{
    combo->clear();
    // A failed refresh is reported, yet the list is still filled with whatever names the accounts
    // hold.
    if (!FAccounts.Refresh())
        showDbError();
    combo->addItems(FAccounts.Names());
}

void TUserDialog::error(const QString &text, QWidget *focus)
{
    message(text, QStringLiteral("错误"), MsgIcon::Error);
    if (focus)
        focus->setFocus();
}

void TUserDialog::message(const QString &text, const QString &caption, MsgIcon icon)
{
    FPrompter->Show(this, text, caption, icon);
}

bool TUserDialog::ask(const QString &text, const QString &caption)
{
    return FPrompter->Ask(this, text, caption) == TButton::Yes;
}

void TUserDialog::showDbError()
{
    error(FAccounts.LastError());
}

} // namespace exam
