// examtool db: creating the exam database and read-only listings for administrators.
#include "Commands.h"
#include "Exitcode.h"

#include "Connection.h"
#include "Examdb.h"

#include <functional>

namespace examtool
{

namespace
{

// Reads the connection settings and opens the database; on failure it writes the reason to stderr
// and returns null, and every caller tests for that before touching the database.
std::unique_ptr<exam::TDbConnection> open(Io &io)
{
    QString error;
    auto conn = exam::TDbConnection::Open(exam::TDbSettings::Read(), &error);
    if (!conn)
        io.err << "cannot open the database: " << error << '\n';
    return conn;
}

// Opens the database and runs one command on it; ExitFailed when it cannot be opened.
int withDb(Io &io, const std::function<int(exam::TExamDb &)> &command)
{
    // The connection is held in a local here, so it stays open for as long as the command runs on
    // the TExamDb built from it.
    const auto conn = open(io);
    if (!conn)
        return exam::ExitFailed;
    exam::TExamDb db(conn->Database());
    return command(db);
}

// Returns ExitFailed, so callers can report the database's last error and leave in a single return
// statement.
int dbError(Io &io, const exam::TExamDb &db)
{
    io.err << "database error: " << db.LastError() << '\n';
    return exam::ExitFailed;
}

// Works on the connection itself rather than through withDb, because creating the tables is a
// connection call, not a TExamDb one.
int init(Io &io)
{
    const auto conn = open(io);
    if (!conn)
        return exam::ExitFailed;
    if (const exam::TResult<void> made = conn->CreateTables(); !made) {
        io.err << "cannot create the tables: " << made.Text() << '\n';
        return exam::ExitFailed;
    }
    // The settings are read a second time here, only to name the database in the success line.
    io.out << "database ready: " << exam::TDbSettings::Read().database << '\n';
    return exam::ExitOk;
}

// Prints one line per row of a database read, or the database's error when the read failed.
template <class Rows, class Line>
int printRows(const exam::TExamDb &db, Io &io, const std::optional<Rows> &rows, Line line)
{
    // An empty optional means the read failed. An empty list is a successful read and prints
    // nothing.
    if (!rows)
        return dbError(io, db);
    for (const auto &row : *rows)
        io.out << line(row) << '\n';
    return exam::ExitOk;
}

int users(exam::TExamDb &db, Io &io)
{
    return printRows(db, io, db.Users(), [](const exam::TUserRow &u) { return u.name; });
}

int classes(exam::TExamDb &db, Io &io)
{
    // Each class prints as one tab-separated line: id, school, grade, name.
    return printRows(db, io, db.AllClasses(), [](const exam::TClassRow &c) {
        return QStringList{QString::number(c.id), c.school, c.grade, c.name}.join(u'\t');
    });
}

// Every student, or those of one class.
int students(exam::TExamDb &db, Io &io, std::optional<int> classId)
{
    QList<exam::TStudentRow> rows;
    // With a class number only that class is read; otherwise every student is read and just the
    // student part of each combined entry is kept, so both paths print the same columns.
    if (classId) {
        const auto r = db.StudentsOfClass(*classId);
        if (!r)
            return dbError(io, db);
        rows = *r;
    } else {
        const auto r = db.StudentsWithClasses();
        if (!r)
            return dbError(io, db);
        for (const auto &s : *r)
            rows.append(s.student);
    }
    for (const exam::TStudentRow &s : rows)
        io.out << s.classId << '\t' << s.seat << '\t' << s.name << '\t' << s.allowId << '\t' << s.state
               << '\t' << s.total << '\n';
    return exam::ExitOk;
}

// A class with COUNT students "学生01".. in seats 1..COUNT; with a prefix, the students
// get the tickets PREFIX01...
int addClass(exam::TExamDb &db, Io &io, const QStringList &args, int count)
{
    // The arguments are SCHOOL, GRADE and CLASS, in that order. When a matching class is found it
    // is reused rather than added again.
    const auto id = db.FindOrAddClass(args.at(1), args.at(2), args.at(3));
    if (!id)
        return dbError(io, db);
    QList<exam::TStudentRow> rows;
    // A count of 0 gives an empty row list, so AddStudents receives no rows.
    for (int seat = 1; seat <= count; ++seat) {
        exam::TStudentRow r;
        r.classId = *id;
        r.seat = seat;
        // The seat number is padded to at least two digits: seat 7 gives 07, and seat 123 stays
        // 123.
        r.name = QStringLiteral("学生%1").arg(seat, 2, 10, QLatin1Char('0'));
        // Six arguments mean a ticket prefix was given. For example, prefix "A" and seat 3 give
        // the ticket "A03"; without a prefix the ticket field is left at its default.
        if (args.size() == 6)
            r.allowId = args.at(5) + QStringLiteral("%1").arg(seat, 2, 10, QLatin1Char('0'));
        r.state = 1;
        rows.append(r);
    }
    // All students go to the database in one AddStudents call, after the whole list is built.
    if (!db.AddStudents(rows))
        return dbError(io, db);
    io.out << *id << '\n';
    return exam::ExitOk;
}

} // namespace

int DbCommand(const QStringList &args, Io &io)
{
    // value(0) gives an empty string when there are no arguments, so an empty command falls
    // through to the usage text.
    const QString cmd = args.value(0);
    if (cmd == QLatin1String("init") && args.size() == 1)
        return init(io);
    if (cmd == QLatin1String("users") && args.size() == 1)
        return withDb(io, [&](exam::TExamDb &db) { return users(db, io); });
    if (cmd == QLatin1String("classes") && args.size() == 1)
        return withDb(io, [&](exam::TExamDb &db) { return classes(db, io); });
    if (cmd == QLatin1String("students") && args.size() <= 2) {
        std::optional<int> classId;
        if (args.size() == 2) {
            bool ok = false;
            // A class number that is not an integer is a usage error, and the database is never
            // opened.
            classId = args.at(1).toInt(&ok);
            if (!ok) {
                io.err << "not a class number: " << args.at(1) << '\n';
                return exam::ExitUsage;
            }
        }
        return withDb(io, [&](exam::TExamDb &db) { return students(db, io, classId); });
    }
    if (cmd == QLatin1String("addclass") && (args.size() == 5 || args.size() == 6)) {
        bool ok = false;
        const int count = args.at(4).toInt(&ok);
        // The student count must be an integer from 0 to 999; anything else is a usage error
        // reported before the database is opened.
        if (!ok || count < 0 || count > 999) {
            io.err << "not a student count: " << args.at(4) << '\n';
            return exam::ExitUsage;
        }
        // The lambda captures args and count by reference. This works because withDb calls it
        // before returning.
        return withDb(io, [&](exam::TExamDb &db) { return addClass(db, io, args, count); });
    }
    io.err << "usage: examtool db init | users | classes | students [CLASS-NUMBER]"
              " | addclass SCHOOL GRADE CLASS COUNT [TICKET-PREFIX]\n";
    return exam::ExitUsage;
}

} // namespace examtool
