#include "Schema.h"

#include "Dialect.h"
#include "Passwordhash.h"
#include "Settings.h"
#include "Transaction.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace exam
{

namespace
{

const QStringList &TableNames()
{
    static const QStringList names = {QStringLiteral("Classes"),       QStringLiteral("Students"),
                                      QStringLiteral("AllowID"),       QStringLiteral("User"),
                                      QStringLiteral("ClassesBackup"), QStringLiteral("StudentsBackup")};
    return names;
}

// The table as the catalogue lists it. PostgreSQL keeps the quoted spelling and compares
// it exactly; elsewhere table names compare without case.
bool TableExists(const QSqlDatabase &db, const TDialect &d, const QString &name)
{
    const QStringList tables = db.tables(QSql::Tables);
    const Qt::CaseSensitivity cs = d.HasExactNames() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const QString &t : tables)
        if (t.compare(name, cs) == 0)
            return true;
    return false;
}

// A table of the same name in another spelling (a PostgreSQL table made with unquoted,
// folded names), or empty.
QString OtherSpelling(const QSqlDatabase &db, const TDialect &d, const QString &name)
{
    if (!d.HasExactNames())
        return QString();
    const QStringList tables = db.tables(QSql::Tables);
    for (const QString &t : tables)
        if (t != name && t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return QString();
}

} // namespace

QString UserTable(const QSqlDatabase &db)
{
    return TDialect::Of(db).Quote(QStringLiteral("User"));
}

QString InitialUserName()
{
    return QStringLiteral("veltrix");
}
QString InitialUserPassword()
{
    // The password the initial account is created with (and that the logon window's hint
    // names while the account is untouched); a setting, so a site can choose its own
    // before its database is made.
    const auto settings = OpenSettings();
    return settings->value(QStringLiteral("InitialPassword"), QStringLiteral("mq7uplaxe")).toString();
}

bool HasTables(const QSqlDatabase &db)
{
    const TDialect d = TDialect::Of(db);
    for (const QString &t : TableNames())
        if (!TableExists(db, d, t))
            return false;
    return true;
}

namespace
{

struct TColumn {
    QString name;
    QString type;
};
struct TTable {
    QString name;
    QList<TColumn> columns;
    QList<QPair<QString, QStringList>> indexes; // name, columns
};

// The tables the programs use, with their columns in the DBMS's types and their indexes.
QList<TTable> SchemaTables(const TDialect &d)
{
    const QString integer = QStringLiteral("INTEGER");
    const QString smallint = QStringLiteral("SMALLINT");
    const QList<TColumn> students = {
        {QStringLiteral("班号"), integer},      {QStringLiteral("座号"), integer},
        {QStringLiteral("姓名"), d.Text(10)},   {QStringLiteral("准考证号"), d.Text(10)},
        {QStringLiteral("状态"), smallint},     {QStringLiteral("总成绩"), smallint},
        {QStringLiteral("选择题"), smallint},   {QStringLiteral("填空题"), smallint},
        {QStringLiteral("文字录入"), smallint}, {QStringLiteral("上机操作"), smallint}};
    const TColumn time{QStringLiteral("时间"), d.Text(20)};
    return {
        {QStringLiteral("Classes"),
         {{QStringLiteral("学校"), d.Text(20)},
          {QStringLiteral("年段"), d.Text(20)},
          {QStringLiteral("班级"), d.Text(20)},
          {QStringLiteral("班号"), d.AutoIncrementKey()}},
         {{QStringLiteral("IX_Classes_Name"),
           {QStringLiteral("学校"), QStringLiteral("年段"), QStringLiteral("班级")}}}},
        {QStringLiteral("Students"),
         students,
         {{QStringLiteral("IX_Students_Seat"), {QStringLiteral("班号"), QStringLiteral("座号")}},
          {QStringLiteral("IX_Students_AllowID"), {QStringLiteral("准考证号")}}}},
        {QStringLiteral("AllowID"), {{QStringLiteral("AllowID"), integer}}, {}},
        {QStringLiteral("User"),
         {{QStringLiteral("Name"), d.Text(50) + QStringLiteral(" UNIQUE")},
          {QStringLiteral("Password"), d.Text(50)}},
         {}},
        {QStringLiteral("ClassesBackup"),
         {time,
          {QStringLiteral("学校"), d.Text(20)},
          {QStringLiteral("年段"), d.Text(20)},
          {QStringLiteral("班级"), d.Text(20)},
          {QStringLiteral("班号"), integer}},
         {{QStringLiteral("IX_ClassesBackup_Time"), {QStringLiteral("时间")}}}},
        {QStringLiteral("StudentsBackup"),
         QList<TColumn>{time} + students,
         {{QStringLiteral("IX_StudentsBackup_Time"), {QStringLiteral("时间")}}}},
    };
}

QString CreateTableSql(const TDialect &d, const TTable &t)
{
    QStringList columns;
    for (const TColumn &c : t.columns)
        columns << d.Quote(c.name) + QLatin1Char(' ') + c.type;
    return QStringLiteral("CREATE TABLE ") + d.Quote(t.name) + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) + QLatin1Char(')') + d.TableOptions();
}

QString CreateIndexSql(const TDialect &d, const TTable &t, const QString &name, const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << d.Quote(c);
    return QStringLiteral("CREATE INDEX ") +
           (d.HasIndexIfNotExists() ? QStringLiteral("IF NOT EXISTS ") : QString()) + d.Quote(name) +
           QStringLiteral(" ON ") + d.Quote(t.name) + QStringLiteral(" (") +
           quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The rows a new database starts with: the ticket counter at 0 and the initial account,
// each only where its table is empty. False with the query's error left in `q`.
bool SeedRows(const TDialect &d, QSqlQuery &q)
{
    if (!q.exec(d.Sql(QStringLiteral("SELECT COUNT(*) FROM [AllowID]"))) || !q.next())
        return false;
    const bool noCounter = q.value(0).toInt() == 0;
    q.finish();
    if (noCounter && !q.exec(d.Sql(QStringLiteral("INSERT INTO [AllowID] ([AllowID]) VALUES (0)"))))
        return false;
    if (!q.exec(d.Sql(QStringLiteral("SELECT COUNT(*) FROM [User]"))) || !q.next())
        return false;
    const bool noUser = q.value(0).toInt() == 0;
    q.finish();
    if (noUser) {
        q.prepare(d.Sql(QStringLiteral("INSERT INTO [User] ([Name], [Password]) VALUES (?, ?)")));
        q.addBindValue(InitialUserName());
        q.addBindValue(HashPassword(InitialUserPassword()));
        if (!q.exec())
            return false;
    }
    q.finish();
    return true;
}

} // namespace

TResult<void> CreateSchema(QSqlDatabase db)
{
    const TDialect d = TDialect::Of(db);
    auto refuse = [&](const QString &text) { return TFailure{FailRefused, text}; };
    if (!d.IsKnown())
        return refuse(d.Refusal());
    const QList<TTable> tables = SchemaTables(d);
    for (const TTable &t : tables) {
        const QString other = OtherSpelling(db, d, t.name);
        if (!other.isEmpty() && !TableExists(db, d, t.name))
            return refuse(QStringLiteral("the database has a table \"%1\" where the programs need \"%2\" "
                                         "(spelt exactly so); rename it")
                              .arg(other, t.name));
    }

    // All or nothing: where the DBMS takes data definition into a transaction the
    // rollback undoes everything; elsewhere the tables made so far are dropped again.
    const bool transactional = d.HasTransactionalDdl();
    QStringList made;
    QSqlQuery q(db);
    auto fail = [&](const QSqlError &e) {
        q.finish();
        db.rollback();
        if (!transactional) {
            QSqlQuery drop(db);
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                drop.exec(QStringLiteral("DROP TABLE ") + d.Quote(*it));
        }
        return TFailure{FailIo, e.text()};
    };
    if (const QSqlError e = BeginWrite(db); e.isValid())
        return fail(e);
    for (const TTable &t : tables) {
        const bool exists = TableExists(db, d, t.name);
        if (!exists) {
            if (!q.exec(CreateTableSql(d, t)))
                return fail(q.lastError());
            made << t.name;
        }
        // Indexes come with a new table; where the DBMS can say IF NOT EXISTS, missing
        // ones are added to an existing table as well.
        if (exists && !d.HasIndexIfNotExists())
            continue;
        for (const auto &[name, cols] : t.indexes)
            if (!q.exec(CreateIndexSql(d, t, name, cols)))
                return fail(q.lastError());
    }
    if (!SeedRows(d, q))
        return fail(q.lastError());
    if (!db.commit())
        return fail(db.lastError());
    return {};
}

} // namespace exam
