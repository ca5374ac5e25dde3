#include "Schema.h"

#include "Passwordhash.h"
#include "Settings.h"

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

bool IsSqlite(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}
bool IsPostgres(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

bool TableExists(const QSqlDatabase &db, const QString &name)
{
    const QStringList tables = db.tables(QSql::Tables);
    for (const QString &t : tables)
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString AutoIncrementKey(const QSqlDatabase &db)
{
    if (IsSqlite(db))
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    if (IsPostgres(db))
        return QStringLiteral("SERIAL PRIMARY KEY");
    return QStringLiteral("INTEGER IDENTITY(1,1) PRIMARY KEY");
}

} // namespace

QString UserTable(const QSqlDatabase &db)
{
    return db.driver()->escapeIdentifier(QStringLiteral("User"), QSqlDriver::TableName);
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
    for (const QString &t : TableNames())
        if (!TableExists(db, t))
            return false;
    return true;
}

bool CreateSchema(QSqlDatabase db, QString *error)
{
    const QString user = UserTable(db);
    struct Table {
        QString name;
        QString ddl;
    };
    const QString students = QStringLiteral(
        "班号 INTEGER, 座号 INTEGER, 姓名 VARCHAR(10), 准考证号 VARCHAR(10), 状态 SMALLINT, "
        "总成绩 SMALLINT, 选择题 SMALLINT, 填空题 SMALLINT, 文字录入 SMALLINT, 上机操作 SMALLINT");
    const QList<Table> tables = {
        {QStringLiteral("Classes"),
         QStringLiteral(
             "CREATE TABLE Classes (学校 VARCHAR(20), 年段 VARCHAR(20), 班级 VARCHAR(20), 班号 %1)")
             .arg(AutoIncrementKey(db))},
        {QStringLiteral("Students"),
         QStringLiteral("CREATE TABLE Students (") + students + QStringLiteral(")")},
        {QStringLiteral("AllowID"), QStringLiteral("CREATE TABLE AllowID (AllowID INTEGER)")},
        {QStringLiteral("User"), QStringLiteral("CREATE TABLE ") + user +
                                     QStringLiteral(" (Name VARCHAR(50) UNIQUE, Password VARCHAR(50))")},
        {QStringLiteral("ClassesBackup"),
         QStringLiteral("CREATE TABLE ClassesBackup (时间 VARCHAR(20), 学校 VARCHAR(20), 年段 VARCHAR(20), "
                        "班级 VARCHAR(20), 班号 INTEGER)")},
        {QStringLiteral("StudentsBackup"),
         QStringLiteral("CREATE TABLE StudentsBackup (时间 VARCHAR(20), ") + students + QStringLiteral(")")},
    };
    const QStringList indexes = {
        QStringLiteral("CREATE INDEX IX_Classes_Name ON Classes (学校, 年段, 班级)"),
        QStringLiteral("CREATE INDEX IX_Students_Seat ON Students (班号, 座号)"),
        QStringLiteral("CREATE INDEX IX_Students_AllowID ON Students (准考证号)"),
        QStringLiteral("CREATE INDEX IX_ClassesBackup_Time ON ClassesBackup (时间)"),
        QStringLiteral("CREATE INDEX IX_StudentsBackup_Time ON StudentsBackup (时间)"),
    };

    auto fail = [&](const QSqlError &e) {
        if (error)
            *error = e.text();
        db.rollback();
        return false;
    };
    if (!db.transaction())
        return fail(db.lastError());
    QSqlQuery q(db);
    bool created = false;
    for (const Table &t : tables) {
        if (TableExists(db, t.name))
            continue;
        if (!q.exec(t.ddl))
            return fail(q.lastError());
        created = true;
    }
    // SQLite and PostgreSQL add missing indexes to an existing database as well.
    const bool ifNotExists = IsSqlite(db) || IsPostgres(db);
    if (created || ifNotExists) {
        for (QString ix : indexes) {
            if (ifNotExists)
                ix.replace(QStringLiteral("CREATE INDEX"), QStringLiteral("CREATE INDEX IF NOT EXISTS"));
            if (!q.exec(ix))
                return fail(q.lastError());
        }
    }
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM AllowID")) || !q.next())
        return fail(q.lastError());
    if (q.value(0).toInt() == 0 && !q.exec(QStringLiteral("INSERT INTO AllowID (AllowID) VALUES (0)")))
        return fail(q.lastError());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + user) || !q.next())
        return fail(q.lastError());
    if (q.value(0).toInt() == 0) {
        q.prepare(QStringLiteral("INSERT INTO ") + user + QStringLiteral(" (Name, Password) VALUES (?, ?)"));
        q.addBindValue(InitialUserName());
        q.addBindValue(HashPassword(InitialUserPassword()));
        if (!q.exec())
            return fail(q.lastError());
    }
    if (!db.commit())
        return fail(db.lastError());
    return true;
}

} // namespace exam
