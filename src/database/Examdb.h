#pragma once
// TExamDb: every statement the programs issue on the exam database. Values are always
// bound as parameters, never put into the statement text, so any name (一中', O'Brien)
// works in every operation. A failed statement makes the function return nothing (or
// false); LastError() then tells why. The object must not outlive its connection.
#include "Dialect.h"
#include "Seatkey.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>
#include <unordered_map>

namespace exam
{

// Result of a statement: nothing when the database reported an error.
template <class T> using DbResult = std::optional<T>;

struct TClassRow {
    QString school;
    QString grade;
    QString name;
    int id = 0; // 班号

    // The key of a seat in this class.
    TSeatKey SeatKey(int seat) const { return {school, grade, name, seat}; }
};

struct TStudentRow {
    int classId = 0;   // 班号
    int seat = 0;      // 座号
    QString name;      // 姓名
    QString allowId;   // 准考证号
    int state = 0;     // 状态
    int total = 0;     // 总成绩
    int choice = 0;    // 选择题
    int fillIn = 0;    // 填空题
    int typing = 0;    // 文字录入
    int operation = 0; // 上机操作
};

// A student together with the names of his class.
struct TStudentIdentity {
    QString school;
    QString grade;
    QString className;
    TStudentRow student;
};

// Restricts a listing to a school, grade or class; an empty text matches any.
struct TClassFilter {
    QString school;
    QString grade;
    QString className;
};

struct TUserRow {
    QString name;
    QString password; // the stored value (a hash)
};

class TExamDb
{
public:
    explicit TExamDb(QSqlDatabase db);

    QSqlDatabase Database() const { return FDb; }
    // The SQL dialect of the DBMS behind the connection.
    const TDialect &Dialect() const { return FDialect; }
    QString LastError() const { return FError; }

    // --- Classes -------------------------------------------------------------------
    DbResult<QStringList> Schools();
    DbResult<QStringList> Grades(const QString &school);
    DbResult<QStringList> AllGrades();
    DbResult<QStringList> ClassNames(const QString &school, const QString &grade);
    // Distinct class names of the classes that pass the filter.
    DbResult<QStringList> ClassNames(const TClassFilter &filter);
    // Classes of a grade with their numbers, in the order of their numbers.
    DbResult<QList<TClassRow>> ClassesOf(const QString &school, const QString &grade);
    DbResult<QList<TClassRow>> AllClasses();
    // Number of the class named by the triple; 0 when there is none.
    DbResult<int> FindClass(const QString &school, const QString &grade, const QString &className);
    DbResult<std::optional<TClassRow>> ClassById(int classId);
    // Appends a class and returns its new number.
    DbResult<int> AddClass(const QString &school, const QString &grade, const QString &className);
    // The number of the class; the class is appended first when it does not exist.
    DbResult<int> FindOrAddClass(const QString &school, const QString &grade, const QString &className);
    bool DeleteClass(int classId);
    bool DeleteAllClasses();

    // --- Students ------------------------------------------------------------------
    // The students of a class in seat order.
    DbResult<QList<TStudentRow>> StudentsOfClass(int classId);
    DbResult<std::optional<TStudentRow>> Student(int classId, int seat);
    DbResult<std::optional<TStudentRow>> StudentByAllowID(const QString &ticket);
    // The student with this ticket and the names of his class; nothing found when either
    // the student or his class is missing.
    DbResult<std::optional<TStudentIdentity>> LookupByAllowID(const QString &ticket);
    // The student at the seat; nothing found when the class or the student is missing.
    DbResult<std::optional<TStudentRow>> LookupStudent(const TSeatKey &key);
    // Students with the names of their classes, filtered, in class and seat order.
    DbResult<QList<TStudentIdentity>> StudentsWithClasses(const TClassFilter &filter = {});
    // Every row of Students (also those whose class is gone), in class and seat order.
    DbResult<QList<TStudentRow>> AllStudents();
    bool AddStudent(const TStudentRow &row);
    // Appends many students in one transaction (all or nothing).
    bool AddStudents(const QList<TStudentRow> &rows);
    // The console's record of a state change (a login, a registration, a stored sheet):
    // the class is created when missing, the student appended when missing, else his
    // state set and his name replaced when a name is given (the ticket stays). One
    // transaction.
    bool SaveStudentState(const TSeatKey &key, int state, const QString &ticket, const QString &name);
    bool SetStudentState(int classId, int seat, int state);
    // The marking program's write-back: state and the five score columns.
    bool SetScores(const TStudentRow &row);
    bool SetAllowID(int classId, int seat, const QString &ticket);
    bool SetNameAndAllowID(int classId, int seat, const QString &name, const QString &ticket);
    // New tickets for many students in one transaction (all or nothing).
    bool SetAllowIDs(const QList<TStudentRow> &rows);
    bool DeleteStudent(int classId, int seat);
    bool DeleteStudentsOfClass(int classId);
    bool DeleteAllStudents();

    // --- AllowID counter -----------------------------------------------------------
    // Raises the counter of admission tickets: the larger of the stored counter and
    // `atLeast`, plus one, stored and returned. One transaction.
    DbResult<int> NextAllowIDCounter(int atLeast);

    // --- Score backups -------------------------------------------------------------
    DbResult<QStringList> BackupTimes();
    // Copies Classes and Students into the backup tables under the time text.
    bool CreateBackup(const QString &time);
    // Replaces Classes and Students by the backup set; students follow their class to
    // its new number (matched by school, grade and class name). One transaction.
    bool RestoreBackup(const QString &time);
    bool DeleteBackup(const QString &time);

    // --- Users ---------------------------------------------------------------------
    // Users in the table's order.
    DbResult<QList<TUserRow>> Users();
    DbResult<std::optional<QString>> UserPassword(const QString &name);
    bool AddUser(const QString &name, const QString &password);
    bool SetUserPassword(const QString &name, const QString &password);
    // Deletes the user unless he is the only one left; true when a row was deleted.
    DbResult<bool> DeleteUserUnlessLast(const QString &name);

private:
    // Prepares (once per statement text, its bracketed names quoted for the DBMS), binds
    // and runs; nothing on error.
    QSqlQuery *run(const QString &sql, const QVariantList &args = {});
    bool exec(const QString &sql, const QVariantList &args = {});
    bool fail(const QString &text);
    bool begin();
    bool commit();
    void rollback();
    DbResult<QList<TStudentRow>> studentRows(const QString &sql, const QVariantList &args);
    // The lowest number of the classes so named, or with `newest` the highest; 0 when none is.
    DbResult<int> classNumber(bool newest, const QString &school, const QString &grade,
                              const QString &className);

    QSqlDatabase FDb;
    QString FError;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> FPrepared;
    TDialect FDialect;
};

} // namespace exam
