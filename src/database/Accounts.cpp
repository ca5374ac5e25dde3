#include "Accounts.h"

#include "Passwordhash.h"
#include "Schema.h"
#include "Settings.h"

namespace exam
{

TUserAccounts::TUserAccounts(QSqlDatabase db) : m_db(db) {}

bool TUserAccounts::Refresh()
{
    const auto rows = m_db.Users();
    if (!rows)
        return false;
    m_rows = *rows;
    m_names.clear();
    for (const TUserRow &r : m_rows)
        m_names << r.name;
    return true;
}

bool TUserAccounts::IsUntouchedInitialAccount() const
{
    return m_rows.size() == 1 && m_rows.first().name == InitialUserName() &&
           VerifyPassword(InitialUserPassword(), m_rows.first().password);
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
    const auto stored = m_db.UserPassword(name);
    if (!stored) {
        *dbError = true;
        return false;
    }
    if (!*stored || !VerifyPassword(password, **stored))
        return false;
    // A password an older database kept in the clear is stored hashed from now on.
    if (!IsPasswordHash(**stored))
        m_db.SetUserPassword(name, HashPassword(password));
    return true;
}

TUserAccounts::Logon TUserAccounts::CheckLogon(const QString &name, const QString &password)
{
    if (m_failed >= kMaxFailedLogons)
        return Logon::TooManyFailures;
    bool dbError = false;
    if (checkPassword(name, password, &dbError))
        return Logon::Ok;
    if (dbError)
        return Logon::DbError;
    ++m_failed;
    return m_failed >= kMaxFailedLogons ? Logon::TooManyFailures : Logon::WrongPassword;
}

TUserAccounts::NewUser TUserAccounts::AddUser(const QString &name, const QString &password,
                                              const QString &confirm)
{
    if (password != confirm)
        return NewUser::Mismatch;
    if (name.isEmpty())
        return NewUser::EmptyName;
    const auto stored = m_db.UserPassword(name);
    if (!stored)
        return NewUser::DbError;
    if (*stored)
        return NewUser::Exists;
    if (!m_db.AddUser(name, HashPassword(password)))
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
    if (!checkPassword(name, oldPassword, &dbError))
        return dbError ? ChangePassword::DbError : ChangePassword::WrongPassword;
    if (!m_db.SetUserPassword(name, HashPassword(newPassword)))
        return ChangePassword::DbError;
    Refresh();
    return ChangePassword::Ok;
}

TUserAccounts::DeleteUser TUserAccounts::Delete(const QString &name, const QString &password)
{
    if (name.isEmpty())
        return DeleteUser::NoUser;
    if (!Refresh())
        return DeleteUser::DbError;
    if (m_rows.size() <= 1)
        return DeleteUser::LastUser;
    bool dbError = false;
    if (!checkPassword(name, password, &dbError))
        return dbError ? DeleteUser::DbError : DeleteUser::WrongPassword;
    const auto deleted = m_db.DeleteUserUnlessLast(name);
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
    return ok ? idx : 0;
}

void TUserAccounts::WriteNameIdx(int index)
{
    const auto s = OpenSettings();
    s->setValue(QStringLiteral("NameIdx"), index);
    s->sync();
}

} // namespace exam
