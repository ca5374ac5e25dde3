/*
 * Helpers shared by the teacher program windows: a tool-bar clock driven by a one-second timer,
 * and a runner for the user dialogs that opens the users' database first and shows the error in a
 * box when that fails.
 */
#include "Programwindow.h"

#include "Connection.h"
#include "Deluserdlg.h"
#include "Newuserdlg.h"
#include "Repassworddlg.h"
#include "Stdbox.h"

#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QToolBar>

namespace exam
{

QLabel *AddClock(QToolBar *bar)
{
    auto *clock = new QLabel(bar);
    bar->addWidget(clock);
    // The timer is a child of the label, so it stops with it; show() runs once at once so the
    // clock is not blank for the first second.
    auto show = [clock] { clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); };
    auto *tick = new QTimer(clock);
    QObject::connect(tick, &QTimer::timeout, clock, show);
    tick->start(1000);
    show();
    return clock;
}

void RunUserDialog(QWidget *parent, TUserAction which)
{
    QString error;
    const auto users = TDbConnection::Open(TDbSettings::Read(DbRole::Users), &error);
    if (!users) {
        box::Error(parent, error);
        return;
    }
    std::unique_ptr<QDialog> dlg;
    // Any value other than NewUser or RePassword opens the delete dialog.
    if (which == TUserAction::NewUser)
        dlg = std::make_unique<TNewUserDlg>(users->Database(), parent);
    else if (which == TUserAction::RePassword)
        dlg = std::make_unique<TRePasswordDlg>(users->Database(), parent);
    else
        dlg = std::make_unique<TDelUserDlg>(users->Database(), parent);
    dlg->exec();
}

} // namespace exam
