#include "Headlesslogon.h"

#include "Accounts.h"

namespace exam
{

std::unique_ptr<TDbConnection> HeadlessLogon(const QString &user, const char *passwordVariable,
                                             THeadlessLogon *result, QString *error)
{
    auto done = [&](THeadlessLogon r, const QString &text) {
        if (result)
            *result = r;
        if (error)
            *error = text;
    };
    if (!qEnvironmentVariableIsSet(passwordVariable)) {
        done(THeadlessLogon::NoPassword,
             QStringLiteral("no password: set %1").arg(QString::fromLatin1(passwordVariable)));
        return nullptr;
    }
    const QString password = qEnvironmentVariable(passwordVariable);
    QString openError;
    std::unique_ptr<TDbConnection> conn = TDbConnection::Open(TDbSettings::Read(), &openError);
    if (!conn) {
        done(THeadlessLogon::DbError, openError);
        return nullptr;
    }
    TUserAccounts accounts(conn->Database());
    switch (accounts.CheckLogon(user, password)) {
    case TUserAccounts::Logon::Ok:
        done(THeadlessLogon::Ok, QString());
        return conn;
    case TUserAccounts::Logon::DbError:
        done(THeadlessLogon::DbError, accounts.LastError());
        return nullptr;
    default:
        done(THeadlessLogon::WrongPassword, QStringLiteral("logon failed for user %1").arg(user));
        return nullptr;
    }
}

} // namespace exam
