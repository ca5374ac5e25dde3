// ticketbench: prints how ticket work compares with a plain baseline in the same run.
//  1. Generating tickets for 100 000 students (TTicketBook::BuildTickets, sequential)
//     against a bare prepared UPDATE loop over the same rows in one transaction.
//  2. Importing 10 000 students from a ticket file (ImportStudents) against the same
//     class and student inserts done directly with prepared statements in one transaction.
#include "Connection.h"
#include "Examdb.h"
#include "Exportallowid.h"
#include "Importstudents.h"
#include "Tickets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Opens the database file, aborting through qFatal with the error text on failure, so callers
// never receive a null connection.
std::unique_ptr<TDbConnection> openDb(const QString &file)
{
    TDbSettings s;
    s.database = file;
    QString error;
    auto conn = TDbConnection::Open(s, &error);
    if (!conn)
        qFatal("open: %s", qPrintable(error));
    return conn;
}

// Adds students in classes of 50 and gives each row the class id i/50+1 and the seat i%50+1,
// counting classes in the order AddClass is called. For example, i = 123 is class 3, seat 24.
QList<TStudentRow> fill(TExamDb &db, int students)
{
    QList<TStudentRow> rows;
    for (int i = 0; i < students; ++i) {
        if (i % 50 == 0)
            db.AddClass(u"一中"_s, u"初一"_s, u"%1班"_s.arg(i / 50 + 1));
        TStudentRow r;
        r.classId = i / 50 + 1;
        r.seat = i % 50 + 1;
        r.name = u"学生%1"_s.arg(i);
        rows << r;
    }
    db.AddStudents(rows);
    return rows;
}

void generation(const QString &dir)
{
    constexpr int kStudents = 100000;
    auto a = openDb(dir + u"/gen-a.db"_s);
    // Two identically filled databases let the bare loop and BuildTickets each start from
    // untouched rows.
    auto b = openDb(dir + u"/gen-b.db"_s);
    TExamDb dbA(a->Database()), dbB(b->Database());
    const QList<TStudentRow> rows = fill(dbA, kStudents);
    fill(dbB, kStudents);

    QElapsedTimer t;
    t.start();
    {
        QSqlDatabase db = b->Database();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(u"UPDATE Students SET 准考证号 = ? WHERE 班号 = ? AND 座号 = ?"_s);
        for (int i = 0; i < rows.size(); ++i) {
            // Positional bindings are consumed by exec(), so each iteration binds a fresh ticket,
            // class and seat in the statement's order.
            q.addBindValue(TTicketBook::FormatTicket(i + 1, 6));
            q.addBindValue(rows[i].classId);
            q.addBindValue(rows[i].seat);
            q.exec();
        }
        db.commit();
    }
    const double baseline = t.nsecsElapsed() / 1e6;
    t.restart();
    TTicketBook book(dbA);
    // The callback accepts every value it is given.
    const bool ok = book.BuildTickets(bmSequential, 6, [](int) { return true; });
    const double generated = t.nsecsElapsed() / 1e6;
    std::printf("tickets for %d students: bare UPDATE loop %.1f ms, BuildTickets %.1f ms%s\n", kStudents,
                baseline, generated, ok ? "" : " (FAILED)");
    std::printf("ratio generation / UPDATE loop: %.2f  (target at most 2)\n", generated / baseline);
}

void import(const QString &dir)
{
    constexpr int kStudents = 10000;
    // The file is the header, an empty line, and then one CRLF-terminated line per student.
    // Classes hold 50 students each, so 10 000 students give 200 classes, and ticket numbers run
    // from 1000000 to 1009999.
    QByteArray file = TicketFileHeader() + "\r\n\r\n";
    for (int i = 0; i < kStudents; ++i)
        file += TicketLine(u"一中"_s, u"初一"_s, u"%1班"_s.arg(i / 50 + 1), i % 50 + 1, u"学生%1"_s.arg(i),
                           QString::number(1000000 + i)) +
                "\r\n";
    const QString path = dir + u"/tickets.TXT"_s;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(file);
    f.close();

    // imp-a receives ImportStudents and imp-b the direct inserts; both start empty.
    auto a = openDb(dir + u"/imp-a.db"_s);
    auto b = openDb(dir + u"/imp-b.db"_s);
    QElapsedTimer t;
    t.start();
    {
        QSqlDatabase db = b->Database();
        db.transaction();
        QSqlQuery cls(db), stu(db);
        cls.prepare(u"INSERT INTO Classes (学校, 年段, 班级) VALUES (?, ?, ?)"_s);
        // The statement the import issues: every column, state and scores 0.
        stu.prepare(
            u"INSERT INTO Students (班号, 座号, 姓名, 准考证号, 状态, 总成绩, 选择题, 填空题, 文字录入, "
            "上机操作) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        for (int i = 0; i < kStudents; ++i) {
            if (i % 50 == 0) {
                cls.addBindValue(u"一中"_s);
                cls.addBindValue(u"初一"_s);
                cls.addBindValue(u"%1班"_s.arg(i / 50 + 1));
                cls.exec();
            }
            stu.addBindValue(i / 50 + 1);
            stu.addBindValue(i % 50 + 1);
            stu.addBindValue(u"学生%1"_s.arg(i));
            stu.addBindValue(QString::number(1000000 + i));
            // Six zeros fill the state and the five score columns.
            for (int k = 0; k < 6; ++k)
                stu.addBindValue(0);
            stu.exec();
        }
        db.commit();
    }
    // Only the direct inserts are timed here; wrapping the import database in TExamDb happens
    // before the clock restarts.
    const double baseline = t.nsecsElapsed() / 1e6;
    TExamDb dbA(a->Database());
    t.restart();
    const TImportResult r = ImportStudents(dbA, nullptr, path, nullptr);
    const double imported = t.nsecsElapsed() / 1e6;
    std::printf("import of %d students: direct inserts %.1f ms, ImportStudents %.1f ms (%d imported)\n",
                kStudents, baseline, imported, r.Imported);
    std::printf("ratio import / direct inserts: %.2f  (target at most 2)\n", imported / baseline);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Both benches share the temporary folder but use different file names, and the folder is
    // removed when `dir` goes out of scope.
    generation(dir.path());
    import(dir.path());
    return 0;
}
