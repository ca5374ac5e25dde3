#pragma once
// The database tests run every case on the embedded SQLite file and, when scripts/test
// started a throw-away PostgreSQL server (EXAM_TEST_PGHOST and friends), on it as well.
// The database and logon tests also run every case through ODBC (the deployment's road):
// on PostgreSQL through the data source EXAM_TEST_ODBC_PG and on a SQLite file through
// EXAM_TEST_ODBC_SQLITE, both written by scripts/services/unixodbc.sh. A backend that is
// not there is skipped with the reason, never passed.
#include "Connection.h"
#include "Dialect.h"
#include "Examdb.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace testdb
{

inline bool HavePostgres()
{
    return !qEnvironmentVariableIsEmpty("EXAM_TEST_PGHOST");
}

inline QStringList Backends()
{
    QStringList b{QStringLiteral("sqlite")};
    if (HavePostgres())
        b << QStringLiteral("postgres");
    return b;
}

// Every backend, whether it is there or not (FRESH_DB skips the missing ones).
inline QStringList AllBackends()
{
    return {QStringLiteral("sqlite"), QStringLiteral("postgres"), QStringLiteral("odbc-postgres"),
            QStringLiteral("odbc-sqlite")};
}

// The "backend" column of a data table with one row per backend of `backends`.
inline void BackendRows(const QStringList &backends = Backends())
{
    QTest::addColumn<QString>("backend");
    for (const QString &b : backends)
        QTest::newRow(qPrintable(b)) << b;
}

// A row of a data table whose first column is "backend": named "<backend>/<name>", the
// backend already in it.
inline QTestData &BackendRow(const QString &backend, const char *name)
{
    return QTest::newRow(qPrintable(backend + QLatin1Char('/') + QLatin1String(name))) << backend;
}

inline bool IsPostgres(const QString &backend)
{
    return backend.endsWith(QLatin1String("postgres"));
}

// Why a backend cannot run here, or empty.
inline QString Missing(const QString &backend)
{
    auto driver = [](const char *name) {
        return QSqlDatabase::isDriverAvailable(QLatin1String(name))
                   ? QString()
                   : QStringLiteral("the Qt driver %1 is not installed").arg(QLatin1String(name));
    };
    if (backend == QLatin1String("sqlite"))
        return driver("QSQLITE");
    if (backend == QLatin1String("postgres"))
        return HavePostgres()
                   ? driver("QPSQL")
                   : QStringLiteral("no PostgreSQL server (EXAM_TEST_PGHOST; scripts/test starts one)");
    const QString odbc = driver("QODBC");
    if (!odbc.isEmpty())
        return odbc;
    if (backend == QLatin1String("odbc-postgres"))
        return !qEnvironmentVariableIsEmpty("EXAM_TEST_ODBC_PG") && HavePostgres()
                   ? driver("QPSQL")
                   : QStringLiteral("no ODBC data source on PostgreSQL (EXAM_TEST_ODBC_PG; scripts/test "
                                    "writes one)");
    return !qEnvironmentVariableIsEmpty("EXAM_TEST_ODBC_SQLITE")
               ? QString()
               : QStringLiteral(
                     "no ODBC data source on SQLite (EXAM_TEST_ODBC_SQLITE; scripts/test writes one)");
}

// A statement written with bracketed names ([Students], [班号]) for the connection's DBMS.
inline QString Sql(const QSqlDatabase &db, const QString &statement)
{
    return exam::TDialect::Of(db).Sql(statement);
}

inline exam::TDbSettings PgSettings(const QString &database)
{
    exam::TDbSettings s;
    s.driver = QStringLiteral("QPSQL");
    s.database = database;
    s.host = qEnvironmentVariable("EXAM_TEST_PGHOST");
    s.port = qEnvironmentVariableIntValue("EXAM_TEST_PGPORT");
    s.user = qEnvironmentVariable("EXAM_TEST_PGUSER");
    s.password = qEnvironmentVariable("EXAM_TEST_PGPASSWORD");
    return s;
}

// One database per test process on the server, so that test programs running side by
// side never see each other's rows.
inline QString PgDatabaseName()
{
    return QStringLiteral("exam_%1_%2")
        .arg(QCoreApplication::applicationName().toLower().remove(QLatin1Char('_')))
        .arg(QCoreApplication::applicationPid());
}

inline bool PgAdmin(const QString &sql, QString *error)
{
    auto admin = exam::TDbConnection::Open(PgSettings(QStringLiteral("postgres")), error);
    if (!admin)
        return false;
    QSqlQuery q(admin->Database());
    q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    if (!q.exec(sql)) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

// A fresh, empty database with the six tables and the initial user on the backend.
class TFreshDb
{
public:
    explicit TFreshDb(const QString &backend)
    {
        m_error = Missing(backend);
        if (!m_error.isEmpty()) {
            m_skipped = true;
            return;
        }
        if (backend == QLatin1String("sqlite")) {
            exam::TDbSettings s;
            s.database = m_dir.filePath(QStringLiteral("Exam.db"));
            m_settings = s;
        } else if (backend == QLatin1String("odbc-sqlite")) {
            // The data source with a file of this fixture in place of its own.
            m_settings.driver = QStringLiteral("QODBC");
            m_settings.database = qEnvironmentVariable("EXAM_TEST_ODBC_SQLITE") +
                                  QStringLiteral(";Database=") + m_dir.filePath(QStringLiteral("Exam.db"));
        } else {
            static bool created = false;
            if (!created) {
                PgAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + PgDatabaseName(), &m_error);
                if (!PgAdmin(QStringLiteral("CREATE DATABASE ") + PgDatabaseName() +
                                 QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"),
                             &m_error))
                    return;
                created = true;
            }
            m_settings = PgSettings(PgDatabaseName());
            if (backend == QLatin1String("odbc-postgres")) {
                // The data source with this process's database in place of its own.
                m_settings.driver = QStringLiteral("QODBC");
                m_settings.database = qEnvironmentVariable("EXAM_TEST_ODBC_PG") +
                                      QStringLiteral(";Database=") + PgDatabaseName();
                m_settings.host.clear();
                m_settings.port = -1;
            }
        }
        m_conn = exam::TDbConnection::Open(m_settings, &m_error);
        if (!m_conn || backend == QLatin1String("sqlite"))
            return;
        if (backend == QLatin1String("odbc-sqlite")) {
            if (const exam::TResult<void> made = m_conn->CreateTables(); !made) {
                m_error = made.Text();
                m_conn.reset();
            }
            return;
        }
        QSqlQuery q(m_conn->Database());
        q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
        for (const char *t : {"Classes", "Students", "AllowID", "User", "ClassesBackup", "StudentsBackup"}) {
            if (!q.exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(QLatin1String(t)))) {
                m_error = q.lastError().text();
                m_conn.reset();
                return;
            }
        }
        if (const exam::TResult<void> made = m_conn->CreateTables(); !made) {
            m_error = made.Text();
            m_conn.reset();
        }
    }
    bool ok() const { return m_conn != nullptr; }
    bool skipped() const { return m_skipped; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return m_conn->Database(); }
    const exam::TDbSettings &settings() const { return m_settings; }
    exam::TDbConnection &connection() { return *m_conn; }

private:
    QTemporaryDir m_dir;
    exam::TDbSettings m_settings;
    QString m_error;
    bool m_skipped = false;
    std::unique_ptr<exam::TDbConnection> m_conn;
};

// A student of the class `classId` as the tests store them.
inline exam::TStudentRow StudentRow(int classId, int seat, const QString &name,
                                    const QString &allowId = QString(), int state = 0)
{
    exam::TStudentRow r;
    r.classId = classId;
    r.seat = seat;
    r.name = name;
    r.allowId = allowId;
    r.state = state;
    return r;
}

// Called from cleanupTestCase: removes this process's server database.
inline void DropPgDatabase()
{
    if (!HavePostgres() || !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return;
    QString error;
    PgAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + PgDatabaseName(), &error);
}

} // namespace testdb

#define FRESH_DB(var, backend)                                                                               \
    testdb::TFreshDb var(backend);                                                                           \
    if (var.skipped())                                                                                       \
        QSKIP(qPrintable(var.error()));                                                                      \
    QVERIFY2(var.ok(), qPrintable(var.error()))
