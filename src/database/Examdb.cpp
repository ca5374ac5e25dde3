/*
 * Runs every statement of the exam database through one connection. All table and column names are
 * written in brackets and passed through the dialect. Statements go through run(), which prepares
 * each distinct text once, caches it in FPrepared, binds the values by position and hands the open
 * query back; the reader must finish() it. Multi-step writes are wrapped in begin()/commit(), and
 * any failing step calls rollback(). fail() is the single place that records LastError(). On the
 * embedded SQLite file, bulk student inserts skip Qt and use the library's own handle inside the
 * same transaction.
 */
#include "Examdb.h"

#include "Dbdebug.h"
#include "Dialect.h"
#include "Schema.h"
#include "Transaction.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

namespace exam
{

namespace
{

// A text value as bound: never NULL (an empty name is an empty text, as the tables hold).
QVariant Text(const QString &s)
{
    // A null QString would be bound as SQL NULL, and a condition such as [学校] = NULL never
    // matches, so null and empty names are both bound as ''.
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

// This column order is shared by ReadStudent (indices 0..9), StudentValues, every ten-placeholder
// INSERT and the SQLite binds 1..10; changing one means changing all of them.
const QString &StudentColumns()
{
    static const QString c = QStringLiteral(
        "[班号], [座号], [姓名], [准考证号], [状态], [总成绩], [选择题], [填空题], [文字录入], [上机操作]");
    return c;
}

// `first` shifts the ten columns when they follow other columns in the row. StudentsWithClasses
// passes 3 because its first three columns are the class names.
TStudentRow ReadStudent(const QSqlQuery &q, int first = 0)
{
    TStudentRow r;
    r.classId = q.value(first + 0).toInt();
    r.seat = q.value(first + 1).toInt();
    r.name = q.value(first + 2).toString();
    r.allowId = q.value(first + 3).toString();
    r.state = q.value(first + 4).toInt();
    r.total = q.value(first + 5).toInt();
    r.choice = q.value(first + 6).toInt();
    r.fillIn = q.value(first + 7).toInt();
    r.typing = q.value(first + 8).toInt();
    r.operation = q.value(first + 9).toInt();
    return r;
}

// Values are in StudentColumns() order, with both texts passed through Text() so neither is ever
// NULL.
QVariantList StudentValues(const TStudentRow &r)
{
    return {r.classId, r.seat,   Text(r.name), Text(r.allowId), r.state,
            r.total,   r.choice, r.fillIn,     r.typing,        r.operation};
}

// " AND column = ?" for every non-empty filter text.
QString FilterSql(const TClassFilter &f, QVariantList &args, const QString &prefix)
{
    // Example: school "一中", empty grade and class give " AND [学校] = ?" and args ["一中"]. The
    // caller's "WHERE 1 = 1" lets this list always begin with AND.
    QString sql;
    auto add = [&](const QString &value, const QString &column) {
        if (value.isEmpty())
            return;
        // `prefix` is "c." when the Classes table is aliased in a join, and empty otherwise.
        sql += QStringLiteral(" AND ") + prefix + column + QStringLiteral(" = ?");
        args << value;
    };
    add(f.school, QStringLiteral("[学校]"));
    add(f.grade, QStringLiteral("[年段]"));
    add(f.className, QStringLiteral("[班级]"));
    return sql;
}

} // namespace

// The dialect is fixed here for the object's lifetime, so an unknown DBMS is refused on every
// call.
TExamDb::TExamDb(QSqlDatabase db) : FDb(db), FDialect(TDialect::Of(db)) {}

bool TExamDb::fail(const QString &text)
{
    // The driver's text only: bound values (names, password hashes) never reach the log.
    qCWarning(lcDb).noquote() << "database error:" << text;
    // Returns false so callers can write `return fail(...)`; the text stays until the next
    // failure.
    FError = text;
    return false;
}

QSqlQuery *TExamDb::run(const QString &sql, const QVariantList &args)
{
    // The cache key is the bracketed text before quoting. Each distinct statement text therefore
    // gets one QSqlQuery, and FilterSql variants each get their own entry.
    auto it = FPrepared.find(sql);
    if (it == FPrepared.end()) {
        // Nothing is ever cached for an unknown dialect, so this refusal is reached on every call.
        if (!FDialect.IsKnown()) {
            fail(FDialect.Refusal());
            return nullptr;
        }
        auto q = std::make_unique<QSqlQuery>(FDb);
        // Forward-only stops Qt from keeping the rows already read; every reader here makes a
        // single pass with next().
        q->setForwardOnly(true);
        if (!q->prepare(FDialect.Sql(sql))) {
            fail(q->lastError().text());
            return nullptr;
        }
        // The cache owns the query, so the returned pointer lives as long as this object.
        it = FPrepared.emplace(sql, std::move(q)).first;
    }
    QSqlQuery &q = *it->second;
    // The cached query may still hold a result from its last use. finish() releases it before the
    // new values are bound. A caller still reading an earlier result of the same statement would
    // lose it here.
    q.finish();
    for (int i = 0; i < args.size(); ++i)
        q.bindValue(i, args.at(i));
    // On failure the query is finished so it keeps no half-open state, and nullptr tells the
    // caller that LastError() is set.
    if (!q.exec()) {
        fail(q.lastError().text());
        q.finish();
        return nullptr;
    }
    return &q;
}

bool TExamDb::exec(const QString &sql, const QVariantList &args)
{
    // For statements whose result is not read. finish() releases the cursor and any locks it holds
    // straight away.
    QSqlQuery *q = run(sql, args);
    if (!q)
        return false;
    q->finish();
    return true;
}

bool TExamDb::begin()
{
    // The error of BeginWrite becomes LastError() like any statement error.
    if (const QSqlError e = BeginWrite(FDb); e.isValid())
        return fail(e.text());
    return true;
}

bool TExamDb::commit()
{
    // A failed commit is rolled back so the connection is not left inside an open transaction.
    if (!FDb.commit()) {
        fail(FDb.lastError().text());
        FDb.rollback();
        return false;
    }
    return true;
}

void TExamDb::rollback()
{
    // Every cached statement is finished before the rollback so none keeps an open result across
    // it. LastError() is left as the failing step set it.
    for (auto &entry : FPrepared)
        entry.second->finish();
    FDb.rollback();
}

namespace
{
DbResult<QStringList> Texts(QSqlQuery *q)
{
    // A null query means run() failed; returning nothing passes the failure on instead of
    // returning an empty list.
    if (!q)
        return std::nullopt;
    QStringList out;
    while (q->next())
        out << q->value(0).toString();
    q->finish();
    return out;
}
} // namespace

// --- Classes ---------------------------------------------------------------------------

DbResult<QStringList> TExamDb::Schools()
{
    // DISTINCT with no ORDER BY, so the order of the names is whatever the DBMS returns.
    return Texts(run(QStringLiteral("SELECT DISTINCT [学校] FROM [Classes]")));
}

DbResult<QStringList> TExamDb::Grades(const QString &school)
{
    return Texts(
        run(QStringLiteral("SELECT DISTINCT [年段] FROM [Classes] WHERE [学校] = ?"), {Text(school)}));
}

DbResult<QStringList> TExamDb::AllGrades()
{
    return Texts(run(QStringLiteral("SELECT DISTINCT [年段] FROM [Classes]")));
}

DbResult<QStringList> TExamDb::ClassNames(const QString &school, const QString &grade)
{
    return Texts(
        run(QStringLiteral("SELECT [班级] FROM [Classes] WHERE [学校] = ? AND [年段] = ? ORDER BY [班号]"),
            {Text(school), Text(grade)}));
}

DbResult<QStringList> TExamDb::ClassNames(const TClassFilter &filter)
{
    QVariantList args;
    const QString where = FilterSql(filter, args, QString());
    // With an empty filter the statement is plain "WHERE 1 = 1", and every class name is listed
    // once.
    return Texts(run(QStringLiteral("SELECT DISTINCT [班级] FROM [Classes] WHERE 1 = 1") + where, args));
}

namespace
{
// Expects the columns school, grade, class name and number, in that order.
DbResult<QList<TClassRow>> ClassRows(QSqlQuery *q)
{
    if (!q)
        return std::nullopt;
    QList<TClassRow> out;
    while (q->next())
        out.append(
            {q->value(0).toString(), q->value(1).toString(), q->value(2).toString(), q->value(3).toInt()});
    q->finish();
    return out;
}
} // namespace

DbResult<QList<TClassRow>> TExamDb::ClassesOf(const QString &school, const QString &grade)
{
    return ClassRows(run(QStringLiteral("SELECT [学校], [年段], [班级], [班号] FROM [Classes] WHERE [学校] = "
                                        "? AND [年段] = ? ORDER BY [班号]"),
                         {Text(school), Text(grade)}));
}

DbResult<QList<TClassRow>> TExamDb::AllClasses()
{
    return ClassRows(
        run(QStringLiteral("SELECT [学校], [年段], [班级], [班号] FROM [Classes] ORDER BY [班号]")));
}

DbResult<int> TExamDb::FindClass(const QString &school, const QString &grade, const QString &className)
{
    // The lowest number, so the oldest of several classes with the same names is the one found.
    return classNumber(false, school, grade, className);
}

DbResult<int> TExamDb::classNumber(bool newest, const QString &school, const QString &grade,
                                   const QString &className)
{
    // Two fixed statements, so each is prepared once.
    QSqlQuery *q =
        run(newest ? QStringLiteral(
                         "SELECT MAX([班号]) FROM [Classes] WHERE [学校] = ? AND [年段] = ? AND [班级] = ?")
                   : QStringLiteral(
                         "SELECT MIN([班号]) FROM [Classes] WHERE [学校] = ? AND [年段] = ? AND [班级] = ?"),
            {Text(school), Text(grade), Text(className)});
    if (!q)
        return std::nullopt;
    // MIN/MAX over no matching rows yields one NULL row, and toInt() reads NULL as 0. So 0 means
    // "no such class" whether or not a row came back.
    const int id = q->next() ? q->value(0).toInt() : 0;
    q->finish();
    return id;
}

DbResult<std::optional<TClassRow>> TExamDb::ClassById(int classId)
{
    // The outer optional carries a database error, and the inner one carries "no class with this
    // number".
    auto rows = ClassRows(run(
        QStringLiteral("SELECT [学校], [年段], [班级], [班号] FROM [Classes] WHERE [班号] = ?"), {classId}));
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty())
        return std::optional<TClassRow>();
    return std::optional<TClassRow>(rows->first());
}

DbResult<int> TExamDb::AddClass(const QString &school, const QString &grade, const QString &className)
{
    if (!exec(QStringLiteral("INSERT INTO [Classes] ([学校], [年段], [班级]) VALUES (?, ?, ?)"),
              {Text(school), Text(grade), Text(className)}))
        return std::nullopt;
    // The highest number with these names is the row just inserted, as long as the auto-increment
    // key grows with each insert.
    const DbResult<int> newest = classNumber(true, school, grade, className);
    if (!newest)
        return std::nullopt;
    const int id = *newest;
    // 0 here means the insert succeeded but the read-back found no row of that triple.
    if (id == 0) {
        fail(QStringLiteral("the new class has no number"));
        return std::nullopt;
    }
    return id;
}

DbResult<int> TExamDb::FindOrAddClass(const QString &school, const QString &grade, const QString &className)
{
    const auto id = FindClass(school, grade, className);
    // Both an error (nothing) and a found class (non-zero) are returned as they are; only 0 leads
    // to an insert.
    if (!id || *id != 0)
        return id;
    return AddClass(school, grade, className);
}

bool TExamDb::DeleteClass(int classId)
{
    return exec(QStringLiteral("DELETE FROM [Classes] WHERE [班号] = ?"), {classId});
}

bool TExamDb::DeleteAllClasses()
{
    return exec(QStringLiteral("DELETE FROM [Classes]"));
}

// --- Students --------------------------------------------------------------------------

DbResult<QList<TStudentRow>> TExamDb::studentRows(const QString &sql, const QVariantList &args)
{
    QSqlQuery *q = run(sql, args);
    if (!q)
        return std::nullopt;
    QList<TStudentRow> out;
    while (q->next())
        out.append(ReadStudent(*q));
    q->finish();
    return out;
}

DbResult<QList<TStudentRow>> TExamDb::AllStudents()
{
    return studentRows(QStringLiteral("SELECT ") + StudentColumns() +
                           QStringLiteral(" FROM [Students] ORDER BY [班号], [座号]"),
                       {});
}

DbResult<QList<TStudentRow>> TExamDb::StudentsOfClass(int classId)
{
    return studentRows(QStringLiteral("SELECT ") + StudentColumns() +
                           QStringLiteral(" FROM [Students] WHERE [班号] = ? ORDER BY [座号]"),
                       {classId});
}

DbResult<std::optional<TStudentRow>> TExamDb::Student(int classId, int seat)
{
    const auto rows = studentRows(QStringLiteral("SELECT ") + StudentColumns() +
                                      QStringLiteral(" FROM [Students] WHERE [班号] = ? AND [座号] = ?"),
                                  {classId, seat});
    // The outer empty optional is an error; an empty list becomes "no student at this seat".
    if (!rows)
        return std::nullopt;
    return rows->isEmpty() ? std::optional<TStudentRow>() : std::optional<TStudentRow>(rows->first());
}

DbResult<std::optional<TStudentRow>> TExamDb::StudentByAllowID(const QString &ticket)
{
    const auto rows = studentRows(QStringLiteral("SELECT ") + StudentColumns() +
                                      QStringLiteral(" FROM [Students] WHERE [准考证号] = ?"),
                                  {Text(ticket)});
    if (!rows)
        return std::nullopt;
    // If several rows share the ticket, the first one the DBMS returns is taken.
    return rows->isEmpty() ? std::optional<TStudentRow>() : std::optional<TStudentRow>(rows->first());
}

DbResult<std::optional<TStudentIdentity>> TExamDb::LookupByAllowID(const QString &ticket)
{
    const auto student = StudentByAllowID(ticket);
    if (!student)
        return std::nullopt;
    if (!*student)
        return std::optional<TStudentIdentity>();
    // The inner optionals separate the two "not found" cases, a missing student and a missing
    // class, from a database error.
    const auto cls = ClassById((*student)->classId);
    if (!cls)
        return std::nullopt;
    if (!*cls)
        return std::optional<TStudentIdentity>();
    return std::optional<TStudentIdentity>(
        TStudentIdentity{(*cls)->school, (*cls)->grade, (*cls)->name, **student});
}

DbResult<std::optional<TStudentRow>> TExamDb::LookupStudent(const TSeatKey &key)
{
    const auto id = FindClass(key.school, key.grade, key.className);
    if (!id)
        return std::nullopt;
    // Class 0 does not exist, so the student is reported as not found without a second query.
    if (*id == 0)
        return std::optional<TStudentRow>();
    return Student(*id, key.seat);
}

DbResult<QList<TStudentIdentity>> TExamDb::StudentsWithClasses(const TClassFilter &filter)
{
    QVariantList args;
    // The "c." prefix makes the filter columns point at the Classes side of the join.
    const QString where = FilterSql(filter, args, QStringLiteral("c."));
    QSqlQuery *q =
        run(QStringLiteral(
                "SELECT c.[学校], c.[年段], c.[班级], s.[班号], s.[座号], s.[姓名], s.[准考证号], s.[状态], "
                "s.[总成绩], s.[选择题], s.[填空题], s.[文字录入], s.[上机操作] "
                "FROM [Students] s, [Classes] c WHERE s.[班号] = c.[班号]") +
                where + QStringLiteral(" ORDER BY c.[班号], s.[座号]"),
            args);
    // The inner join drops students whose class number has no row in Classes, unlike AllStudents.
    if (!q)
        return std::nullopt;
    QList<TStudentIdentity> out;
    while (q->next())
        out.append(
            {q->value(0).toString(), q->value(1).toString(), q->value(2).toString(), ReadStudent(*q, 3)});
    q->finish();
    return out;
}

bool TExamDb::AddStudent(const TStudentRow &row)
{
    return exec(QStringLiteral("INSERT INTO [Students] (") + StudentColumns() +
                    QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                StudentValues(row));
}

namespace
{

// The embedded file's own handle (Qt's SQLite driver and this module use the same
// library), or null for other drivers.
sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    // Only Qt's SQLite driver hands out a sqlite3 handle, so every other driver takes the Qt path.
    if (db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The type name is checked before the cast so the variant's data is only read as sqlite3* when
    // it holds one.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// Bulk insert on the embedded file straight through its handle: Qt's binding costs
// several times what SQLite itself needs per row, and imports add thousands of rows.
bool InsertStudentsSqlite(sqlite3 *h, const QString &sql, const QList<TStudentRow> &rows, QString *error)
{
    // The statement is prepared from the UTF-8 bytes with their exact length, so names are passed
    // without a terminating zero.
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(h));
        return false;
    }
    bool ok = true;
    for (const TStudentRow &r : rows) {
        const QByteArray name = r.name.toUtf8();
        const QByteArray ticket = r.allowId.toUtf8();
        sqlite3_bind_int(st, 1, r.classId);
        sqlite3_bind_int(st, 2, r.seat);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because `name` and `ticket` are freed at
        // the end of each loop pass.
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, ticket.constData(), int(ticket.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 5, r.state);
        sqlite3_bind_int(st, 6, r.total);
        sqlite3_bind_int(st, 7, r.choice);
        sqlite3_bind_int(st, 8, r.fillIn);
        sqlite3_bind_int(st, 9, r.typing);
        sqlite3_bind_int(st, 10, r.operation);
        if (sqlite3_step(st) != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(h));
            ok = false;
            break;
        }
        // reset() lets the same prepared statement run again for the next row. Bindings not
        // rebound are simply overwritten, since all ten are set on every pass.
        sqlite3_reset(st);
    }
    // The statement is finalized on both success and failure, so no prepared statement outlives
    // this call.
    sqlite3_finalize(st);
    return ok;
}

} // namespace

bool TExamDb::AddStudents(const QList<TStudentRow> &rows)
{
    // Quoted here, not through run(), because both paths below prepare the text themselves and
    // cache nothing.
    const QString sql = FDialect.Sql(QStringLiteral("INSERT INTO [Students] (") + StudentColumns() +
                                      QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    if (!FDialect.IsKnown())
        return fail(FDialect.Refusal());
    if (!begin())
        return false;
    // The raw handle belongs to the same connection, so these rows fall inside the transaction
    // begun above and rollback()/commit() cover them.
    if (sqlite3 *h = SqliteHandle(FDb)) {
        QString error;
        if (!InsertStudentsSqlite(h, sql, rows, &error)) {
            fail(error);
            rollback();
            return false;
        }
        // An empty list still begins and commits, and adds nothing.
        return commit();
    }
    // One prepared statement for the whole batch.
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        fail(q.lastError().text());
        rollback();
        return false;
    }
    for (const TStudentRow &r : rows) {
        const QVariantList values = StudentValues(r);
        // Each row rebinds all ten values by position on the one prepared query.
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec()) {
            fail(q.lastError().text());
            q.finish();
            rollback();
            return false;
        }
    }
    q.finish();
    return commit();
}

bool TExamDb::SaveStudentState(const TSeatKey &key, int state, const QString &ticket, const QString &name)
{
    const int seat = key.seat;
    if (!begin())
        return false;
    // One rollback path for every failing step after begin().
    auto abort = [this] {
        rollback();
        return false;
    };
    // Called inside the transaction, so a class created here is undone if the student write fails.
    const auto id = FindOrAddClass(key.school, key.grade, key.className);
    if (!id)
        return abort();
    const auto student = Student(*id, seat);
    if (!student)
        return abort();
    bool ok;
    // The ticket is only written when the student is new; the two updates leave the stored ticket
    // as it is.
    if (!*student) {
        TStudentRow r;
        r.classId = *id;
        r.seat = seat;
        r.name = name;
        r.state = state;
        r.allowId = ticket;
        ok = exec(
            QStringLiteral(
                "INSERT INTO [Students] ([班号], [座号], [姓名], [状态], [准考证号]) VALUES (?, ?, ?, ?, ?)"),
            {r.classId, r.seat, Text(r.name), r.state, Text(r.allowId)});
    } else if (name.isEmpty()) {
        // An empty name keeps the stored name and changes the state only.
        ok = exec(QStringLiteral("UPDATE [Students] SET [状态] = ? WHERE [班号] = ? AND [座号] = ?"),
                  {state, *id, seat});
    } else {
        ok = exec(
            QStringLiteral("UPDATE [Students] SET [姓名] = ?, [状态] = ? WHERE [班号] = ? AND [座号] = ?"),
            {Text(name), state, *id, seat});
    }
    if (!ok)
        return abort();
    return commit();
}

bool TExamDb::SetStudentState(int classId, int seat, int state)
{
    return exec(QStringLiteral("UPDATE [Students] SET [状态] = ? WHERE [班号] = ? AND [座号] = ?"),
                {state, classId, seat});
}

bool TExamDb::SetScores(const TStudentRow &r)
{
    return exec(
        QStringLiteral(
            "UPDATE [Students] SET [状态] = ?, [总成绩] = ?, [选择题] = ?, [填空题] = ?, [文字录入] = ?, "
            "[上机操作] = ? WHERE [班号] = ? AND [座号] = ?"),
        {r.state, r.total, r.choice, r.fillIn, r.typing, r.operation, r.classId, r.seat});
}

bool TExamDb::SetAllowID(int classId, int seat, const QString &ticket)
{
    return exec(QStringLiteral("UPDATE [Students] SET [准考证号] = ? WHERE [班号] = ? AND [座号] = ?"),
                {Text(ticket), classId, seat});
}

bool TExamDb::SetNameAndAllowID(int classId, int seat, const QString &name, const QString &ticket)
{
    return exec(
        QStringLiteral("UPDATE [Students] SET [姓名] = ?, [准考证号] = ? WHERE [班号] = ? AND [座号] = ?"),
        {Text(name), Text(ticket), classId, seat});
}

bool TExamDb::SetAllowIDs(const QList<TStudentRow> &rows)
{
    if (!begin())
        return false;
    for (const TStudentRow &r : rows) {
        // Each row reuses the one cached UPDATE statement; the first failure undoes every ticket
        // already set.
        if (!SetAllowID(r.classId, r.seat, r.allowId)) {
            rollback();
            return false;
        }
    }
    return commit();
}

bool TExamDb::DeleteStudent(int classId, int seat)
{
    return exec(QStringLiteral("DELETE FROM [Students] WHERE [班号] = ? AND [座号] = ?"), {classId, seat});
}

bool TExamDb::DeleteStudentsOfClass(int classId)
{
    return exec(QStringLiteral("DELETE FROM [Students] WHERE [班号] = ?"), {classId});
}

bool TExamDb::DeleteAllStudents()
{
    return exec(QStringLiteral("DELETE FROM [Students]"));
}

// --- AllowID counter -------------------------------------------------------------------

DbResult<int> TExamDb::NextAllowIDCounter(int atLeast)
{
    // The raise is written first: the UPDATE locks the counter row on every DBMS, so two
    // consoles on one server never issue the same number (a read first would let both
    // read the same value).
    if (!begin())
        return std::nullopt;
    auto abort = [this] {
        rollback();
        return std::nullopt;
    };
    // Example: with a stored 42 and atLeast 100, the CASE gives 100 and the row becomes 101; with
    // a stored 150 it becomes 151.
    QSqlQuery *q = run(QStringLiteral("UPDATE [AllowID] SET [AllowID] = "
                                      "(CASE WHEN [AllowID] > ? THEN [AllowID] ELSE ? END) + 1"),
                       {atLeast, atLeast});
    if (!q)
        return abort();
    const int updated = q->numRowsAffected();
    q->finish();
    // No row was updated, so the table has no counter yet; the first one is stored as atLeast + 1.
    if (updated <= 0 && !exec(QStringLiteral("INSERT INTO [AllowID] ([AllowID]) VALUES (?)"), {atLeast + 1}))
        return abort();
    // MAX reads back the value written by whichever branch ran above, still inside the same
    // transaction.
    q = run(QStringLiteral("SELECT MAX([AllowID]) FROM [AllowID]"));
    if (!q)
        return abort();
    const int counter = q->next() ? q->value(0).toInt() : 0;
    q->finish();
    // If the commit fails, the counter read above is not returned.
    if (!commit())
        return std::nullopt;
    return counter;
}

// --- Score backups ---------------------------------------------------------------------

DbResult<QStringList> TExamDb::BackupTimes()
{
    return Texts(run(QStringLiteral("SELECT DISTINCT [时间] FROM [ClassesBackup]")));
}

bool TExamDb::CreateBackup(const QString &time)
{
    if (!begin())
        return false;
    // Both copies carry the same time text, which ties the two halves of one backup set together.
    // Class numbers are copied as they are, so the student rows still point at their classes
    // within the set.
    const bool ok =
        exec(QStringLiteral("INSERT INTO [ClassesBackup] ([时间], [学校], [年段], [班级], [班号]) "
                            "SELECT ?, [学校], [年段], [班级], [班号] FROM [Classes]"),
             {Text(time)}) &&
        exec(QStringLiteral("INSERT INTO [StudentsBackup] ([时间], ") + StudentColumns() +
                 QStringLiteral(") SELECT ?, ") + StudentColumns() + QStringLiteral(" FROM [Students]"),
             {Text(time)});
    if (!ok) {
        rollback();
        return false;
    }
    return commit();
}

bool TExamDb::RestoreBackup(const QString &time)
{
    if (!begin())
        return false;
    auto abort = [this] {
        rollback();
        return false;
    };
    // Classes are reinserted in the order of their old numbers but receive new auto-increment
    // numbers. The students are copied with their old class numbers, which the mapping below
    // rewrites.
    if (!exec(QStringLiteral("DELETE FROM [Classes]")) ||
        !exec(QStringLiteral("INSERT INTO [Classes] ([学校], [年段], [班级]) SELECT [学校], [年段], [班级] "
                             "FROM [ClassesBackup] "
                             "WHERE [时间] = ? ORDER BY [班号]"),
              {Text(time)}) ||
        !exec(QStringLiteral("DELETE FROM [Students]")) ||
        !exec(QStringLiteral("INSERT INTO [Students] (") + StudentColumns() + QStringLiteral(") SELECT ") +
                  StudentColumns() + QStringLiteral(" FROM [StudentsBackup] WHERE [时间] = ?"),
              {Text(time)}))
        return abort();

    // Old class number -> new one, matched by school, grade and class name (the names are
    // unique within one backup set).
    const auto classes = AllClasses();
    if (!classes)
        return abort();
    QList<QPair<int, int>> moves;
    for (const TClassRow &c : *classes) {
        QSqlQuery *q =
            run(QStringLiteral("SELECT MIN([班号]) FROM [ClassesBackup] WHERE [时间] = ? AND [学校] = ? AND "
                               "[年段] = ? AND [班级] = ?"),
                {Text(time), Text(c.school), Text(c.grade), Text(c.name)});
        if (!q)
            return abort();
        // 0 means the backup has no class with these names; such a class and a class whose number
        // did not change are both left out.
        const int old = q->next() ? q->value(0).toInt() : 0;
        q->finish();
        if (old != 0 && old != c.id)
            moves.append({old, c.id});
    }
    // Example: old 3 becomes 5 and old 5 becomes 7. Moving directly would send class 3's students
    // to 5 and then all of 5 to 7. Parking 3 at -4 and 5 at -6 first, then -4 to 5 and -6 to 7,
    // keeps the two groups apart. The -1 also keeps an old number 0 off 0.
    if (!moves.isEmpty()) {
        // Park the students that move under numbers no class has (below zero), then
        // give them their new numbers: no class ever takes over another's students.
        for (const auto &m : moves)
            if (!exec(QStringLiteral("UPDATE [Students] SET [班号] = ? WHERE [班号] = ?"),
                      {-m.first - 1, m.first}))
                return abort();
        for (const auto &m : moves)
            if (!exec(QStringLiteral("UPDATE [Students] SET [班号] = ? WHERE [班号] = ?"),
                      {m.second, -m.first - 1}))
                return abort();
    }
    return commit();
}

bool TExamDb::DeleteBackup(const QString &time)
{
    if (!begin())
        return false;
    if (!exec(QStringLiteral("DELETE FROM [ClassesBackup] WHERE [时间] = ?"), {Text(time)}) ||
        !exec(QStringLiteral("DELETE FROM [StudentsBackup] WHERE [时间] = ?"), {Text(time)})) {
        rollback();
        return false;
    }
    return commit();
}

// --- Users -----------------------------------------------------------------------------

DbResult<QList<TUserRow>> TExamDb::Users()
{
    // The table's order: the order the rows were added.
    QSqlQuery *q = run(QStringLiteral("SELECT [Name], [Password] FROM [User]") + FDialect.InsertionOrder());
    if (!q)
        return std::nullopt;
    QList<TUserRow> out;
    while (q->next())
        out.append({q->value(0).toString(), q->value(1).toString()});
    q->finish();
    return out;
}

DbResult<std::optional<QString>> TExamDb::UserPassword(const QString &name)
{
    QSqlQuery *q = run(QStringLiteral("SELECT [Password] FROM [User] WHERE [Name] = ?"), {Text(name)});
    if (!q)
        return std::nullopt;
    // Stays empty when no user has the name; if several do, the first row's value is taken.
    std::optional<QString> out;
    if (q->next())
        out = q->value(0).toString();
    q->finish();
    return out;
}

bool TExamDb::AddUser(const QString &name, const QString &password)
{
    return exec(QStringLiteral("INSERT INTO [User] ([Name], [Password]) VALUES (?, ?)"),
                {Text(name), Text(password)});
}

bool TExamDb::SetUserPassword(const QString &name, const QString &password)
{
    return exec(QStringLiteral("UPDATE [User] SET [Password] = ? WHERE [Name] = ?"),
                {Text(password), Text(name)});
}

DbResult<bool> TExamDb::DeleteUserUnlessLast(const QString &name)
{
    // The count and the delete in one statement: the last row is never deleted.
    QSqlQuery *q = run(QStringLiteral("DELETE FROM [User] WHERE [Name] = ? AND ") +
                           FDialect.CountInDelete(QStringLiteral("User")) + QStringLiteral(" > 1"),
                       {Text(name)});
    if (!q)
        return std::nullopt;
    // Zero rows means the name was not found or the user was the last one; the two cases are not
    // told apart.
    const bool deleted = q->numRowsAffected() > 0;
    q->finish();
    return deleted;
}

} // namespace exam
