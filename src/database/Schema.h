#pragma once
// The six tables of the exam database with their exact names, column names, types and
// sizes, the indexes the statements use, and the initial logon user.
#include <QSqlDatabase>
#include <QString>

namespace exam
{

// True when all six tables exist.
bool HasTables(const QSqlDatabase &db);

// Creates what is missing: tables, indexes, the AllowID row and, when the table User is
// empty, the initial user (with a hashed password). One transaction.
bool CreateSchema(QSqlDatabase db, QString *error = nullptr);

// The table name User quoted for the connection's SQL dialect (a reserved word).
QString UserTable(const QSqlDatabase &db);

// Name and password of the initial user of a new database.
QString InitialUserName();
QString InitialUserPassword();

} // namespace exam
