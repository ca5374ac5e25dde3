/*
 * The logon dialog lists the users, checks the chosen name and password through TUserAccounts, and
 * offers the password-change dialog. The selected index is stored whenever the dialog closes and
 * restored the next time it opens. RunLogon opens a users connection, shows the dialog and reports
 * whether the logon was accepted.
 */
#include "Logondlg.h"

#include "Connection.h"
#include "Repassworddlg.h"

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace exam
{

TLogonDlg::TLogonDlg(QSqlDatabase db, QWidget *parent) : TUserDialog(db, QStringLiteral("用户登录"), parent)
{
    FNameCombo = addNameList(QStringLiteral("FNameCombo"));
    FPasswordEdit = addLineEdit(QStringLiteral("登录密码："), QStringLiteral("FPasswordEdit"), true);
    auto *logonBtn = addButton(QStringLiteral("登录(&L)"), QStringLiteral("FLogonBtn"));
    auto *exitBtn = addButton(QStringLiteral("退出(&E)"), QStringLiteral("FExitBtn"));
    auto *reBtn = addButton(QStringLiteral("更改密码"), QStringLiteral("FRePasswordBtn"));
    FStatusBar = new QStatusBar(this);
    FStatusBar->setObjectName(QStringLiteral("FStatusBar"));
    FStatusBar->setSizeGripEnabled(false);
    layout()->addWidget(FStatusBar);
    finishLayout();
    connect(logonBtn, &QPushButton::clicked, this, &TLogonDlg::logon);
    connect(exitBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(reBtn, &QPushButton::clicked, this, &TLogonDlg::rePassword);
    // The index saved by done() at the last close preselects that user.
    reload(TUserAccounts::ReadNameIdx());
    FPasswordEdit->setFocus();
}

void TLogonDlg::reload(int index)
{
    fillNames(FNameCombo);
    // An index past the end (users were deleted) selects nobody.
    FNameCombo->setCurrentIndex(index >= 0 && index < FNameCombo->count() ? index : -1);
    FStatusBar->showMessage(FAccounts.StatusText());
}

void TLogonDlg::logon()
{
    switch (FAccounts.CheckLogon(FNameCombo->currentText(), FPasswordEdit->text())) {
    case TUserAccounts::Logon::Ok:
        accept();
        return;
    case TUserAccounts::Logon::DbError:
        showDbError();
        return;
    case TUserAccounts::Logon::WrongPassword:
        message(QStringLiteral("密码错误，请重新输入!"), QStringLiteral("错误"), MsgIcon::Error);
        FPasswordEdit->setFocus();
        FPasswordEdit->selectAll();
        return;
    // After too many failures the same message is shown, but the dialog is rejected instead of
    // allowing another try.
    case TUserAccounts::Logon::TooManyFailures:
        message(QStringLiteral("密码错误，请重新输入!"), QStringLiteral("错误"), MsgIcon::Error);
        reject();
        return;
    }
}

void TLogonDlg::rePassword()
{
    const int index = FNameCombo->currentIndex();
    {
        // The dialog lives in its own scope, so it is destroyed before reload reads the names and
        // status text afresh.
        TRePasswordDlg dlg(FAccounts.Database(), this);
        dlg.SetPrompter(FPrompter);
        dlg.exec();
    }
    reload(index);
}

void TLogonDlg::done(int result)
{
    // done() runs for accept and reject alike, so the index is saved whichever way the dialog
    // closes; it is -1 when nobody is selected.
    TUserAccounts::WriteNameIdx(FNameCombo->currentIndex());
    TUserDialog::done(result);
}

bool RunLogon(QWidget *parent)
{
    QString error;
    const auto conn = TDbConnection::Open(TDbSettings::Read(DbRole::Users), &error);
    if (!conn) {
        TBoxPrompter::Instance()->Show(parent, error, QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    // conn outlives exec(), so the database stays open while the dialog uses it.
    TLogonDlg dlg(conn->Database(), parent);
    return dlg.exec() == QDialog::Accepted;
}

} // namespace exam
