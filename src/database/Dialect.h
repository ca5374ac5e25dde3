#pragma once
// TDialect: what differs between the database systems the exam database may live in.
// The dialect is chosen from the DBMS behind the connection (QSqlDriver::dbmsType(), and
// over ODBC the name the data source gives), never from the Qt driver's name: one ODBC
// data source "Exam" may lead to PostgreSQL, SQLite, MySQL/MariaDB or SQL Server.
//
// Statements are written once with every table and column name in brackets
// ("SELECT [学校] FROM [Classes]"); Sql() puts the names into the DBMS's own identifier
// quotes, so every name reaches every DBMS with the same spelling (PostgreSQL would
// fold unquoted names to lower case, and User is a reserved word nearly everywhere).
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>

namespace exam
{

enum class TDbms { SQLite, PostgreSQL, MySQL, SQLServer, Unknown };

class TDialect
{
public:
    // The dialect of an open connection.
    static TDialect Of(const QSqlDatabase &db);
    // The dialect for what a driver reports: its DBMS type and, where the type is not
    // known to Qt, the name the DBMS gives itself ("SQLite", "MariaDB", "Oracle"...).
    static TDialect For(QSqlDriver::DbmsType type, const QString &dbmsName);

    TDbms Dbms() const { return FDbms; }
    bool IsKnown() const { return FDbms != TDbms::Unknown; }
    // The DBMS's name as it gave it (or the family's name when it gave none).
    QString DbmsName() const { return FName; }
    // Why a database of an unknown DBMS is not used; empty for a known one.
    QString Refusal() const;

    // The statement with its bracketed names in the DBMS's identifier quotes. Text inside
    // single quotes is left as it is.
    QString Sql(const QString &statement) const;
    // One name in the DBMS's identifier quotes.
    QString Quote(const QString &name) const;

    // --- Data definition ----------------------------------------------------------------
    // The column type of the auto-increment key 班号 of Classes.
    QString AutoIncrementKey() const;
    // A text column of at most `length` characters that holds Chinese text.
    QString Text(int length) const;
    // What follows the column list of CREATE TABLE (MySQL: a Unicode table).
    QString TableOptions() const;
    // True when CREATE TABLE and CREATE INDEX take part in a transaction; elsewhere a
    // failed creation drops what it made.
    bool HasTransactionalDdl() const;
    // True when CREATE INDEX knows IF NOT EXISTS.
    bool HasIndexIfNotExists() const;
    // True when the catalogue keeps names in the case they were quoted in and compares
    // them exactly (PostgreSQL); elsewhere table names compare without case.
    bool HasExactNames() const;

    // --- Statements ---------------------------------------------------------------------
    // The ORDER BY that lists a table's rows in the order they were added ("the table's
    // order"), or empty where a plain SELECT gives that order.
    QString InsertionOrder() const;
    // A subquery counting the rows of a table, usable inside a DELETE from that table
    // (MySQL refuses a plain one there); in bracket form, for Sql().
    QString CountInDelete(const QString &table) const;

private:
    TDialect(TDbms dbms, const QString &name) : FDbms(dbms), FName(name) {}
    TDbms FDbms;
    QString FName;
};

} // namespace exam
