// Admission-ticket numbers: hand-typed numbers, generation for every student, the grid's
// filters; on every backend the tests have.
#include "Backends.h"
#include "Messages.h"
#include "Named.h"
#include "Tickets.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

QString ticketOf(TExamDb &db, int classId, int seat)
{
    const auto row = db.Student(classId, seat);
    return row && *row ? (*row)->allowId : u"<none>"_s;
}

// Makes every update of the given seat fail, as a broken disk or a lost server would.
bool breakSeat(QSqlDatabase db, const QString &backend, int seat)
{
    // SQLite raises the error from the trigger body. The WHEN clause limits the trigger to the one
    // seat, so updates of the other seats succeed until the generation reaches it.
    QSqlQuery q(db);
    if (backend == u"sqlite"_s)
        return q.exec(u"CREATE TRIGGER failing BEFORE UPDATE ON Students WHEN NEW.座号 = %1 "
                      "BEGIN SELECT RAISE(ABORT, 'broken'); END"_s.arg(seat));
    // PostgreSQL needs the trigger function to exist first, and the table name is quoted there.
    // CREATE OR REPLACE lets the function be created again on a database that already has it.
    return q.exec(u"CREATE OR REPLACE FUNCTION failing() RETURNS trigger AS $$ BEGIN "
                  "RAISE EXCEPTION 'broken'; END $$ LANGUAGE plpgsql"_s) &&
           q.exec(u"CREATE TRIGGER failing BEFORE UPDATE ON \"Students\" FOR EACH ROW WHEN (NEW.座号 = %1) "
                  "EXECUTE FUNCTION failing()"_s.arg(seat));
}

} // namespace

class TestTickets : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase() { testdb::DropPgDatabase(); }
    void manualEntry_data();
    void manualEntry();
    void manualInputMoves();
    void generate_data();
    void generate();
    void failedGeneration_data();
    void failedGeneration();
    void filters_data();
    void filters();
};

void TestTickets::manualEntry_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("seat");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedTicket");

    // The enum values are stored as int because the result column is declared int.
    const int written = int(TManualEntry::Written), bad = int(TManualEntry::BadNumber);
    for (const QString &b : testdb::Backends()) {
        // Each row name starts with the backend, and the backend fills the first column.
        auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s %s", qPrintable(b), name) << b;
        };
        // Seat 2 (李四) starts without a number. Every refused case expects the stored name
        // unchanged and the ticket still empty.
        row("empty name") << 2 << QString() << u"1"_s << int(TManualEntry::NoName) << u"请输入考生姓名！"_s
                          << u"李四"_s << QString();
        row("empty number") << 2 << u"李四"_s << u"   "_s << bad << u"请输入准考证号！"_s << u"李四"_s
                            << QString();
        row("11 characters") << 2 << u"李四"_s << u"12345678901"_s << bad << u"准考证号最多只允许10个字符！"_s
                             << u"李四"_s << QString();
        // The length limit counts two bytes for each Chinese character, so 6 characters are 12
        // bytes, which is over the limit of 10.
        row("6 Chinese characters are 12 bytes")
            << 2 << u"李四"_s << u"一二三四五六"_s << bad << u"准考证号最多只允许10个字符！"_s << u"李四"_s
            << QString();
        row("10 characters") << 2 << u"李四"_s << u"1234567890"_s << written << QString() << u"李四"_s
                             << u"1234567890"_s;
        row("spaces trimmed") << 2 << u"李四"_s << u" 123 "_s << written << QString() << u"李四"_s
                              << u"123"_s;
        // "555" is seat 3's number. The refusal names that student's school, grade, class, seat
        // and name, joined by CRLF.
        row("used by another student")
            << 2 << u"李四"_s << u"555"_s << bad
            << u"准考证号 555 已被以下考生使用:\r\n\r\n    学校: 一中\r\n    年段: 初一\r\n    班别: 1班\r\n"
               "    座号: 3\r\n    姓名: 王五"_s
            << u"李四"_s << QString();
        // Seat 3 entering its own number and unchanged name gives Unchanged and no message.
        row("same student same name") << 3 << u"王五"_s << u"555"_s << int(TManualEntry::Unchanged)
                                      << QString() << u"王五"_s << u"555"_s;
        row("reserved 7 characters") << 2 << u"李四"_s << u"7654321"_s << bad
                                     << u"长度为7位的准考证号，保留给系统使用，请重新输入！"_s << u"李四"_s
                                     << QString();
        // One Chinese character (2 bytes) plus five digits makes 7 bytes, the reserved length.
        row("7 bytes with a Chinese character")
            << 2 << u"李四"_s << u"一23456"_s << bad << u"长度为7位的准考证号，保留给系统使用，请重新输入！"_s
            << u"李四"_s << QString();
        row("name holding a slash") << 2 << u"李/四"_s << u"123"_s << int(TManualEntry::NoName)
                                    << InvalidNameMessage() << u"李四"_s << QString();
        // Seat 4 was never added; the empty stored name sends manualEntry into the branch that
        // checks nothing was written.
        row("student deleted meanwhile")
            << 4 << u"赵六"_s << u"123"_s << int(TManualEntry::Gone)
            << u"该考生的记录已不存在，准考证号没有修改！"_s << QString() << QString();
        // Seat 1 already holds "1234567", so the reserved length is accepted as its own number,
        // while the name is changed.
        row("own 7 characters, new name")
            << 1 << u"张三丰"_s << u"1234567"_s << written << QString() << u"张三丰"_s << u"1234567"_s;
    }
}

void TestTickets::manualEntry()
{
    QFETCH(QString, backend);
    QFETCH(int, seat);
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(QString, storedName);
    QFETCH(QString, storedTicket);
    FRESH_DB(fresh, backend);
    TExamDb db(fresh.db());
    const auto id = db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    QVERIFY(id);
    const QStringList names{u"张三"_s, u"李四"_s, u"王五"_s};
    // The starting tickets are: seat 1 holds a 7-character number, seat 2 has none, seat 3 holds
    // "555".
    const QStringList tickets{u"1234567"_s, QString(), u"555"_s};
    for (int i = 0; i < 3; ++i) {
        TStudentRow r = testdb::StudentRow(*id, i + 1, names[i], tickets[i]);
        QVERIFY(db.AddStudent(r));
    }
    TTicketBook book(db);
    TCollectingPrompter sink;
    const TTicketTarget target{u"一中"_s, u"初一"_s, u"1班"_s, seat};
    QCOMPARE(int(book.ManualEntry(target, name, number, &sink)), result);
    QCOMPARE(sink.texts().join(u'|'), message);
    const auto row = db.Student(*id, seat);
    QVERIFY(row);
    if (storedName.isEmpty()) { // nothing was written anywhere
        QVERIFY(!*row);
        // Besides the missing row, no student anywhere may have received the number.
        QCOMPARE(*db.StudentByAllowID(number), std::nullopt);
        return;
    }
    QVERIFY(*row);
    QCOMPARE((*row)->name, storedName);
    QCOMPARE((*row)->allowId, storedTicket);
}

void TestTickets::manualInputMoves()
{
    // The dialog's rows: a stored number moves to the next student, a refused one stays.
    FRESH_DB(fresh, u"sqlite"_s);
    TExamDb db(fresh.db());
    const auto id = db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    for (int seat = 1; seat <= 3; ++seat) {
        TStudentRow r = testdb::StudentRow(*id, seat, u"学生%1"_s.arg(seat));
        QVERIFY(db.AddStudent(r));
    }
    TManualInput input(db);
    QVERIFY(input.Reload());
    // First() makes row 0 current; a number that is written moves Position on to 1.
    input.First();
    TCollectingPrompter sink;
    QCOMPARE(input.Modify(u"学生1"_s, u"101"_s, &sink), TManualEntry::Written);
    QCOMPARE(input.Position, 1);
    QCOMPARE(input.Rows().at(0).student.allowId, u"101"_s);
    // "101" now belongs to seat 1, so seat 2 is refused and Position stays at 1.
    QCOMPARE(input.Modify(u"学生2"_s, u"101"_s, &sink), TManualEntry::BadNumber);
    QCOMPARE(input.Position, 1);
    input.Last();
    QCOMPARE(input.Modify(u"学生3"_s, u"103"_s, &sink), TManualEntry::Written);
    QCOMPARE(input.Position, 2); // the last row stays current
    // Seat 3 is deleted behind the open input: Modify reports Gone and removes the row, so 3 rows
    // become 2.
    QVERIFY(db.DeleteStudent(*id, 3));
    QCOMPARE(input.Modify(u"学生3"_s, u"104"_s, &sink), TManualEntry::Gone);
    QCOMPARE(input.Rows().size(), 2);
}

void TestTickets::generate_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("students");
    QTest::addColumn<int>("digits");
    for (const QString &b : testdb::Backends()) {
        // 1500 students with 3 digits: numbers past 999 grow wider instead of failing, running up
        // to "1500".
        QTest::addRow("%s 1500 students, 3 digits", qPrintable(b)) << b << int(bmSequential) << 1500 << 3;
        QTest::addRow("%s random, 3 students, 5 digits", qPrintable(b)) << b << int(bmRandom) << 3 << 5;
        QTest::addRow("%s random, 200 students, 3 digits", qPrintable(b)) << b << int(bmRandom) << 200 << 3;
        // No students: the callback still has to report 100.
        QTest::addRow("%s no students", qPrintable(b)) << b << int(bmSequential) << 0 << 4;
    }
}

void TestTickets::generate()
{
    QFETCH(QString, backend);
    QFETCH(int, mode);
    QFETCH(int, students);
    QFETCH(int, digits);
    FRESH_DB(fresh, backend);
    TExamDb db(fresh.db());
    // Two classes, added so that the second class's rows are inserted first.
    const auto a = db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    const auto b = db.AddClass(u"一中"_s, u"初一"_s, u"2班"_s);
    QVERIFY(a && b);
    QList<TStudentRow> rows;
    // Rows are added from the highest i down, and i < students / 2 goes to class a. With 1500
    // students, i 1499..750 (seats 1500..751) go to class b and are inserted before class a's
    // seats 750..1, so sequential numbering cannot rely on insertion order.
    for (int i = students - 1; i >= 0; --i) {
        TStudentRow r = testdb::StudentRow(i < students / 2 ? *a : *b, i + 1, u"S%1"_s.arg(i), u"old"_s);
        rows << r;
    }
    QVERIFY(db.AddStudents(rows));
    TTicketBook book(db);
    QList<int> percents;
    // The callback records every percentage and returns true, so the generation runs to the end.
    QVERIFY(book.BuildTickets(TBuildMode(mode), digits, [&](int p) {
        percents << p;
        return true;
    }));
    QVERIFY(!percents.isEmpty() && percents.last() == 100);
    const auto all = db.AllStudents();
    QVERIFY(all);
    QCOMPARE(all->size(), students);
    QSet<QString> seen;
    for (qsizetype i = 0; i < all->size(); ++i) {
        const QString t = all->at(i).allowId;
        // digits is a minimum width: with 3 digits, student 1000 gets the 4-character "1000".
        QVERIFY2(t.size() >= digits, qPrintable(t));
        bool ok = false;
        const int value = t.toInt(&ok);
        QVERIFY(ok);
        if (mode == bmSequential)
            QCOMPARE(value, int(i) + 1); // class and seat order
        else
            QVERIFY(value >= 0 && value < students);
        // The number must be padded with zeros to exactly digits, or be wider only when the value
        // needs it.
        QCOMPARE(t, QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0')));
        seen.insert(t);
    }
    QCOMPARE(seen.size(), students);
    if (mode == bmSequential && students == 1500) {
        // Index 998 is the 999th student, "999"; index 999 is the first to need four characters.
        QCOMPARE(all->first().allowId, u"001"_s);
        QCOMPARE(all->at(998).allowId, u"999"_s);
        QCOMPARE(all->at(999).allowId, u"1000"_s);
        QCOMPARE(all->last().allowId, u"1500"_s);
    }
    if (mode == bmRandom && students == 3)
        QCOMPARE(seen, (QSet<QString>{u"00000"_s, u"00001"_s, u"00002"_s}));
}

void TestTickets::failedGeneration_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("mode");
    for (const QString &b : testdb::Backends()) {
        QTest::addRow("%s sequential", qPrintable(b)) << b << int(bmSequential);
        QTest::addRow("%s random", qPrintable(b)) << b << int(bmRandom);
    }
}

void TestTickets::failedGeneration()
{
    QFETCH(QString, backend);
    QFETCH(int, mode);
    FRESH_DB(fresh, backend);
    TExamDb db(fresh.db());
    const auto id = db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    QVERIFY(id);
    QList<TStudentRow> rows;
    for (int seat = 1; seat <= 300; ++seat) {
        // Each seat starts with "T<seat>", so any number written before the failure would show up.
        TStudentRow r = testdb::StudentRow(*id, seat, u"S%1"_s.arg(seat), u"T%1"_s.arg(seat));
        rows << r;
    }
    QVERIFY(db.AddStudents(rows));
    // Seat 150 is in the middle, so about half the rows are updated before the failing one.
    QVERIFY(breakSeat(fresh.db(), backend, 150));
    TTicketBook book(db);
    // The failure leaves a line in the log.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(u"^the generation of admission tickets failed, every number is as it was: "_s));
    QVERIFY(!book.BuildTickets(TBuildMode(mode), 5));
    for (int seat = 1; seat <= 300; ++seat)
        QCOMPARE(ticketOf(db, *id, seat), u"T%1"_s.arg(seat));
    // The connection is usable afterwards: no transaction is left open.
    QVERIFY(db.SetAllowID(*id, 1, u"X1"_s));
    QCOMPARE(ticketOf(db, *id, 1), u"X1"_s);

    // A cancel from the progress callback rolls back as well.
    QSqlQuery(fresh.db())
        .exec(u"DROP TRIGGER failing"_s + (backend == u"sqlite"_s ? u""_s : u" ON \"Students\""_s));
    // Returning false once the percentage reaches 50 cancels the run. Seat 1 now holds "X1", so
    // seats 2 and 300 are the ones checked.
    QVERIFY(!book.BuildTickets(TBuildMode(mode), 5, [](int p) { return p < 50; }));
    QCOMPARE(ticketOf(db, *id, 2), u"T2"_s);
    QCOMPARE(ticketOf(db, *id, 300), u"T300"_s);
}

void TestTickets::filters_data()
{
    testdb::BackendRows();
}

void TestTickets::filters()
{
    QFETCH(QString, backend);
    FRESH_DB(fresh, backend);
    TExamDb db(fresh.db());
    // A school name holding a single quote, to check that the filters still match it.
    const QString quote = u"O'Brien"_s;
    // 一中 gets 初一/1班 and 初二/2班, O'Brien gets 初一/3班, with one student in each, named after its
    // class.
    for (const auto &[school, grade, cls] :
         {std::tuple{u"一中"_s, u"初一"_s, u"1班"_s}, std::tuple{u"一中"_s, u"初二"_s, u"2班"_s},
          std::tuple{quote, u"初一"_s, u"3班"_s}}) {
        const auto id = db.AddClass(school, grade, cls);
        QVERIFY(id);
        TStudentRow r = testdb::StudentRow(*id, 1, cls);
        QVERIFY(db.AddStudent(r));
    }
    TTicketBook book(db);
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // Index 0 means "all" and its text is ignored; index 1 restricts the choices to the named
    // text.
    QCOMPARE(sorted(*book.GradeChoices(0, QString())), (QStringList{u"初一"_s, u"初二"_s}));
    QCOMPARE(sorted(*book.GradeChoices(1, quote)), (QStringList{u"初一"_s}));
    // A school chosen and every grade: the school's classes of all grades.
    QCOMPARE(sorted(*book.ClassChoices(1, u"一中"_s, 0, QString())), (QStringList{u"1班"_s, u"2班"_s}));
    // Any school with grade 初一 gives the classes of both schools: 1班 and 3班.
    QCOMPARE(sorted(*book.ClassChoices(0, QString(), 1, u"初一"_s)), (QStringList{u"1班"_s, u"3班"_s}));
    QCOMPARE(book.GridRows(TTicketBook::GridFilter(1, u"一中"_s, 0, QString(), 0, QString()))->size(), 2);
    QCOMPARE(book.GridRows(TTicketBook::GridFilter(1, quote, 1, u"初一"_s, 1, u"3班"_s))->size(), 1);
    // With every index at 0, the texts are ignored and all 3 students are listed.
    QCOMPARE(book.GridRows(TTicketBook::GridFilter(0, u"ignored"_s, 0, u"ignored"_s, 0, u"x"_s))->size(), 3);
}

QTEST_GUILESS_MAIN(TestTickets)
#include "tst_tickets.moc"
