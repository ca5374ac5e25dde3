// Class and student records: adding, new classes, deleting everything with the answer
// sheets, and the ticket file's export and import; on every backend the tests have.
#include "Backends.h"
#include "Dbandstore.h"
#include "Djfile.h"
#include "Exportallowid.h"
#include "Files.h"
#include "Gbk.h"
#include "Importstudents.h"
#include "Messages.h"
#include "Storednames.h"
#include "Sturecords.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Each data function loops over this list, so every case runs once for each backend that
// testdb::Backends() returns.
QStringList backends()
{
    return testdb::Backends();
}

// Left-pads with spaces to 20 bytes. The max with 0 keeps the count from going negative, so a
// value of 20 or more bytes comes back unchanged. For example, "2" becomes 19 spaces followed by
// "2".
QByteArray right20(const QByteArray &v)
{
    return QByteArray(std::max<qsizetype>(20 - v.size(), 0), ' ') + v;
}

// Builds one ticket-file record of six right-aligned 20-byte fields, which is 120 bytes when no
// field is longer. Text fields go through ToGbk before padding, so the width counts encoded bytes,
// not characters. The seat is already bytes and is padded as given.
QByteArray line(const QString &school, const QString &grade, const QString &cls, const QByteArray &seat,
                const QString &name, const QString &ticket)
{
    return right20(ToGbk(school)) + right20(ToGbk(grade)) + right20(ToGbk(cls)) + right20(seat) +
           right20(ToGbk(name)) + right20(ToGbk(ticket));
}

} // namespace

// Each test slot reads its backend from its data row and opens its database through FRESH_DB with
// that backend.
class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, after every slot and row has finished.
    void cleanupTestCase() { testdb::DropPgDatabase(); }
    void addStudent_data();
    void addStudent();
    void newClass_data();
    void newClass();
    void deleteAll_data();
    void deleteAll();
    void importLines_data();
    void importLines();
    void roundTrip_data();
    void roundTrip();
    void ticketFileNameCannotSplit_data();
    void ticketFileNameCannotSplit();
};

// Each row gives the school, the seat text and the name for AddStudent, the expected TAddStudent
// result as an int, and the expected prompt text, which is empty when no prompt is wanted.
// addStudent always starts with one student at seat 1 of 一中/初一/1班, so school 一中 with seat 1 hits
// that student, while 二中 needs a new class.
void TestRecords::addStudent_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("school");
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    for (const QString &b : backends()) {
        // Starts a row named after the backend and the case, with the backend column already
        // filled, so each case streams only the other five columns.
        auto row = [&](const char *n) -> QTestData & {
            return QTest::addRow("%s %s", qPrintable(b), n) << b;
        };
        row("new student, new class")
            << u"二中"_s << u"4"_s << u"新生"_s << int(TAddStudent::Added) << QString();
        row("existing seat renamed") << u"一中"_s << u"1"_s << u"改名"_s << int(TAddStudent::Renamed)
                                     << QString();
        row("seat 0") << u"一中"_s << u"0"_s << u"A"_s << int(TAddStudent::BadSeat) << u"座号输入错误！"_s;
        row("seat not a number") << u"一中"_s << u"x"_s << u"A"_s << int(TAddStudent::BadSeat)
                                 << u"座号输入错误！"_s;
        row("name with a separator") << u"一中"_s << u"2"_s << u"a/b"_s << int(TAddStudent::BadName)
                                     << u"输入的姓名中不能含有以下字符：\\ / : * ? \" < > |，也不能为空！"_s;
        row("empty name") << u"一中"_s << u"2"_s << QString() << int(TAddStudent::BadName)
                          << u"输入的姓名中不能含有以下字符：\\ / : * ? \" < > |，也不能为空！"_s;
        // Ten two-byte GBK characters make exactly 20 bytes, so this row pins that a school of 20
        // bytes is already rejected.
        row("school of 20 bytes") << u"一二三四五六七八九十"_s << u"2"_s << u"A"_s
                                  << int(TAddStudent::SchoolTooLong) << u"学校名称太长，请重新输入！"_s;
        row("school with a colon") << u"C:中"_s << u"2"_s << u"A"_s << int(TAddStudent::BadSchool)
                                   << u"学校名称输入错误，请重新输入！"_s;
        row("no school") << QString() << u"2"_s << u"A"_s << int(TAddStudent::NoSchool)
                         << u"请输入学校名称！"_s;
    }
}

// Seeds one class and one student with ticket 0010001, then calls AddStudent with a counting
// ticket generator. On Added, the new student sorts last and has T1 from the first generator call.
// On every other result the single record keeps its ticket, the generator is never called, and
// only Renamed changes the name.
void TestRecords::addStudent()
{
    QFETCH(QString, backend);
    QFETCH(QString, school);
    QFETCH(QString, seat);
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(QString, message);
    FRESH_DB(fresh, backend);
    TExamDb db(fresh.db());
    const auto id = db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    QVERIFY(id);
    TStudentRow r = testdb::StudentRow(*id, 1, u"原名"_s, u"0010001"_s);
    QVERIFY(db.AddStudent(r));
    TCollectingPrompter sink;
    TStuRecords records(db, nullptr, &sink);
    int issued = 0;
    // issued is incremented before formatting, so the first call yields "T1". It also counts how
    // many tickets were requested.
    const auto next = [&] { return u"T%1"_s.arg(++issued); };
    QCOMPARE(int(records.AddStudent(school, u"初一"_s, u"1班"_s, seat, name, next)), result);
    // Prompts are joined with '|', so an extra prompt would change the string and fail the
    // compare. No prompts give an empty string, which matches QString() in the data.
    QCOMPARE(sink.texts().join(u'|'), message);
    const auto all = db.StudentsWithClasses();
    QVERIFY(all);
    if (result == int(TAddStudent::Added)) {
        QCOMPARE(all->size(), 2);
        QCOMPARE(all->last().school, school);
        QCOMPARE(all->last().student.allowId, u"T1"_s);
        QCOMPARE(all->last().student.seat, seat.toInt());
    } else {
        QCOMPARE(all->size(), 1);
        QCOMPARE(all->first().student.name, result == int(TAddStudent::Renamed) ? name : u"原名"_s);
        QCOMPARE(all->first().student.allowId, u"0010001"_s);
        QCOMPARE(issued, 0);
    }
}

// Before each row, the class 一中/初一/1班 already exists. The same triple gives Exists, the same grade
// and class under another school gives Added, and an empty class name gives EmptyName.
void TestRecords::newClass_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("school");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    for (const QString &b : backends()) {
        QTest::addRow("%s existing", qPrintable(b)) << b << u"一中"_s << u"1班"_s << int(TNewClass::Exists)
                                                    << u"“一中,初一,1班”已经存在,请重新输入!"_s;
        QTest::addRow("%s other school", qPrintable(b))
            << b << u"二中"_s << u"1班"_s << int(TNewClass::Added) << QString();
        QTest::addRow("%s empty", qPrintable(b))
            << b << u"一中"_s << QString() << int(TNewClass::EmptyName) << u"班别不能为空!"_s;
    }
}

void TestRecords::newClass()
{
    QFETCH(QString, backend);
    QFETCH(QString, school);
    QFETCH(QString, className);
    QFETCH(int, result);
    QFETCH(QString, message);
    FRESH_DB(fresh, backend);
    TExamDb db(fresh.db());
    QVERIFY(db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s));
    TCollectingPrompter sink;
    QCOMPARE(int(TStuRecords(db, nullptr, &sink).NewClass(school, u"初一"_s, className)), result);
    QCOMPARE(sink.texts().join(u'|'), message);
    // The class count rises to 2 only when the new class was added.
    QCOMPARE(db.AllClasses()->size(), result == int(TNewClass::Added) ? 2 : 1);
}

// The three rows are: a full run, a run whose progress callback stops when done reaches 3, and a
// run with the class table dropped.
void TestRecords::deleteAll_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("cancelAt"); // -1: never; -2: the class table is gone (an error)
    for (const QString &b : backends()) {
        QTest::addRow("%s all", qPrintable(b)) << b << -1;
        QTest::addRow("%s cancelled", qPrintable(b)) << b << 3;
        QTest::addRow("%s failed", qPrintable(b)) << b << -2;
    }
}

// Creates six students with seats 1 to 6. The first three are in 1班 and the rest in 2班, and each
// has a sheet saved under school, grade, class and seat.
void TestRecords::deleteAll()
{
    QFETCH(QString, backend);
    QFETCH(int, cancelAt);
    FRESH_DB(fresh, backend);
    testdb::TDbAndStore fx(fresh.db());
    QVERIFY(fx.ready);
    const auto a = fx.db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    const auto b = fx.db.AddClass(u"一中"_s, u"初一"_s, u"2班"_s);
    for (int i = 0; i < 6; ++i) {
        TStudentRow r = testdb::StudentRow(i < 3 ? *a : *b, i + 1, u"S"_s);
        QVERIFY(fx.db.AddStudent(r));
        QVERIFY(fx.store.Save({u"一中"_s, u"初一"_s, i < 3 ? u"1班"_s : u"2班"_s, i + 1}, "sheet"));
    }
    TCollectingPrompter sink;
    if (cancelAt == -2) {
        // A failure is reported alone: no completion message follows it.
        QSqlQuery(fresh.db()).exec(u"DROP TABLE \"Classes\""_s);
        // When the class table is missing, DeleteAll must return false, and the check below shows
        // the seat-1 sheet was not removed.
        QVERIFY(!TStuRecords(fx.db, &fx.store, &sink).DeleteAll());
        QCOMPARE(sink.texts(), QStringList{u"考生答卷删除失败！"_s});
        QVERIFY(fx.store.GetSize({u"一中"_s, u"初一"_s, u"1班"_s, 1}));
        return;
    }
    // The callback returns false when done equals cancelAt. With -1 it never stops. A cancelled
    // run still returns true and reports completion.
    QVERIFY(TStuRecords(fx.db, &fx.store, &sink).DeleteAll([&](qint64, qint64 done) {
        return done != cancelAt;
    }));
    QCOMPARE(sink.texts(), QStringList{u"考生答卷清除完成！"_s});
    const auto left = fx.db.StudentsWithClasses(); // only students whose class is still there
    // With cancelAt 3, 6 - 3 = 3 students remain and only one class is left. With -1, nothing
    // remains.
    QCOMPARE(left->size(), cancelAt < 0 ? 0 : 6 - cancelAt);
    // AllStudents must match the joined list, so no student row may outlive its class.
    QCOMPARE(fx.db.AllStudents()->size(), left->size());
    QCOMPARE(fx.db.AllClasses()->size(), cancelAt < 0 ? 0 : 1);
    QCOMPARE(fx.store.GetSize({u"一中"_s, u"初一"_s, u"1班"_s, 1}).has_value(), false);
    QCOMPARE(fx.store.GetSize({u"一中"_s, u"初一"_s, u"2班"_s, 6}).has_value(), cancelAt >= 0);
}

// The third column is the middle record of a three-record file whose other two records are valid.
// The length rows pin the accepted width: 120 to 123 bytes import all three, while 119 and 124
// bytes stop the import as damaged. A bad seat also stops it. Cancelling at index 3 leaves one
// student.
void TestRecords::importLines_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QByteArray>("third");
    QTest::addColumn<int>("imported");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("cancelAt"); // the line index whose progress report cancels; 0: never
    // good is six 20-byte fields, which is exactly 120 bytes.
    const QByteArray good = line(u"一中"_s, u"初一"_s, u"1班"_s, "2", u"学生"_s, u"123"_s);
    const QString stopped = u"文件已经被破坏，导入考生被迫中止！"_s;
    for (const QString &b : backends()) {
        auto row = [&](const char *n) -> QTestData & {
            return QTest::addRow("%s %s", qPrintable(b), n) << b;
        };
        row("120 bytes") << good << 3 << u"考生导入完成！"_s << 0;
        row("119 bytes") << good.left(119) << 0 << stopped << 0;
        row("121 bytes") << good + " " << 3 << u"考生导入完成！"_s << 0;
        row("123 bytes") << good + "   " << 3 << u"考生导入完成！"_s << 0;
        row("124 bytes") << good + "    " << 0 << stopped << 0;
        row("seat 0") << line(u"一中"_s, u"初一"_s, u"1班"_s, "0", u"学生"_s, u"1"_s) << 0 << stopped << 0;
        row("seat not a number") << line(u"一中"_s, u"初一"_s, u"1班"_s, "x", u"学生"_s, u"1"_s) << 0
                                 << stopped << 0;
        row("cancelled before the second student") << good << 1 << u"操作被用户中止！"_s << 3;
    }
}

// The old student and their sheet exist to show whether an import clears earlier records. A failed
// import must leave them, and a successful one must remove them.
void TestRecords::importLines()
{
    QFETCH(QString, backend);
    QFETCH(QByteArray, third);
    QFETCH(int, imported);
    QFETCH(QString, message);
    QFETCH(int, cancelAt);
    FRESH_DB(fresh, backend);
    testdb::TDbAndStore fx(fresh.db());
    QVERIFY(fx.ready);
    // An old student with a sheet: both go before the import.
    const auto old = fx.db.AddClass(u"旧校"_s, u"初三"_s, u"9班"_s);
    TStudentRow r = testdb::StudentRow(*old, 9, u"旧"_s);
    QVERIFY(fx.db.AddStudent(r));
    QVERIFY(fx.store.Save({u"旧校"_s, u"初三"_s, u"9班"_s, 9}, "sheet"));

    const QByteArray first = line(u"一中"_s, u"初一"_s, u"1班"_s, "1", u"甲"_s, u"0001"_s);
    const QString path = fx.dir.filePath(u"in.TXT"_s);
    // The layout is the header, a blank line, the first record, the record under test, and the
    // first record again, each ending in CRLF. The repeated first record still counts, so a good
    // middle line gives 3 imports.
    QVERIFY(test::WriteFile(path, TicketFileHeader() + "\r\n\r\n" + first + "\r\n" + third + "\r\n" + first +
                                      "\r\n"));
    TCollectingPrompter sink;
    const TImportResult result = ImportStudents(fx.db, &fx.store, path, &sink,
                                                [&](qint64, qint64 index) { return index != cancelAt; });
    QCOMPARE(sink.texts().join(u'|'), message);
    QCOMPARE(result.Imported, imported);
    const auto all = fx.db.StudentsWithClasses();
    if (imported == 0) {
        // A damaged file is found before anything is deleted: the old records stay.
        QCOMPARE(all->size(), 1);
        QCOMPARE(all->first().student.name, u"旧"_s);
        QVERIFY(fx.store.GetSize({u"旧校"_s, u"初三"_s, u"9班"_s, 9}));
        return;
    }
    QCOMPARE(all->size(), imported);
    QCOMPARE(all->first().student.name, u"甲"_s);
    QCOMPARE(all->first().student.allowId, u"0001"_s);
    QVERIFY(!fx.store.GetSize({u"旧校"_s, u"初三"_s, u"9班"_s, 9}));
    // value_or(-1) separates an empty result from the 0 this test expects for the removed class.
    QCOMPARE(fx.db.FindClass(u"旧校"_s, u"初三"_s, u"9班"_s).value_or(-1), 0);
}

void TestRecords::roundTrip_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &b : backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Exports three students to a nested directory and imports the file back. The rows include an
// empty ticket and plain ASCII text with an apostrophe and a space. Then each field is compared
// with the records from before the export.
void TestRecords::roundTrip()
{
    QFETCH(QString, backend);
    FRESH_DB(fresh, backend);
    TExamDb db(fresh.db());
    QTemporaryDir dir;
    const struct {
        QString school, grade, cls, name, ticket;
        int seat;
    } rows[] = {
        {u"一中"_s, u"初一"_s, u"1班"_s, u"张三"_s, u"0010001"_s, 1},
        {u"一中"_s, u"初一"_s, u"1班"_s, u"李四"_s, QString(), 2},
        {u"O'Brien School"_s, u"高三"_s, u"12班"_s, u"Ann Lee"_s, u"9"_s, 30},
    };
    for (const auto &x : rows) {
        const auto id = db.FindOrAddClass(x.school, x.grade, x.cls);
        TStudentRow r = testdb::StudentRow(*id, x.seat, x.name, x.ticket);
        QVERIFY(db.AddStudent(r));
    }
    TCollectingPrompter sink;
    // A file name containing "../" must give an empty path and leave the file-name prompt as the
    // latest message.
    QCOMPARE(ExportAllowID(db, dir.filePath(u"a/b"_s), u"../x"_s, &sink), QString());
    QCOMPARE(sink.texts().last(), u"文件名出错误，请重新输入！"_s);
    // A bare name gets ".TXT" appended. The next call shows that a name already ending in ".txt"
    // is used as given.
    const QString path = ExportAllowID(db, dir.filePath(u"a/b"_s), u"准考证"_s, &sink);
    QCOMPARE(path, dir.filePath(u"a/b/准考证.TXT"_s));
    QCOMPARE(ExportAllowID(db, dir.filePath(u"a/b"_s), u"list.txt"_s, &sink),
             dir.filePath(u"a/b/list.txt"_s));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith(QByteArray(TicketFileHeader() + "\r\n\r\n")));
    // The file holds the header, a blank line and three records. Index 2 is therefore the first
    // record, which must be exactly 120 bytes.
    QCOMPARE(SplitLines(bytes).size(), 5);
    QCOMPARE(SplitLines(bytes)[2].size(), 120);
    QCOMPARE(SplitLines(bytes)[2], line(u"一中"_s, u"初一"_s, u"1班"_s, "1", u"张三"_s, u"0010001"_s));

    const auto before = db.StudentsWithClasses();
    // Clearing the prompts means the next compare sees only what the import reported.
    sink.messages.clear();
    QCOMPARE(ImportStudents(db, nullptr, path, &sink).Imported, 3);
    QCOMPARE(sink.texts(), QStringList{u"考生导入完成！"_s});
    const auto after = db.StudentsWithClasses();
    QCOMPARE(after->size(), before->size());
    for (qsizetype i = 0; i < after->size(); ++i) {
        QCOMPARE(after->at(i).school, before->at(i).school);
        QCOMPARE(after->at(i).grade, before->at(i).grade);
        QCOMPARE(after->at(i).className, before->at(i).className);
        QCOMPARE(after->at(i).student.seat, before->at(i).student.seat);
        QCOMPARE(after->at(i).student.name, before->at(i).student.name);
        QCOMPARE(after->at(i).student.allowId, before->at(i).student.allowId);
    }
    sink.messages.clear();
    // A missing file must give NoFile and a prompt naming the path. The count below shows it
    // deletes nothing.
    QCOMPARE(int(ImportStudents(db, nullptr, dir.filePath(u"none.TXT"_s), &sink).Status),
             int(TImport::NoFile));
    QCOMPARE(sink.texts().join(u'|'), u"文件:"_s + dir.filePath(u"none.TXT"_s) + u" 不存在，请重新指定！"_s);
    QCOMPARE(db.AllStudents()->size(), 3); // nothing deleted for a missing file
}

void TestRecords::ticketFileNameCannotSplit_data()
{
    // Rows come from test::StoredNameRows and carry a stored name and the form it should be
    // written in.
    test::StoredNameRows();
}

// Exports one student whose name comes from each row, on sqlite only. The file must still split
// into exactly three pieces: the header, the blank line and one record. The record carries the
// row's shown form of the name, so the name can never break the record across lines.
void TestRecords::ticketFileNameCannotSplit()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    FRESH_DB(fresh, u"sqlite"_s);
    TExamDb db(fresh.db());
    QTemporaryDir dir;
    const auto id = db.FindOrAddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    QVERIFY(db.AddStudent(testdb::StudentRow(*id, 1, name, u"0010001"_s)));
    TCollectingPrompter sink;
    const QString path = ExportAllowID(db, dir.path(), u"准考证"_s, &sink);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = SplitLines(f.readAll());
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[2], line(u"一中"_s, u"初一"_s, u"1班"_s, "1", shown, u"0010001"_s));
}

// QTEST_GUILESS_MAIN provides main without a GUI application. The .moc include supplies the
// meta-object code for the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
