#pragma once
// The start the five window programs share, always in this order: the application object
// with the program's name and Qt's own texts in Chinese; the rival checks (programs of the
// system that must not run beside this one); the one instance on the main window's class
// name (a second start asks the first to come forward and ends with ExitFailed); the
// teacher's logon where the program has one (none: ExitLogon); then the program's window
// and its event loop. A program with a run without windows chooses it before all this.
#include "Connection.h"
#include "Exitcode.h"
#include "Messages.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace exam
{

class TSingleInstance;

// A program of the system that must not run beside another, and what it does at its start
// when the other runs: a refusal (the message, then exitCode) or a question whose "否(&N)"
// ends with exitCode. The programs' rivals are one table (Rivals()); the start applies the
// rows of the starting program.
struct TRival {
    enum class TRule { Refuse, AskToGoOn };
    QString program; // the window class of the program that starts
    QString other;   // the window class of the program that must not run beside it
    TRule rule;
    QString text, title;
    MsgIcon icon;
    int exitCode;
};

// The rivals of every program: the console and the marking program write the same records
// and sheets, and the ticket numbers are not given while the console runs.
const QList<TRival> &Rivals();

struct TProgramStart {
    QString name;         // the application's name ("roomdesk")
    QString organization; // set on the application when not empty
    QString windowClass;  // windowclass::…, the instance the program holds
    bool logon = true;    // the teacher logs on before the window
    // The program does not run at all without holding its name (the client, which must
    // never run twice on a seat); the teacher programs go on when the name cannot be held.
    bool instanceRequired = false;
    bool quitOnLastWindowClosed = true;
    // Makes the window and runs the event loop; returns the exit code. A second start's
    // request to come forward arrives as the instance's showRequested.
    std::function<int(TSingleInstance &instance)> run;
};

// Runs the start of `start` and returns the program's exit code.
int RunWindowProgram(int &argc, char **argv, const TProgramStart &start);

// Whether "--headless" is among the arguments: the program runs without windows.
bool HeadlessRequested(int argc, char **argv);

// The main window that `make` builds on the main database (one that cannot be opened is an
// error box and ExitFailed), shown until the program ends; a second start brings it, or the
// dialog it shows, forward.
int RunOnMainDatabase(TSingleInstance &instance,
                      const std::function<std::unique_ptr<QWidget>(std::unique_ptr<TDbConnection>)> &make);

// The `run` of a program whose main window W is made on the main database (RunOnMainDatabase).
template <class W> std::function<int(TSingleInstance &)> WindowOnMainDatabase()
{
    return [](TSingleInstance &instance) {
        return RunOnMainDatabase(instance, [](std::unique_ptr<TDbConnection> conn) -> std::unique_ptr<QWidget> {
            return std::make_unique<W>(std::move(conn));
        });
    };
}

} // namespace exam
