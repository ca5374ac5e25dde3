// The exam database on every backend: the exact schema, names with quotes in every
// statement, the console's state writes, the ticket counter, score backups.
#include "Backends.h"
#include "Dialect.h"
#include "Examdb.h"
#include "Passwordhash.h"
#include "Schema.h"
#include "Settings.h"

#include <QScopeGuard>

#include <QFile>
#include <QSettings>
#include <QSqlRecord>

using namespace exam;

namespace
{

// One expected column: its name, the declared type SQLite reports, and the character length
// PostgreSQL reports, which is 0 for non-text columns.
struct Column {
    const char16_t *name;
    const char *sqliteType;
    int length; // characters for text columns, else 0
};

// Returns the columns of each table in declaration order, because schema compares them by
// position. StudentsBackup is the fall-through case: the Students columns behind a leading 时间
// column, just as ClassesBackup is Classes behind 时间.
QList<Column> ExpectedColumns(const QString &table)
{
    static const QList<Column> students = {{u"班号", "INTEGER", 0},      {u"座号", "INTEGER", 0},
                                           {u"姓名", "VARCHAR(10)", 10}, {u"准考证号", "VARCHAR(10)", 10},
                                           {u"状态", "SMALLINT", 0},     {u"总成绩", "SMALLINT", 0},
                                           {u"选择题", "SMALLINT", 0},   {u"填空题", "SMALLINT", 0},
                                           {u"文字录入", "SMALLINT", 0}, {u"上机操作", "SMALLINT", 0}};
    if (table == u"Classes")
        return {{u"学校", "VARCHAR(20)", 20},
                {u"年段", "VARCHAR(20)", 20},
                {u"班级", "VARCHAR(20)", 20},
                {u"班号", "INTEGER", 0}};
    if (table == u"Students")
        return students;
    if (table == u"AllowID")
        return {{u"AllowID", "INTEGER", 0}};
    if (table == u"User")
        return {{u"Name", "VARCHAR(50)", 50}, {u"Password", "VARCHAR(50)", 50}};
    if (table == u"ClassesBackup")
        return {{u"时间", "VARCHAR(20)", 20},
                {u"学校", "VARCHAR(20)", 20},
                {u"年段", "VARCHAR(20)", 20},
                {u"班级", "VARCHAR(20)", 20},
                {u"班号", "INTEGER", 0}};
    QList<Column> backup = {{u"时间", "VARCHAR(20)", 20}};
    backup += students;
    return backup;
}

// A row count of a table, read with plain SQL (not through the module under test).
int Count(QSqlDatabase db, const QString &table)
{
    QSqlQuery q(db);
    // The bracket-quoted SQL goes through testdb::Sql for the connection's quoting. A failed query
    // returns −1, which no count check accepts.
    if (!q.exec(testdb::Sql(db, QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table))) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// The tables of the database in name order, without SQLite's own (sqlite_sequence).
QStringList UserTables(const QSqlDatabase &db)
{
    QStringList out;
    for (const QString &t : db.tables())
        if (!t.startsWith(QLatin1String("sqlite_")))
            out << t;
    // The list is sorted so that comparisons do not depend on the order db.tables() returns.
    out.sort();
    return out;
}

} // namespace

class tst_Database : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { testdb::DropPgDatabase(); }
    void dialectByDbms_data();
    void dialectByDbms();
    void schema_data();
    void schema();
    void initAllOrNothing_data();
    void initAllOrNothing();
    void foldedNamesRefused_data();
    void foldedNamesRefused();
    void embeddedFileIsDurableAndHashed();
    void quotedNames_data();
    void quotedNames();
    void saveStudentState_data();
    void saveStudentState();
    void allowIdCounter_data();
    void allowIdCounter();
    void backupRestore_data();
    void backupRestore();
    void restoreNeverMergesClasses_data();
    void restoreNeverMergesClasses();
    void lastUserStays_data();
    void lastUserStays();
    void errorsReachTheCaller_data();
    void errorsReachTheCaller();
    void bulkInsert_data();
    void bulkInsert();
    void connectionSettings_data();
    void connectionSettings();
    void initialPasswordIsASetting();
};

void tst_Database::initTestCase()
{
    // Hashes cost little here; the cost of the real ones is measured by bench/database.
    SetDefaultHashIterations(1000);
    // The PostgreSQL host comes from EXAM_TEST_PGHOST; when it is unset, only a note is printed
    // here.
    if (!testdb::HavePostgres())
        qInfo("EXAM_TEST_PGHOST not set: PostgreSQL cases are not run (scripts/test starts a server)");
}

void tst_Database::dialectByDbms_data()
{
    QTest::addColumn<int>("type"); // QSqlDriver::DbmsType
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("dbms"); // TDbms
    QTest::addColumn<QString>("quoted");
    QTest::addColumn<QString>("key");
    // Each row gives the expected dialect, the test statement after quoting, and the
    // auto-increment key. Bracketed names become double quotes or backticks, or stay as brackets,
    // while 'a[b]' inside the string literal is never touched.
    QTest::newRow("QSQLITE") << int(QSqlDriver::SQLite) << QString() << int(TDbms::SQLite)
                             << QStringLiteral("SELECT \"学校\" FROM \"User\" WHERE \"Name\" = 'a[b]'")
                             << QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    QTest::newRow("QPSQL") << int(QSqlDriver::PostgreSQL) << QString() << int(TDbms::PostgreSQL)
                           << QStringLiteral("SELECT \"学校\" FROM \"User\" WHERE \"Name\" = 'a[b]'")
                           << QStringLiteral("SERIAL PRIMARY KEY");
    QTest::newRow("QODBC PostgreSQL")
        << int(QSqlDriver::PostgreSQL) << QStringLiteral("PostgreSQL") << int(TDbms::PostgreSQL)
        << QStringLiteral("SELECT \"学校\" FROM \"User\" WHERE \"Name\" = 'a[b]'")
        << QStringLiteral("SERIAL PRIMARY KEY");
    // Qt's ODBC driver does not recognise these; the name the data source gives decides.
    QTest::newRow("QODBC SQLite") << int(QSqlDriver::UnknownDbms) << QStringLiteral("SQLite")
                                  << int(TDbms::SQLite)
                                  << QStringLiteral("SELECT \"学校\" FROM \"User\" WHERE \"Name\" = 'a[b]'")
                                  << QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    QTest::newRow("QODBC MariaDB") << int(QSqlDriver::UnknownDbms) << QStringLiteral("MariaDB")
                                   << int(TDbms::MySQL)
                                   << QStringLiteral("SELECT `学校` FROM `User` WHERE `Name` = 'a[b]'")
                                   << QStringLiteral("INTEGER AUTO_INCREMENT PRIMARY KEY");
    QTest::newRow("QMYSQL") << int(QSqlDriver::MySqlServer) << QString() << int(TDbms::MySQL)
                            << QStringLiteral("SELECT `学校` FROM `User` WHERE `Name` = 'a[b]'")
                            << QStringLiteral("INTEGER AUTO_INCREMENT PRIMARY KEY");
    QTest::newRow("QODBC SQL Server")
        << int(QSqlDriver::MSSqlServer) << QStringLiteral("Microsoft SQL Server") << int(TDbms::SQLServer)
        << QStringLiteral("SELECT [学校] FROM [User] WHERE [Name] = 'a[b]'")
        << QStringLiteral("INTEGER IDENTITY(1,1) PRIMARY KEY");
    // Qt recognises Oracle, yet it is still refused. The expected quoting and key stay empty
    // because they are not checked for refused dialects.
    QTest::newRow("QODBC Oracle") << int(QSqlDriver::Oracle) << QStringLiteral("Oracle")
                                  << int(TDbms::Unknown) << QString() << QString();
    QTest::newRow("QODBC other") << int(QSqlDriver::UnknownDbms) << QStringLiteral("ACCESS")
                                 << int(TDbms::Unknown) << QString() << QString();
}

void tst_Database::dialectByDbms()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(int, dbms);
    QFETCH(QString, quoted);
    QFETCH(QString, key);
    const TDialect d = TDialect::For(QSqlDriver::DbmsType(type), name);
    QCOMPARE(int(d.Dbms()), dbms);
    if (dbms == int(TDbms::Unknown)) {
        // Refused with a message that names the DBMS.
        QVERIFY(!d.IsKnown());
        QVERIFY2(d.Refusal().contains(QLatin1Char('"') + name + QLatin1Char('"')), qPrintable(d.Refusal()));
        return;
    }
    QVERIFY(d.Refusal().isEmpty());
    QCOMPARE(d.Sql(QStringLiteral("SELECT [学校] FROM [User] WHERE [Name] = 'a[b]'")), quoted);
    QCOMPARE(d.AutoIncrementKey(), key);
    // Text(n) gives NVARCHAR on SQL Server and VARCHAR elsewhere, and of the known dialects only
    // MySQL lacks transactional DDL.
    QCOMPARE(d.Text(10),
             dbms == int(TDbms::SQLServer) ? QStringLiteral("NVARCHAR(10)") : QStringLiteral("VARCHAR(10)"));
    QCOMPARE(d.HasTransactionalDdl(), dbms != int(TDbms::MySQL));
}

void tst_Database::schema_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("table");
    // Six rows per backend, one for each table.
    for (const QString &b : testdb::AllBackends())
        for (const char *t : {"Classes", "Students", "AllowID", "User", "ClassesBackup", "StudentsBackup"})
            testdb::BackendRow(b, t) << QString::fromLatin1(t);
}

void tst_Database::schema()
{
    QFETCH(QString, backend);
    QFETCH(QString, table);
    FRESH_DB(fx, backend);
    const QList<Column> expected = ExpectedColumns(table);
    QSqlQuery q(fx.db());
    // Every DBMS lists the table with the spelling the programs use.
    QVERIFY2(fx.db().tables().contains(table), qPrintable(fx.db().tables().join(u',')));
    if (!testdb::IsPostgres(backend)) {
        QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)));
        int i = 0;
        while (q.next()) {
            QVERIFY2(i < expected.size(), "more columns than the schema has");
            QCOMPARE(q.value(1).toString(), QString::fromUtf16(expected.at(i).name));
            QCOMPARE(q.value(2).toString(), QString::fromLatin1(expected.at(i).sqliteType));
            ++i;
        }
        QCOMPARE(i, expected.size());
    } else {
        // The names are quoted everywhere, so PostgreSQL keeps their case.
        q.prepare(
            QStringLiteral("SELECT column_name, data_type, character_maximum_length FROM "
                           "information_schema.columns WHERE table_name = ? ORDER BY ordinal_position"));
        q.addBindValue(table);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        int i = 0;
        while (q.next()) {
            QVERIFY(i < expected.size());
            QCOMPARE(q.value(0).toString(), QString::fromUtf16(expected.at(i).name));
            // character_maximum_length is NULL for non-text columns, so it is read as 0 to match
            // Column's length.
            QCOMPARE(q.value(2).isNull() ? 0 : q.value(2).toInt(), expected.at(i).length);
            const QString type = q.value(1).toString();
            const QString want = QString::fromLatin1(expected.at(i).sqliteType);
            // PostgreSQL reports its own type names, so each declared type is mapped: SMALLINT to
            // smallint, INTEGER to integer, and VARCHAR(n) to character varying, with n checked
            // above.
            if (want == u"SMALLINT")
                QCOMPARE(type, QStringLiteral("smallint"));
            else if (want == u"INTEGER")
                QCOMPARE(type, QStringLiteral("integer"));
            else
                QCOMPARE(type, QStringLiteral("character varying"));
            ++i;
        }
        QCOMPARE(i, expected.size());
    }
}

void tst_Database::initAllOrNothing_data()
{
    // Reuses backupRestore's rows, one per backend.
    backupRestore_data();
}

void tst_Database::initAllOrNothing()
{
    // A table AllowID of another shape lets the creation fail after the other tables
    // were made: db init must leave the database as it was.
    QFETCH(QString, backend);
    FRESH_DB(fx, backend);
    QSqlDatabase db = fx.db();
    QSqlQuery q(db);
    const QStringList tables = {QStringLiteral("Classes"),       QStringLiteral("Students"),
                                QStringLiteral("AllowID"),       QStringLiteral("User"),
                                QStringLiteral("ClassesBackup"), QStringLiteral("StudentsBackup")};
    // All six tables are dropped first so that only the differently shaped AllowID stands in the
    // way.
    for (const QString &t : tables)
        QVERIFY2(q.exec(testdb::Sql(db, QStringLiteral("DROP TABLE [%1]").arg(t))),
                 qPrintable(q.lastError().text()));
    QVERIFY(q.exec(testdb::Sql(db, QStringLiteral("CREATE TABLE [AllowID] ([Other] INTEGER)"))));
    const TResult<void> refused = fx.connection().CreateTables();
    QVERIFY(!refused);
    QVERIFY(!refused.Text().isEmpty());
    // After the refusal only that AllowID table remains: none of the tables made before the
    // failure stays behind.
    QCOMPARE(UserTables(db), QStringList{QStringLiteral("AllowID")});
    QVERIFY(!HasTables(db));
    // Once the odd table is gone, everything is made, with the initial user.
    QVERIFY(q.exec(testdb::Sql(db, QStringLiteral("DROP TABLE [AllowID]"))));
    TResult<void> made = fx.connection().CreateTables();
    QVERIFY2(made, qPrintable(made.Text()));
    QVERIFY(HasTables(db));
    QStringList want = tables;
    want.sort();
    QCOMPARE(UserTables(db), want);
    QCOMPARE(Count(db, QStringLiteral("User")), 1);
    QCOMPARE(Count(db, QStringLiteral("AllowID")), 1);
    // A second run changes nothing.
    made = fx.connection().CreateTables();
    QVERIFY2(made, qPrintable(made.Text()));
    QCOMPARE(Count(db, QStringLiteral("User")), 1);
    QCOMPARE(Count(db, QStringLiteral("AllowID")), 1);
}

void tst_Database::foldedNamesRefused_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("postgres") << QStringLiteral("postgres");
    QTest::newRow("odbc-postgres") << QStringLiteral("odbc-postgres");
}

void tst_Database::foldedNamesRefused()
{
    // A table made with an unquoted name is called "classes" on PostgreSQL: db init names
    // it instead of making a second table "Classes" beside it.
    QFETCH(QString, backend);
    FRESH_DB(fx, backend);
    QSqlQuery q(fx.db());
    QVERIFY(q.exec(QStringLiteral("DROP TABLE \"Classes\"")));
    // The name is unquoted, so PostgreSQL folds it to lower case.
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE Classes (学校 VARCHAR(20))")));
    // The guard drops the folded table even when a check below fails and returns early, so later
    // cases start without it.
    const auto dropFolded =
        qScopeGuard([&] { QSqlQuery(fx.db()).exec(QStringLiteral("DROP TABLE classes")); });
    const TResult<void> refused = fx.connection().CreateTables();
    const QString error = refused.Text();
    QVERIFY(!refused);
    QVERIFY2(error.contains(QStringLiteral("\"classes\"")) && error.contains(QStringLiteral("\"Classes\"")),
             qPrintable(error));
    // No quoted Classes table was made beside the folded one.
    QVERIFY(!fx.db().tables().contains(QStringLiteral("Classes")));
}

void tst_Database::embeddedFileIsDurableAndHashed()
{
    FRESH_DB(fx, QStringLiteral("sqlite"));
    QSqlQuery q(fx.db());
    QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    // The SQLite file uses write-ahead logging, so its companion -wal file is scanned below as
    // well.
    QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
    QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
    QCOMPARE(q.value(0).toInt(), 2); // FULL
    TExamDb db(fx.db());
    const auto users = db.Users();
    QVERIFY(users);
    QCOMPARE(users->size(), 1);
    // The database is created with one user, whose password is stored only as a hash.
    QCOMPARE(users->first().name, QStringLiteral("veltrix"));
    QVERIFY(IsPasswordHash(users->first().password));
    // A hash must fit the 50-character Password column.
    QVERIFY(users->first().password.size() <= 50);
    QVERIFY(VerifyPassword(QStringLiteral("mq7uplaxe"), users->first().password));
    // Verification is case-sensitive: changing the case of one letter makes it fail.
    QVERIFY(!VerifyPassword(QStringLiteral("mq7uplaxE"), users->first().password));
    QCOMPARE(Count(fx.db(), QStringLiteral("AllowID")), 1);
    // The initial password is nowhere in the files of the database.
    const QString file = fx.settings().database;
    // A file that does not open is skipped rather than treated as a failure.
    for (const QString &f : QStringList{file, file + QStringLiteral("-wal")}) {
        QFile in(f);
        if (in.open(QIODevice::ReadOnly))
            QVERIFY(!in.readAll().contains("mq7uplaxe"));
    }
}

void tst_Database::quotedNames_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("school");
    QTest::addColumn<QString>("name");
    for (const QString &b : testdb::AllBackends()) {
        // Quotes in the school, class, ticket, time and name have to pass through every statement
        // below; the third row holds SQL text that must be stored as plain data.
        testdb::BackendRow(b, "chinese quote") << QStringLiteral("一中'") << QStringLiteral("张'三");
        testdb::BackendRow(b, "latin quote") << QStringLiteral("O'Brien") << QStringLiteral("O'Neil");
        testdb::BackendRow(b, "injection")
            << QStringLiteral("a';DROP TABLE User--") << QStringLiteral("a\"b");
    }
}

void tst_Database::quotedNames()
{
    QFETCH(QString, backend);
    QFETCH(QString, school);
    QFETCH(QString, name);
    FRESH_DB(fx, backend);
    TExamDb db(fx.db());
    const QString grade = QStringLiteral("初一");
    const QString cls = QStringLiteral("1'班");
    const QString time = QStringLiteral("2026-01-02 '10:00'");
    // Saving a seat's state also creates its class when no class matches.
    QVERIFY2(db.SaveStudentState(TSeatKey{school, grade, cls, 7}, 5, QStringLiteral("T'1"), name),
             qPrintable(db.LastError()));
    QCOMPARE(db.Schools(), QStringList{school});
    QCOMPARE(db.Grades(school), QStringList{grade});
    QCOMPARE(db.ClassNames(school, grade), QStringList{cls});
    // Both ClassNames overloads must find the class: the one taking school and grade, and the one
    // taking a filter with an empty class.
    QCOMPARE(db.ClassNames(TClassFilter{school, grade, QString()}), QStringList{cls});
    const auto id = db.FindClass(school, grade, cls);
    QVERIFY(id && *id > 0);
    const auto student = db.LookupStudent(TSeatKey{school, grade, cls, 7});
    QVERIFY(student && *student);
    QCOMPARE((*student)->name, name);
    QCOMPARE((*student)->state, 5);
    const auto byTicket = db.LookupByAllowID(QStringLiteral("T'1"));
    QVERIFY(byTicket && *byTicket);
    QCOMPARE((*byTicket)->school, school);
    QCOMPARE((*byTicket)->className, cls);
    const auto grid = db.StudentsWithClasses(TClassFilter{school, grade, cls});
    QVERIFY(grid);
    QCOMPARE(grid->size(), 1);
    QCOMPARE(grid->first().student.name, name);

    // The time string, quotes included, is the backup's key for listing, restoring and deleting
    // it.
    QVERIFY2(db.CreateBackup(time), qPrintable(db.LastError()));
    QCOMPARE(db.BackupTimes(), QStringList{time});
    // The stored state is changed before the restore, which must bring back the backed-up 5.
    QVERIFY(db.SetStudentState(*id, 7, 1));
    QVERIFY2(db.RestoreBackup(time), qPrintable(db.LastError()));
    const auto restored = db.LookupStudent(TSeatKey{school, grade, cls, 7});
    QVERIFY(restored && *restored);
    QCOMPARE((*restored)->state, 5);
    QVERIFY(db.DeleteBackup(time));
    QCOMPARE(db.BackupTimes(), QStringList{});
    // The restore replaced the student rather than adding a second one.
    QCOMPARE(Count(fx.db(), QStringLiteral("Students")), 1);

    // A user whose name holds quotes gets the school string, hashed, as password, and the hash
    // read back through UserPassword must verify.
    QVERIFY(db.AddUser(name, HashPassword(school, 1000)));
    const auto stored = db.UserPassword(name);
    QVERIFY(stored && *stored);
    QVERIFY(VerifyPassword(school, **stored));
}

void tst_Database::saveStudentState_data()
{
    testdb::BackendRows(testdb::AllBackends());
}

void tst_Database::saveStudentState()
{
    QFETCH(QString, backend);
    FRESH_DB(fx, backend);
    TExamDb db(fx.db());
    const QString s = QStringLiteral("实验中学"), g = QStringLiteral("初二"), c = QStringLiteral("3班");
    // A registration creates class and student.
    QVERIFY(db.SaveStudentState(TSeatKey{s, g, c, 12}, 1, QStringLiteral("1230001"), QStringLiteral("李四")));
    QCOMPARE(Count(fx.db(), QStringLiteral("Classes")), 1);
    // A hand-in with an empty name keeps the stored name, and the ticket stays.
    QVERIFY(db.SaveStudentState(TSeatKey{s, g, c, 12}, 5, QStringLiteral("9999999"), QString()));
    auto row = db.LookupStudent(TSeatKey{s, g, c, 12});
    QVERIFY(row && *row);
    QCOMPARE((*row)->name, QStringLiteral("李四"));
    QCOMPARE((*row)->state, 5);
    QCOMPARE((*row)->allowId, QStringLiteral("1230001"));
    // A name replaces the stored one; no second class or student appears.
    QVERIFY(db.SaveStudentState(TSeatKey{s, g, c, 12}, 5, QString(), QStringLiteral("王五")));
    row = db.LookupStudent(TSeatKey{s, g, c, 12});
    QCOMPARE((*row)->name, QStringLiteral("王五"));
    QCOMPARE(Count(fx.db(), QStringLiteral("Classes")), 1);
    QCOMPARE(Count(fx.db(), QStringLiteral("Students")), 1);
    // Unknown class or seat: found nothing, no error.
    const auto none = db.LookupStudent(TSeatKey{s, g, QStringLiteral("4班"), 12});
    QVERIFY(none && !*none);
    const auto noSeat = db.LookupStudent(TSeatKey{s, g, c, 13});
    QVERIFY(noSeat && !*noSeat);
    // The marking program's write-back.
    TStudentRow scores = **row;
    scores.state = 7;
    scores.choice = 30;
    scores.fillIn = 20;
    scores.typing = 10;
    scores.operation = 25;
    scores.total = 85;
    // SetScores writes the row's state and scores, and the list for its class must read them back.
    QVERIFY(db.SetScores(scores));
    const auto list = db.StudentsOfClass(scores.classId);
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QCOMPARE(list->first().total, 85);
    QCOMPARE(list->first().operation, 25);
    QCOMPARE(list->first().state, 7);
}

void tst_Database::allowIdCounter_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("emptyTable");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("expected");
    for (const QString &b : testdb::AllBackends()) {
        // The counter takes the larger of the stored value and the setting, plus one. An empty
        // table and 41 give 42, stored 50 beats setting 10 to give 51, and setting 10 beats stored
        // 5 to give 11.
        testdb::BackendRow(b, "empty table, setting 41") << true << 0 << 41 << 42;
        testdb::BackendRow(b, "table ahead") << false << 50 << 10 << 51;
        testdb::BackendRow(b, "setting ahead") << false << 5 << 10 << 11;
    }
}

void tst_Database::allowIdCounter()
{
    QFETCH(QString, backend);
    QFETCH(bool, emptyTable);
    QFETCH(int, stored);
    QFETCH(int, setting);
    QFETCH(int, expected);
    FRESH_DB(fx, backend);
    QSqlQuery q(fx.db());
    // Rows with an empty table delete the counter row; the others set it to the stored value.
    QVERIFY(q.exec(testdb::Sql(
        fx.db(), emptyTable ? QStringLiteral("DELETE FROM [AllowID]")
                            : QStringLiteral("UPDATE [AllowID] SET [AllowID] = %1").arg(stored))));
    TExamDb db(fx.db());
    // The new value is written back into the table's single row, so a later call with setting 0
    // gives the next number.
    QCOMPARE(db.NextAllowIDCounter(setting), std::optional<int>(expected));
    QCOMPARE(Count(fx.db(), QStringLiteral("AllowID")), 1);
    QCOMPARE(db.NextAllowIDCounter(0), std::optional<int>(expected + 1));
}

void tst_Database::backupRestore_data()
{
    testdb::BackendRows(testdb::AllBackends());
}

void tst_Database::backupRestore()
{
    QFETCH(QString, backend);
    FRESH_DB(fx, backend);
    TExamDb db(fx.db());
    // Two schools with classes of the same grade and name.
    struct S {
        const char16_t *school;
        const char16_t *cls;
        int seat;
        const char16_t *name;
    };
    const QList<S> students = {{u"一中", u"1班", 1, u"甲"},
                               {u"二中", u"1班", 1, u"乙"},
                               {u"一中", u"2班", 2, u"丙"},
                               {u"二中", u"2班", 3, u"丁"}};
    const QString g = QStringLiteral("初一");
    for (const S &s : students)
        QVERIFY(
            db.SaveStudentState(TSeatKey{QString::fromUtf16(s.school), g, QString::fromUtf16(s.cls), s.seat},
                                5, QString(), QString::fromUtf16(s.name)));
    QVERIFY(db.CreateBackup(QStringLiteral("T1")));
    // Change everything afterwards, then restore.
    QVERIFY(db.DeleteAllStudents());
    QVERIFY(db.DeleteAllClasses());
    // This class is not in the backup, so the restore must not keep it.
    QVERIFY(db.AddClass(QStringLiteral("三中"), g, QStringLiteral("9班")));
    QVERIFY2(db.RestoreBackup(QStringLiteral("T1")), qPrintable(db.LastError()));
    // Two schools × two class names = 4 classes: the added 三中 class is gone, so a restore replaces
    // the classes instead of merging with them.
    QCOMPARE(Count(fx.db(), QStringLiteral("Classes")), 2 * 2);
    for (const S &s : students) {
        const auto row =
            db.LookupStudent(TSeatKey{QString::fromUtf16(s.school), g, QString::fromUtf16(s.cls), s.seat});
        QVERIFY(row && *row);
        QCOMPARE((*row)->name, QString::fromUtf16(s.name));
    }
    // Every student is back, and none is there twice.
    QCOMPARE(Count(fx.db(), QStringLiteral("Students")), students.size());
}

void tst_Database::restoreNeverMergesClasses_data()
{
    backupRestore_data();
}

void tst_Database::restoreNeverMergesClasses()
{
    // A backup set whose classes get, on restore, numbers that another class of the set
    // had before: moving one class at a time would merge two classes.
    QFETCH(QString, backend);
    FRESH_DB(fx, backend);
    TExamDb db(fx.db());
    // Seven classes are added and then deleted only to move the auto-increment counter on.
    for (int i = 0; i < 7; ++i)
        QVERIFY(db.AddClass(QStringLiteral("占位"), QStringLiteral("x"), QString::number(i)));
    QVERIFY(db.DeleteAllClasses()); // the next class number is 8
    QSqlQuery q(fx.db());
    const QString t = QStringLiteral("T");
    // Backup rows are written directly with SQL, using old class numbers the test chooses.
    auto insertClass = [&](const QString &cls, int old) {
        q.prepare(testdb::Sql(
            fx.db(), QStringLiteral("INSERT INTO [ClassesBackup] ([时间], [学校], [年段], [班级], [班号]) "
                                    "VALUES (?, ?, ?, ?, ?)")));
        q.addBindValue(t);
        q.addBindValue(QStringLiteral("一中"));
        q.addBindValue(QStringLiteral("初一"));
        q.addBindValue(cls);
        q.addBindValue(old);
        return q.exec();
    };
    auto insertStudent = [&](int old, int seat, const QString &name) {
        q.prepare(testdb::Sql(fx.db(), QStringLiteral("INSERT INTO [StudentsBackup] ([时间], [班号], [座号], "
                                                      "[姓名], [状态]) VALUES (?, ?, ?, ?, 5)")));
        q.addBindValue(t);
        q.addBindValue(old);
        q.addBindValue(seat);
        q.addBindValue(name);
        return q.exec();
    };
    QVERIFY(insertClass(QStringLiteral("1班"), 7)); // restored as 8
    QVERIFY(insertClass(QStringLiteral("2班"), 8)); // restored as 9
    QVERIFY(insertStudent(7, 1, QStringLiteral("甲")));
    QVERIFY(insertStudent(8, 1, QStringLiteral("乙")));
    // Restored together, class 7 becomes 8 while class 8 becomes 9. Each student must follow its
    // own class, so 甲 ends up in 8 and 乙 in 9.
    QVERIFY2(db.RestoreBackup(t), qPrintable(db.LastError()));
    const auto one = db.FindClass(QStringLiteral("一中"), QStringLiteral("初一"), QStringLiteral("1班"));
    const auto two = db.FindClass(QStringLiteral("一中"), QStringLiteral("初一"), QStringLiteral("2班"));
    QVERIFY(one && two);
    QCOMPARE(*one, 8);
    QCOMPARE(*two, 9);
    const auto a = db.StudentsOfClass(*one);
    const auto b = db.StudentsOfClass(*two);
    QVERIFY(a && b);
    QCOMPARE(a->size(), 1);
    QCOMPARE(a->first().name, QStringLiteral("甲"));
    QCOMPARE(b->size(), 1);
    QCOMPARE(b->first().name, QStringLiteral("乙"));
}

void tst_Database::lastUserStays_data()
{
    backupRestore_data();
}

void tst_Database::lastUserStays()
{
    QFETCH(QString, backend);
    FRESH_DB(fx, backend);
    TExamDb db(fx.db());
    // Deleting the only user yields false, not an error.
    QCOMPARE(db.DeleteUserUnlessLast(QStringLiteral("veltrix")), std::optional<bool>(false));
    QVERIFY(db.AddUser(QStringLiteral("second"), HashPassword(QString(), 1000)));
    QVERIFY(!db.AddUser(QStringLiteral("second"), HashPassword(QString(), 1000))); // names are unique
    const auto users = db.Users();
    QVERIFY(users);
    QCOMPARE(users->size(), 2);
    QCOMPARE(users->at(0).name, QStringLiteral("veltrix")); // table order, not name order
    QCOMPARE(users->at(1).name, QStringLiteral("second"));
    // With two users the first one can go; the remaining user is then the last one and stays.
    QCOMPARE(db.DeleteUserUnlessLast(QStringLiteral("veltrix")), std::optional<bool>(true));
    QCOMPARE(db.DeleteUserUnlessLast(QStringLiteral("second")), std::optional<bool>(false));
    QCOMPARE(Count(fx.db(), QStringLiteral("User")), 1);
}

void tst_Database::errorsReachTheCaller_data()
{
    backupRestore_data();
}

void tst_Database::errorsReachTheCaller()
{
    QFETCH(QString, backend);
    FRESH_DB(fx, backend);
    TExamDb db(fx.db());
    QSqlQuery q(fx.db());
    // Dropping Students makes both the read and the write below fail.
    QVERIFY(q.exec(testdb::Sql(fx.db(), QStringLiteral("DROP TABLE [Students]"))));
    // A failed read gives an empty result and leaves a message in LastError.
    QVERIFY(!db.StudentsOfClass(1));
    QVERIFY(!db.LastError().isEmpty());
    // SaveStudentState creates the class before it writes to Students.
    QVERIFY(!db.SaveStudentState(TSeatKey{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), 1},
                                 5, QString(), QString()));
    // The transaction was rolled back: the class it created is gone again.
    QCOMPARE(Count(fx.db(), QStringLiteral("Classes")), 0);
}

void tst_Database::bulkInsert_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("duplicateTicket");
    for (const QString &b : testdb::AllBackends()) {
        testdb::BackendRow(b, "all stored") << false;
        testdb::BackendRow(b, "failure stores none") << true;
    }
}

void tst_Database::bulkInsert()
{
    QFETCH(QString, backend);
    QFETCH(bool, duplicateTicket);
    FRESH_DB(fx, backend);
    QSqlQuery q(fx.db());
    // A unique ticket index makes a duplicate fail in the middle of the batch.
    QVERIFY(q.exec(testdb::Sql(
        fx.db(), QStringLiteral("CREATE UNIQUE INDEX [IX_Test_Ticket] ON [Students] ([准考证号])"))));
    QList<TStudentRow> rows;
    for (int i = 0; i < 300; ++i) {
        TStudentRow r;
        // Rows 0–99 go to class 1, 100–199 to class 2 and 200–299 to class 3, with seats 1 to 100
        // in each.
        r.classId = 1 + i / 100;
        r.seat = i % 100 + 1;
        r.name = QStringLiteral("O'学%1").arg(i);
        // With duplicateTicket, row 200 reuses 1000100, the ticket of row 100, so the failure
        // comes after 200 rows were sent.
        r.allowId = QString::number(duplicateTicket && i == 200 ? 1000100 : 1000000 + i);
        r.state = i % 9;
        r.total = i;
        rows.append(r);
    }
    TExamDb db(fx.db());
    // AddStudents reports success only when every row was stored.
    QCOMPARE(db.AddStudents(rows), !duplicateTicket);
    // All or nothing: after a failure not even the first 200 rows remain.
    QCOMPARE(Count(fx.db(), QStringLiteral("Students")), duplicateTicket ? 0 : 300);
    if (duplicateTicket) {
        QVERIFY(!db.LastError().isEmpty());
        return;
    }
    const auto second = db.StudentsOfClass(2);
    QVERIFY(second);
    QCOMPARE(second->size(), 100);
    // at(5) is expected to be row 105: class 2, seat 6, state 105 % 9 = 6, total 105.
    QCOMPARE(second->at(5).name, QStringLiteral("O'学105"));
    QCOMPARE(second->at(5).allowId, QStringLiteral("1000105"));
    QCOMPARE(second->at(5).state, 105 % 9);
    QCOMPARE(second->at(5).total, 105);
}

void tst_Database::connectionSettings_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("user");     // DbUser set, or empty
    QTest::addColumn<QString>("password"); // DbPassword set, or empty
    QTest::addColumn<bool>("usersRole");
    QTest::addColumn<QString>("wantDatabase");
    QTest::addColumn<QString>("wantUser");
    QTest::addColumn<QString>("wantPassword");
    // The ODBC accounts of the deployment's data source are the settings' defaults.
    QTest::newRow("odbc main defaults") << "QODBC" << QString() << QString() << false << "Exam"
                                        << "mervan"
                                        << "k4tqe";
    // A lower-case driver name is accepted and comes back in upper case.
    QTest::newRow("odbc dialogs defaults") << "qodbc" << QString() << QString() << true << "Exam"
                                           << "Admin"
                                           << "k4tqe";
    QTest::newRow("odbc main from settings") << "QODBC"
                                             << "ops"
                                             << "s3cret" << false << "Exam"
                                             << "ops"
                                             << "s3cret";
    // For PostgreSQL the Users role reads the main DbUser and DbPassword, and no database name is
    // expected.
    QTest::newRow("postgres: dialogs use the main account") << "QPSQL"
                                                            << "exam"
                                                            << "pw" << true << QString() << "exam"
                                                            << "pw";
    // With no driver set the result is QSQLITE, with Exam.db inside EXAM_ROOT; ROOT is replaced by
    // the temporary directory before the comparison.
    QTest::newRow("sqlite: a file below the root")
        << "" << QString() << QString() << false << "ROOT/Exam.db" << QString() << QString();
}

void tst_Database::connectionSettings()
{
    QFETCH(QString, driver);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, usersRole);
    QFETCH(QString, wantDatabase);
    QFETCH(QString, wantUser);
    QFETCH(QString, wantPassword);
    QTemporaryDir dir;
    // EXAM_ROOT points the read at the temporary directory. It is unset right after the read so
    // that a failing comparison cannot leave it set for later cases.
    qputenv("EXAM_ROOT", QFile::encodeName(dir.path()));
    QSettings s(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    if (!driver.isEmpty())
        s.setValue(QStringLiteral("DbDriver"), driver);
    if (!user.isEmpty())
        s.setValue(QStringLiteral("DbUser"), user);
    if (!password.isEmpty())
        s.setValue(QStringLiteral("DbPassword"), password);
    const TDbSettings t = TDbSettings::Read(s, usersRole ? DbRole::Users : DbRole::Main);
    qunsetenv("EXAM_ROOT");
    // The driver comes back in upper case, and QSQLITE is used when none was written.
    QCOMPARE(t.driver, driver.isEmpty() ? QStringLiteral("QSQLITE") : driver.toUpper());
    wantDatabase.replace(QStringLiteral("ROOT"), dir.path());
    QCOMPARE(t.database, wantDatabase);
    QCOMPARE(t.user, wantUser);
    QCOMPARE(t.password, wantPassword);
}

void tst_Database::initialPasswordIsASetting()
{
    // The settings file's location is fixed for the whole process, so the setting is
    // set and removed again around the case.
    const auto settings = OpenSettings();
    QCOMPARE(InitialUserPassword(), QStringLiteral("mq7uplaxe")); // the deployment's value by default
    settings->setValue(QStringLiteral("InitialPassword"), QStringLiteral("校园2026"));
    // The value is synced so it is in the file before the database is created below; the guard
    // removes it again even if a check fails.
    settings->sync();
    const auto restore = qScopeGuard([&] {
        settings->remove(QStringLiteral("InitialPassword"));
        settings->sync();
    });
    FRESH_DB(fx, QStringLiteral("sqlite"));
    const auto users = TExamDb(fx.db()).Users();
    QVERIFY(users && users->size() == 1);
    // The new database's single user gets its password from the setting, and the default password
    // no longer verifies.
    QVERIFY(VerifyPassword(QStringLiteral("校园2026"), users->first().password));
    QVERIFY(!VerifyPassword(QStringLiteral("mq7uplaxe"), users->first().password));
}

QTEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
