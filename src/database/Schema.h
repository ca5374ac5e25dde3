#pragma once
// The six tables of the exam database with their exact names, column names, types and
// sizes, the indexes the statements use, and the initial logon user.
#include "Result.h"

#include <QSqlDatabase>
#include <QString>

namespace exam
{

// True when all six tables exist.
bool HasTables(const QSqlDatabase &db);

// Creates what is missing: tables, indexes, the AllowID row and, when the table User is
// empty, the initial user (with a hashed password). One transaction: a failure (the
// database's text, or the refusal of an unknown DBMS or of a table spelt otherwise) leaves
// nothing made.
TResult<void> CreateSchema(QSqlDatabase db);

// The table name User quoted for the connection's SQL dialect (a reserved word).
QString UserTable(const QSqlDatabase &db);

// Name and password of the initial user of a new database.
QString InitialUserName();
QString InitialUserPassword();

} // namespace exam
