#pragma once
// What the teacher programs' windows (markbench, ticketgen) share: the user dialogs of
// their "用户(&U)" menu and the clock of their tool bar; library messages go to the standard
// boxes through TBoxPrompter (Stdbox.h). Their start is the shared one (src/startup).
#include "Stdbox.h"

#include <QString>

class QLabel;
class QToolBar;
class QWidget;

namespace exam
{

// The time of day ("HH:mm:ss") at the end of a tool bar, updated every second.
QLabel *AddClock(QToolBar *bar);

enum class TUserAction { NewUser, RePassword, DelUser };
// "新用户", "更改密码" or "删除用户" on the users' database (an error opening it is shown).
void RunUserDialog(QWidget *parent, TUserAction which);

} // namespace exam
