#pragma once
// Write transactions on the exam database. Several programs write it at once (the
// console storing hand-ins, markbench marking a class, ticketgen generating tickets), so a
// transaction that will write takes the write lock before it reads: on SQLite one that
// read first and wrote later would fail at once, without the busy time-out, when another
// program wrote meanwhile.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace exam
{

class TDialect;

// The statement that opens a transaction which will write, taking the write lock at
// once ("BEGIN IMMEDIATE" on SQLite, waiting up to the busy time-out for another
// program's transaction); empty where the driver's own beginning is used.
QString BeginWriteStatement(const TDialect &dialect);

// Opens a transaction that will write. On Qt's SQLite driver the statement above is sent
// (the driver keeps no transaction state; its commit and rollback are plain statements);
// other drivers, ODBC among them, keep their own state and begin as they do. The error,
// or an invalid one on success.
QSqlError BeginWrite(QSqlDatabase db);

} // namespace exam
