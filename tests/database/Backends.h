#pragma once
// The database tests run every case on the embedded SQLite file and, when scripts/test
// started a throw-away PostgreSQL server (EXAM_TEST_PGHOST and friends), on it as well.
#include "Connection.h"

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
        if (backend == QLatin1String("sqlite")) {
            exam::TDbSettings s;
            s.database = m_dir.filePath(QStringLiteral("Exam.db"));
            m_settings = s;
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
        }
        m_conn = exam::TDbConnection::Open(m_settings, &m_error);
        if (!m_conn || backend == QLatin1String("sqlite"))
            return;
        QSqlQuery q(m_conn->Database());
        q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
        for (const char *t :
             {"Classes", "Students", "AllowID", "\"User\"", "ClassesBackup", "StudentsBackup"}) {
            if (!q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(t))) {
                m_error = q.lastError().text();
                m_conn.reset();
                return;
            }
        }
        if (!m_conn->CreateTables(&m_error))
            m_conn.reset();
    }
    bool ok() const { return m_conn != nullptr; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return m_conn->Database(); }
    const exam::TDbSettings &settings() const { return m_settings; }
    exam::TDbConnection &connection() { return *m_conn; }

private:
    QTemporaryDir m_dir;
    exam::TDbSettings m_settings;
    QString m_error;
    std::unique_ptr<exam::TDbConnection> m_conn;
};

// Called from cleanupTestCase: removes this process's server database.
inline void DropPgDatabase()
{
    if (!HavePostgres())
        return;
    QString error;
    PgAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + PgDatabaseName(), &error);
}

} // namespace testdb

#define FRESH_DB(var, backend)                                                                               \
    testdb::TFreshDb var(backend);                                                                           \
    QVERIFY2(var.ok(), qPrintable(var.error()))
