/*
 * Implements the account rules on top of TExamDb. Refresh caches the user rows and their names.
 * Every password check goes through checkPassword, which reads the stored value, verifies it and
 * rewrites a clear-text one as a hash. CheckLogon counts wrong passwords in FFailed across calls
 * on the same object. AddUser, SetPassword and Delete check their input in a fixed order before
 * writing, and re-read the table after a change so Names follows it. The chosen-name index lives
 * in the settings, not in the database.
 */
#include "Accounts.h"

#include "Passwordhash.h"
#include "Schema.h"
#include "Settings.h"

namespace exam
{

TUserAccounts::TUserAccounts(QSqlDatabase db) : FDb(db) {}

bool TUserAccounts::Refresh()
{
    // An empty optional means a database error; the cached rows and names are then left as they
    // were.
    const auto rows = FDb.Users();
    if (!rows)
        return false;
    FRows = *rows;
    FNames.clear();
    for (const TUserRow &r : FRows)
        FNames << r.name;
    return true;
}

bool TUserAccounts::IsUntouchedInitialAccount() const
{
    // This reads FRows from the last Refresh, so it is false before any Refresh because the list
    // is still empty.
    return FRows.size() == 1 && FRows.first().name == InitialUserName() &&
           VerifyPassword(InitialUserPassword(), FRows.first().password);
}

QString TUserAccounts::StatusText() const
{
    if (IsUntouchedInitialAccount())
        return QStringLiteral("用户") + InitialUserName() + QStringLiteral("的初始密码是:") +
               InitialUserPassword();
    return QStringLiteral("请输入密码");
}

bool TUserAccounts::checkPassword(const QString &name, const QString &password, bool *dbError)
{
    *dbError = false;
    // There are two levels here: the outer optional is empty on a database error, and the inner
    // one is empty when no such user exists. An unknown user therefore counts as a wrong password,
    // not as a database error.
    const auto stored = FDb.UserPassword(name);
    if (!stored) {
        *dbError = true;
        return false;
    }
    if (!*stored || !VerifyPassword(password, **stored))
        return false;
    // A password an older database kept in the clear is stored hashed from now on.
    if (!IsPasswordHash(**stored))
        FDb.SetUserPassword(name, HashPassword(password));
    return true;
}

TUserAccounts::Logon TUserAccounts::CheckLogon(const QString &name, const QString &password)
{
    // Once the limit is reached, each further call refuses without touching the database; nothing
    // here resets FFailed.
    if (FFailed >= kMaxFailedLogons)
        return Logon::TooManyFailures;
    bool dbError = false;
    if (checkPassword(name, password, &dbError))
        return Logon::Ok;
    // A database error is not counted as a failed attempt.
    if (dbError)
        return Logon::DbError;
    ++FFailed;
    // With kMaxFailedLogons at 6, the sixth wrong password brings FFailed to 6 and already returns
    // TooManyFailures.
    return FFailed >= kMaxFailedLogons ? Logon::TooManyFailures : Logon::WrongPassword;
}

TUserAccounts::NewUser TUserAccounts::AddUser(const QString &name, const QString &password,
                                              const QString &confirm)
{
    // The checks run in this order, so a mismatch is reported even when the name is empty.
    if (password != confirm)
        return NewUser::Mismatch;
    if (name.isEmpty())
        return NewUser::EmptyName;
    const auto stored = FDb.UserPassword(name);
    if (!stored)
        return NewUser::DbError;
    if (*stored)
        return NewUser::Exists;
    // The password is stored hashed. A failing Refresh afterwards is ignored, and the result is
    // still Ok.
    if (!FDb.AddUser(name, HashPassword(password)))
        return NewUser::DbError;
    Refresh();
    return NewUser::Ok;
}

TUserAccounts::ChangePassword TUserAccounts::SetPassword(const QString &name, const QString &oldPassword,
                                                         const QString &newPassword, const QString &confirm)
{
    if (name.isEmpty())
        return ChangePassword::NoUser;
    if (newPassword != confirm)
        return ChangePassword::Mismatch;
    bool dbError = false;
    // A clear-text old password is rehashed inside checkPassword just before the new hash replaces
    // it.
    if (!checkPassword(name, oldPassword, &dbError))
        return dbError ? ChangePassword::DbError : ChangePassword::WrongPassword;
    if (!FDb.SetUserPassword(name, HashPassword(newPassword)))
        return ChangePassword::DbError;
    Refresh();
    return ChangePassword::Ok;
}

TUserAccounts::DeleteUser TUserAccounts::Delete(const QString &name, const QString &password)
{
    if (name.isEmpty())
        return DeleteUser::NoUser;
    // The table is re-read first so that the last-user check counts the current rows, not the
    // cache.
    if (!Refresh())
        return DeleteUser::DbError;
    if (FRows.size() <= 1)
        return DeleteUser::LastUser;
    bool dbError = false;
    if (!checkPassword(name, password, &dbError))
        return dbError ? DeleteUser::DbError : DeleteUser::WrongPassword;
    // The database checks the last-user rule again at the moment of deletion; a false result there
    // is reported as LastUser.
    const auto deleted = FDb.DeleteUserUnlessLast(name);
    if (!deleted)
        return DeleteUser::DbError;
    Refresh();
    return *deleted ? DeleteUser::Ok : DeleteUser::LastUser;
}

int TUserAccounts::ReadNameIdx()
{
    const auto s = OpenSettings();
    bool ok = false;
    const int idx = s->value(QStringLiteral("NameIdx"), 0).toInt(&ok);
    // A missing or non-numeric NameIdx gives 0.
    return ok ? idx : 0;
}

void TUserAccounts::WriteNameIdx(int index)
{
    const auto s = OpenSettings();
    s->setValue(QStringLiteral("NameIdx"), index);
    s->sync();
}

} // namespace exam
