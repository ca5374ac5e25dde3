/*
 * Runs a program without a window. THeadlessRun owns the application object and the UTF-8 streams,
 * and reads --headless and --user along with the program's options. LoggedOn hands the database to
 * the caller's work only after HeadlessLogon has checked the user's password, read from an
 * environment variable, against the user accounts. Parse must run before LoggedOn, because User()
 * reads the parsed --user value.
 */
#include "Headlesslogon.h"

#include "Accounts.h"
#include "Commandline.h"
#include "Examdb.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace exam
{

TResult<std::unique_ptr<TDbConnection>> HeadlessLogon(const QString &user, const char *passwordVariable)
{
    auto failed = [](THeadlessLogon code, const QString &text) { return TFailure{int(code), text}; };
    // An empty variable still counts as set and goes on to the password check; only an unset one
    // fails as NoPassword.
    if (!qEnvironmentVariableIsSet(passwordVariable))
        return failed(THeadlessLogon::NoPassword,
                      u"no password: set %1"_s.arg(QString::fromLatin1(passwordVariable)));
    const QString password = qEnvironmentVariable(passwordVariable);
    QString openError;
    std::unique_ptr<TDbConnection> conn = TDbConnection::Open(TDbSettings::Read(), &openError);
    if (!conn)
        return failed(THeadlessLogon::DbError, openError);
    TUserAccounts accounts(conn->Database());
    switch (accounts.CheckLogon(user, password)) {
    case TUserAccounts::Logon::Ok:
        return conn;
    case TUserAccounts::Logon::DbError:
        return failed(THeadlessLogon::DbError, accounts.LastError());
    default:
        // TooManyFailures and any other refusal also end as WrongPassword, with a text that names
        // the user and never the password; the opened connection closes as conn goes out of scope.
        return failed(THeadlessLogon::WrongPassword, u"logon failed for user %1"_s.arg(user));
    }
}

THeadlessRun::THeadlessRun(int &argc, char **argv, const QString &program, QString forms)
    : FApp(argc, argv), FOut(stdout), FErr(stderr), FHeadless(u"headless"_s),
      FUser(u"user"_s, QString(), u"NAME"_s), FProgram(program), FForms(std::move(forms))
{
    FOut.setEncoding(QStringConverter::Utf8);
    FErr.setEncoding(QStringConverter::Utf8);
}

std::optional<int> THeadlessRun::Parse(const QList<QCommandLineOption> &options)
{
    FParser.addOption(FHeadless);
    FParser.addOptions(options);
    FParser.addOption(FUser);
    if (const auto end = ParseCommandLine(FParser, QCoreApplication::arguments(),
                                          u"usage: "_s + FProgram + u"\n       "_s + FForms))
        return end;
    if (!FParser.positionalArguments().isEmpty() || !FParser.isSet(FHeadless) || User().isEmpty())
        return Usage();
    return std::nullopt;
}

int THeadlessRun::Usage()
{
    FErr << "usage: " << FForms;
    return ExitUsage;
}

int THeadlessRun::LoggedOn(const char *passwordVariable, const std::function<int(TExamDb &db)> &work)
{
    const TResult<std::unique_ptr<TDbConnection>> conn = HeadlessLogon(User(), passwordVariable);
    if (!conn) {
        FErr << conn.Text() << '\n';
        return ExitLogon;
    }
    // conn stays alive until work returns, so the database that db wraps remains open for the
    // whole of the work.
    TExamDb db((*conn)->Database());
    return work(db);
}

} // namespace exam
