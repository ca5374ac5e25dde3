#pragma once
// What the teacher programs' windows (markbench, ticketgen) share: the user dialogs of
// their "用户(&U)" menu, the clock of their tool bar, and a sink that shows library messages
// in the standard boxes. Their start is the shared one (src/startup).
#include "Messages.h"

#include <QString>

class QLabel;
class QToolBar;
class QWidget;

namespace exam
{

// Shows library messages in the standard boxes (error, warning, else information).
class TBoxSink : public TMessageSink
{
public:
    explicit TBoxSink(QWidget *parent) : FParent(parent) {}
    void ShowMessage(const QString &text, const QString &caption, MsgIcon icon) override;

private:
    QWidget *FParent;
};

// The time of day ("HH:mm:ss") at the end of a tool bar, updated every second.
QLabel *AddClock(QToolBar *bar);

enum class TUserAction { NewUser, RePassword, DelUser };
// "新用户", "更改密码" or "删除用户" on the users' database (an error opening it is shown).
void RunUserDialog(QWidget *parent, TUserAction which);

} // namespace exam
