#pragma once
// What the teacher programs' windows (markbench, ticketgen) share: the start of the window
// program after its console check, the user dialogs of their "用户(&U)" menu, the clock of
// their tool bar, and a sink that shows library messages in the standard boxes.
#include "Messages.h"

#include <QString>

#include <functional>
#include <memory>

class QApplication;
class QLabel;
class QToolBar;
class QWidget;

namespace exam
{

class TDbConnection;

// Shows library messages in the standard boxes (error, warning, else information).
class TBoxSink : public TMessageSink
{
public:
    explicit TBoxSink(QWidget *parent) : FParent(parent) {}
    void ShowMessage(const QString &text, const QString &caption, MsgIcon icon) override;

private:
    QWidget *FParent;
};

// One instance of the window class `className` (a second start brings the first, or its
// logon dialog, forward and ends with 1), the logon (none: 3), the main database (an error
// is shown: 1), then the main window `make` builds on that connection, shown until the
// program ends. Returns the exit code.
int RunMainWindow(QApplication &app, const QString &className,
                  const std::function<std::unique_ptr<QWidget>(std::unique_ptr<TDbConnection>)> &make);

// The time of day ("HH:mm:ss") at the end of a tool bar, updated every second.
QLabel *AddClock(QToolBar *bar);

enum class TUserAction { NewUser, RePassword, DelUser };
// "新用户", "更改密码" or "删除用户" on the users' database (an error opening it is shown).
void RunUserDialog(QWidget *parent, TUserAction which);

} // namespace exam
