/*
 * Decides which SQL family a Qt connection speaks and writes the pieces of SQL that differ between
 * those families. Of takes the driver's DBMS type and, for ODBC, the name the data source reports,
 * then For maps the type and name to a TDbms, or to Unknown. The other methods depend only on that
 * TDbms. Statements name tables and columns in [brackets], and Sql rewrites those with Quote; the
 * rest supply key and text types, table options and flags for what the DBMS accepts.
 */
#include "Dialect.h"

#include <QVariant>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace exam
{

namespace
{

// The name the DBMS behind an ODBC connection gives itself (SQL_DBMS_NAME), or empty.
QString OdbcDbmsName(const QSqlDatabase &db)
{
    // Only under QODBC is the driver's native handle an ODBC connection handle.
    if (db.driverName() != QLatin1String("QODBC") || !db.driver())
        return QString();
    const QVariant v = db.driver()->handle();
    // The handle comes as a QVariant, and its size is compared with SQLHANDLE before its bytes are
    // read as one.
    if (!v.isValid() || v.metaType().sizeOf() != int(sizeof(SQLHANDLE)))
        return QString();
    SQLHANDLE dbc = *static_cast<const SQLHANDLE *>(v.constData());
    if (!dbc)
        return QString();
    // The buffer goes to the wide-character ODBC call and is then read as UTF-16, which needs the
    // two types to be the same size.
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
    SQLWCHAR name[256] = {};
    SQLSMALLINT bytes = 0;
    // The length passed leaves the last element of the zero-filled buffer untouched, so the name
    // is always terminated, even when it is cut short.
    const SQLRETURN r =
        SQLGetInfoW(dbc, SQL_DBMS_NAME, name, SQLSMALLINT(sizeof name - sizeof name[0]), &bytes);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO)
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(name)).trimmed();
}

} // namespace

TDialect TDialect::Of(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    const QSqlDriver::DbmsType type = driver ? driver->dbmsType() : QSqlDriver::UnknownDbms;
    QString name = OdbcDbmsName(db);
    // With no ODBC name and a type Qt does not know, the driver's name is still passed on to For's
    // name checks.
    if (name.isEmpty() && type == QSqlDriver::UnknownDbms)
        name = db.driverName();
    return For(type, name);
}

TDialect TDialect::For(QSqlDriver::DbmsType type, const QString &dbmsName)
{
    // A name the DBMS reported is kept; without one, the family name is used for display.
    auto named = [&](const char *family) {
        return dbmsName.isEmpty() ? QString::fromLatin1(family) : dbmsName;
    };
    switch (type) {
    case QSqlDriver::SQLite:
        return {TDbms::SQLite, named("SQLite")};
    case QSqlDriver::PostgreSQL:
        return {TDbms::PostgreSQL, named("PostgreSQL")};
    case QSqlDriver::MySqlServer:
        return {TDbms::MySQL, named("MySQL")};
    case QSqlDriver::MSSqlServer:
        return {TDbms::SQLServer, named("Microsoft SQL Server")};
    default:
        break;
    }
    // What Qt does not recognise (its ODBC driver knows neither SQLite nor MariaDB).
    const QString n = dbmsName.toLower();
    // Names are matched only for UnknownDbms. A type Qt recognises but that is not listed above,
    // such as Oracle, stays Unknown whatever its name.
    if (type == QSqlDriver::UnknownDbms) {
        // An ODBC source that reports "SQLite" lowers to "sqlite" and becomes TDbms::SQLite, with
        // the name kept as reported.
        if (n.startsWith(QLatin1String("sqlite")))
            return {TDbms::SQLite, dbmsName};
        if (n.contains(QLatin1String("postgresql")))
            return {TDbms::PostgreSQL, dbmsName};
        if (n.contains(QLatin1String("mariadb")) || n.contains(QLatin1String("mysql")))
            return {TDbms::MySQL, dbmsName};
        if (n.contains(QLatin1String("microsoft sql server")))
            return {TDbms::SQLServer, dbmsName};
    }
    // An empty name shows as "?" in the refusal text.
    return {TDbms::Unknown, dbmsName.isEmpty() ? QStringLiteral("?") : dbmsName};
}

QString TDialect::Refusal() const
{
    if (IsKnown())
        return QString();
    return QStringLiteral("the database system \"%1\" is not supported (supported: PostgreSQL, SQLite, "
                          "MySQL/MariaDB, Microsoft SQL Server)")
        .arg(FName);
}

QString TDialect::Quote(const QString &name) const
{
    // A closing quote inside the name is doubled: for MySQL, a`b becomes `a``b`; for SQL Server
    // only ] is doubled.
    switch (FDbms) {
    case TDbms::MySQL:
        return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) +
               QLatin1Char('`');
    case TDbms::SQLServer:
        return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QLatin1String("]]")) +
               QLatin1Char(']');
    // SQLite, PostgreSQL and Unknown use standard double quotes.
    default:
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    }
}

QString TDialect::Sql(const QString &statement) const
{
    QString out;
    out.reserve(statement.size() + 16);
    // Each single quote toggles the literal state, so brackets inside string literals are copied
    // unchanged; a doubled '' inside a literal toggles twice and leaves the state as it was.
    bool literal = false;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement.at(i);
        if (c == QLatin1Char('\'')) {
            literal = !literal;
        } else if (!literal && c == QLatin1Char('[')) {
            // A [ with no ] after it is copied as it is. For example, SELECT [Name] FROM [Users]
            // becomes SELECT "Name" FROM "Users" for PostgreSQL and SELECT `Name` FROM `Users` for
            // MySQL.
            const qsizetype end = statement.indexOf(QLatin1Char(']'), i + 1);
            if (end > i) {
                out += Quote(statement.mid(i + 1, end - i - 1));
                // Jumps to the ], and the loop's ++i then moves on to the character after it.
                i = end;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString TDialect::AutoIncrementKey() const
{
    switch (FDbms) {
    case TDbms::SQLite:
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case TDbms::PostgreSQL:
        return QStringLiteral("SERIAL PRIMARY KEY");
    case TDbms::MySQL:
        return QStringLiteral("INTEGER AUTO_INCREMENT PRIMARY KEY");
    // SQL Server and any other DBMS get the IDENTITY form.
    default:
        return QStringLiteral("INTEGER IDENTITY(1,1) PRIMARY KEY");
    }
}

QString TDialect::Text(int length) const
{
    // SQL Server keeps VARCHAR in the database's code page; Unicode text needs NVARCHAR.
    return QStringLiteral("%1(%2)")
        .arg(FDbms == TDbms::SQLServer ? QStringLiteral("NVARCHAR") : QStringLiteral("VARCHAR"))
        .arg(length);
}

QString TDialect::TableOptions() const
{
    return FDbms == TDbms::MySQL ? QStringLiteral(" DEFAULT CHARACTER SET utf8mb4") : QString();
}

bool TDialect::HasTransactionalDdl() const
{
    return FDbms != TDbms::MySQL; // MySQL commits before and after every CREATE
}

bool TDialect::HasIndexIfNotExists() const
{
    return FDbms == TDbms::SQLite || FDbms == TDbms::PostgreSQL;
}

bool TDialect::HasExactNames() const
{
    return FDbms == TDbms::PostgreSQL;
}

QString TDialect::InsertionOrder() const
{
    // SQLite walks the unique index on Name for a plain SELECT of the user table.
    return FDbms == TDbms::SQLite ? QStringLiteral(" ORDER BY rowid") : QString();
}

QString TDialect::CountInDelete(const QString &table) const
{
    // MySQL will not read, in a subquery, the table that a DELETE changes, so the count is wrapped
    // in a derived table, which MySQL computes first.
    if (FDbms == TDbms::MySQL)
        return QStringLiteral("(SELECT n FROM (SELECT COUNT(*) AS n FROM [%1]) AS counted)").arg(table);
    // The [table] here is quoted later, when the statement goes through Sql.
    return QStringLiteral("(SELECT COUNT(*) FROM [%1])").arg(table);
}

} // namespace exam
