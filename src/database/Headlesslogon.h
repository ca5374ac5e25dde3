#pragma once
// The logon of a program run without a window: the user is named on the command line and
// the password comes from an environment variable (never from the command line, where
// other users of the machine could read it). The rules of the logon dialog apply.
// THeadlessRun is the frame markbench and ticketgen run in with --headless.
#include "Connection.h"
#include "Result.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace exam
{

class TExamDb;

enum class THeadlessLogon { Ok, NoPassword, WrongPassword, DbError };

// Opens the database and checks the user's password taken from passwordVariable. A failure
// carries its THeadlessLogon value as the code and a text that never holds the password.
TResult<std::unique_ptr<TDbConnection>> HeadlessLogon(const QString &user, const char *passwordVariable);

// A program's run without a window: the application object, stdout (the JSON lines) and
// stderr (the messages) as UTF-8 text, the command line with --headless and --user NAME
// besides the program's own options, and the logon before the work.
class THeadlessRun
{
public:
    // `forms` are the program's headless command lines as its usage shows them: after
    // "usage: " alone when the values do not go together, after the window form
    // ("usage: program") for --help and arguments not understood.
    THeadlessRun(int &argc, char **argv, const QString &program, QString forms);

    // Reads the command line with the program's own options besides --headless and --user.
    // The exit code when the program ends here: --help, --version and what the parser does
    // not understand are answered by ParseCommandLine; positional arguments, a missing
    // --headless or an empty user print the usage (ExitUsage).
    std::optional<int> Parse(const QList<QCommandLineOption> &options);
    const QCommandLineParser &Args() const { return FParser; }
    QString User() const { return FParser.value(FUser); }

    // Prints the headless forms on stderr; ExitUsage, for values that do not go together.
    int Usage();

    // The logon as User() with the password from passwordVariable, then `work` on the open
    // exam database, whose exit code it returns. A refused logon prints its text on
    // stderr and ends with ExitLogon; `work` is not called then.
    int LoggedOn(const char *passwordVariable, const std::function<int(TExamDb &db)> &work);

    QTextStream &Out() { return FOut; }
    QTextStream &Err() { return FErr; }

private:
    QCoreApplication FApp;
    QTextStream FOut;
    QTextStream FErr;
    QCommandLineParser FParser;
    const QCommandLineOption FHeadless;
    const QCommandLineOption FUser;
    QString FProgram;
    QString FForms;
};

} // namespace exam
