#pragma once
// TUserAccounts: the rules of the teachers' logon and of the user table, shared by the
// logon dialog and the new-user, change-password and delete-user dialogs. Passwords are
// stored as salted slow hashes (Passwordhash.h); a password kept in the clear by an
// older database still logs on once and is then stored hashed.
#include "Examdb.h"

#include <QString>
#include <QStringList>

namespace exam
{

class TUserAccounts
{
public:
    // Wrong passwords after which the logon ends.
    static constexpr int kMaxFailedLogons = 6;

    explicit TUserAccounts(QSqlDatabase db);

    // Re-reads the table: user names in the table's order. False on a database error.
    bool Refresh();
    const QStringList &Names() const { return FNames; }
    QString LastError() const { return FDb.LastError(); }
    QSqlDatabase Database() const { return FDb.Database(); }

    // The logon dialog's status line: the initial password while the initial user is the
    // only one and still has it, else the request for a password.
    QString StatusText() const;
    bool IsUntouchedInitialAccount() const;

    enum class Logon { Ok, WrongPassword, TooManyFailures, DbError };
    // Checks a logon; each wrong password counts, the sixth ends the logon.
    Logon CheckLogon(const QString &name, const QString &password);
    int FailedLogons() const { return FFailed; }

    enum class NewUser { Ok, Mismatch, EmptyName, Exists, DbError };
    NewUser AddUser(const QString &name, const QString &password, const QString &confirm);

    enum class ChangePassword { Ok, NoUser, Mismatch, WrongPassword, DbError };
    ChangePassword SetPassword(const QString &name, const QString &oldPassword, const QString &newPassword,
                               const QString &confirm);

    enum class DeleteUser { Ok, NoUser, LastUser, WrongPassword, DbError };
    DeleteUser Delete(const QString &name, const QString &password);

    // The index of the user chosen last in a logon dialog (setting NameIdx).
    static int ReadNameIdx();
    static void WriteNameIdx(int index);

private:
    bool checkPassword(const QString &name, const QString &password, bool *dbError);

    TExamDb FDb;
    QStringList FNames;
    QList<TUserRow> FRows;
    int FFailed = 0;
};

} // namespace exam
