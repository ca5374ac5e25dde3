/*
 * Turns settings into connection values and opens uniquely named Qt connections. TDbSettings::Read
 * resolves the driver, database, host, port and account for a role, and fills in the ODBC and
 * SQLite defaults. TDbConnection::Open checks that the driver exists, registers a Qt connection
 * under a serial name, configures and opens it, prepares an embedded file, and refuses a DBMS that
 * TDialect does not know. The destructor closes and removes that named connection, so the object
 * owns it from Open until it is destroyed.
 */
#include "Connection.h"

#include "Dbdebug.h"
#include "Dialect.h"
#include "Installroot.h"
#include "Schema.h"
#include "Settings.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

namespace exam
{

namespace
{

// This is atomic, so each Open, from any thread, takes a different serial for its connection name.
QAtomicInt g_connectionSerial;

// The accounts the deployment's "Exam" data source was set up with. They are only the
// defaults of the settings DbUser/DbPassword (main connection) and DbUsersUser/
// DbUsersPassword (user-account dialogs) for the ODBC driver; change them there.
struct OdbcAccount {
    const char16_t *user;
    const char16_t *password;
};
// These are used only for QODBC, and only where the role's settings key is absent.
constexpr OdbcAccount kOdbcMain{u"mervan", u"k4tqe"};
constexpr OdbcAccount kOdbcUsers{u"Admin", u"k4tqe"};

} // namespace

TDbSettings TDbSettings::Read(QSettings &s, DbRole role)
{
    TDbSettings t;
    // Driver names are upper-cased, so "qsqlite" in the settings still counts as embedded; a blank
    // value falls back to QSQLITE.
    t.driver = s.value(QStringLiteral("DbDriver"), QStringLiteral("QSQLITE")).toString().trimmed().toUpper();
    if (t.driver.isEmpty())
        t.driver = QStringLiteral("QSQLITE");
    t.database = s.value(QStringLiteral("DbName")).toString();
    t.host = s.value(QStringLiteral("DbHost")).toString();
    bool ok = false;
    const int port = s.value(QStringLiteral("DbPort")).toInt(&ok);
    // A missing, non-numeric, zero or negative port becomes -1, which Open treats as no port.
    t.port = ok && port > 0 ? port : -1;
    const bool users = role == DbRole::Users;
    const QString userKey = users ? QStringLiteral("DbUsersUser") : QStringLiteral("DbUser");
    const QString passKey = users ? QStringLiteral("DbUsersPassword") : QStringLiteral("DbPassword");
    // The user-account dialogs fall back to the main account where no own one is set.
    auto pick = [&](const QString &key, const QString &mainKey) -> QVariant {
        // The role's own key wins even when it holds an empty value, because only its presence is
        // tested.
        if (s.contains(key))
            return s.value(key);
        // The main key is borrowed only for the Users role on a server backend other than ODBC.
        // ODBC uses its per-role default account below, and SQLite ignores accounts in Open.
        if (users && !t.IsEmbedded() && t.driver != QLatin1String("QODBC") && s.contains(mainKey))
            return s.value(mainKey);
        // An invalid QVariant marks the value as not set, which the ODBC branch tells apart from
        // an empty string.
        return {};
    };
    const QVariant user = pick(userKey, QStringLiteral("DbUser"));
    const QVariant pass = pick(passKey, QStringLiteral("DbPassword"));
    if (t.driver == QLatin1String("QODBC")) {
        const OdbcAccount &a = users ? kOdbcUsers : kOdbcMain;
        t.user = user.isValid() ? user.toString() : QString::fromUtf16(a.user);
        t.password = pass.isValid() ? pass.toString() : QString::fromUtf16(a.password);
        if (t.database.isEmpty())
            t.database = QStringLiteral("Exam");
    } else {
        // An unset value becomes an empty string here.
        t.user = user.toString();
        t.password = pass.toString();
    }
    // Only SQLite gets a default path, a file below the installation root.
    if (t.IsEmbedded() && t.database.isEmpty())
        t.database = InstallRoot() + QStringLiteral("Exam.db");
    return t;
}

TDbSettings TDbSettings::Read(DbRole role)
{
    const auto s = OpenSettings();
    return Read(*s, role);
}

// Only the main-role keys are written; the Users-role keys and DbBusyTimeout are left as they are.
void TDbSettings::Write(QSettings &s) const
{
    s.setValue(QStringLiteral("DbDriver"), driver);
    s.setValue(QStringLiteral("DbName"), database);
    s.setValue(QStringLiteral("DbHost"), host);
    s.setValue(QStringLiteral("DbPort"), port);
    s.setValue(QStringLiteral("DbUser"), user);
    s.setValue(QStringLiteral("DbPassword"), password);
}

TDbConnection::~TDbConnection()
{
    {
        // The handle lives in an inner scope so it is gone before removeDatabase; Qt warns when a
        // connection is removed while a QSqlDatabase copy still refers to it.
        QSqlDatabase db = QSqlDatabase::database(FName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(FName);
}

QSqlDatabase TDbConnection::Database() const
{
    return QSqlDatabase::database(FName, false);
}

std::unique_ptr<TDbConnection> TDbConnection::Open(const TDbSettings &settings, QString *error)
{
    // Every failure path logs the driver and database, fills error when it is given, and returns
    // null.
    auto fail = [error, &settings](const QString &text) {
        qCWarning(lcDb).noquote() << "cannot open the database" << settings.driver << settings.database << "-"
                                  << text;
        if (error)
            *error = text;
        return std::unique_ptr<TDbConnection>();
    };
    if (!QSqlDatabase::isDriverAvailable(settings.driver))
        return fail(QStringLiteral("database driver %1 is not available").arg(settings.driver));
    const QString name = QStringLiteral("exam-db-%1").arg(g_connectionSerial.fetchAndAddRelaxed(1));
    // The object is made before addDatabase, so an early return through fail destroys it, and its
    // destructor removes the half-made Qt connection.
    std::unique_ptr<TDbConnection> conn(new TDbConnection(name, settings.IsEmbedded()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.driver, name);
        bool fresh = false;
        if (settings.IsEmbedded()) {
            const QFileInfo file(settings.database);
            // mkpath also succeeds when the folder already exists.
            if (!QDir().mkpath(file.absolutePath()))
                return fail(QStringLiteral("cannot create the folder of %1").arg(settings.database));
            // Existence is tested before open, because opening an SQLite file creates it.
            fresh = !file.exists();
        } else {
            if (!settings.host.isEmpty())
                db.setHostName(settings.host);
            if (settings.port > 0)
                db.setPort(settings.port);
            db.setUserName(settings.user);
            db.setPassword(settings.password);
        }
        db.setDatabaseName(settings.database);
        if (!db.open())
            return fail(db.lastError().text());
        if (settings.IsEmbedded()) {
            // A committed state change (a stored hand-in) must survive a power loss. A
            // write that meets another program's transaction waits for it ("DbBusyTimeout",
            // ms, default 10 s) instead of failing at once.
            bool timeoutSet = false;
            // Only a positive integer is used; a missing, non-numeric, zero or negative value
            // gives 10000 ms.
            int busyMs = OpenSettings()->value(QStringLiteral("DbBusyTimeout")).toInt(&timeoutSet);
            if (!timeoutSet || busyMs <= 0)
                busyMs = 10000;
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
                !q.exec(QStringLiteral("PRAGMA synchronous=FULL")) ||
                !q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(busyMs)))
                return fail(q.lastError().text());
            // HasTables also covers a file that already existed but has no tables yet.
            if (fresh || !HasTables(db))
                if (const TResult<void> made = CreateSchema(db); !made)
                    return fail(made.Text());
        }
        // The dialect follows the DBMS behind the driver; one the system does not know is
        // not used at all (nothing is read, nothing is created).
        if (const TDialect dialect = TDialect::Of(db); !dialect.IsKnown())
            return fail(dialect.Refusal());
    }
    // Reached only when every step succeeded; the Qt connection stays registered under its name
    // until conn is destroyed.
    return conn;
}

TResult<void> TDbConnection::CreateTables()
{
    // This works on this object's own connection and is how a server database gets its tables,
    // since Open leaves those as they are.
    return CreateSchema(Database());
}

} // namespace exam
