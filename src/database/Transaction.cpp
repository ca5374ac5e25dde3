/*
 * Begins write transactions: on the QSQLITE driver with a SQLite dialect, BeginWrite sends
 * BeginWriteStatement's text itself; elsewhere it uses the driver's transaction().
 */
#include "Transaction.h"

#include "Dialect.h"

#include <QSqlQuery>

namespace exam
{

QString BeginWriteStatement(const TDialect &dialect)
{
    return dialect.Dbms() == TDbms::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QString();
}

QSqlError BeginWrite(QSqlDatabase db)
{
    const QString begin = BeginWriteStatement(TDialect::Of(db));
    if (!begin.isEmpty() && db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery q(db);
        if (!q.exec(begin))
            return q.lastError();
        return QSqlError();
    }
    if (db.transaction())
        return QSqlError();
    // A failed begin with no driver error still yields a valid TransactionError, so callers
    // testing isValid() see the failure.
    return db.lastError().isValid()
               ? db.lastError()
               : QSqlError(QStringLiteral("cannot begin a transaction"), QString(), QSqlError::TransactionError);
}

} // namespace exam
