#pragma once
// TStuRecords: the console's changes to the class and student records: adding or
// renaming a student, a new class, and deleting every answer sheet and record. Messages
// go to a sink with the console's texts; long runs report progress and can be cancelled.
#include "Examdb.h"

#include <QString>

#include <functional>

namespace exam
{

class TDJFile;
class TPrompter;

// Told (rows in all, rows done); returns false to cancel.
using TProgressFn = std::function<bool(qint64 total, qint64 done)>;

// Characters a student's name or a school name may not hold (they are folder names).
bool HasForbiddenNameChar(const QString &text);

enum class TAddStudent {
    Added,   // appended with a new ticket
    Renamed, // the seat existed: the name changed, the ticket stayed
    BadSeat,
    BadName,
    NoSchool,
    NoGrade,
    NoClass,
    SchoolTooLong,
    BadSchool,
    DbError,
};

enum class TNewClass { Added, EmptyName, Exists, DbError };

class TStuRecords
{
public:
    TStuRecords(TExamDb &db, TDJFile *store, TPrompter *sink) : FDb(db), FStore(store), FPrompter(sink) {}

    // Adds the student at the seat (text of the seat field) of the class, creating the
    // class when missing. A new student's ticket comes from `nextAllowId`.
    TAddStudent AddStudent(const QString &school, const QString &grade, const QString &className,
                           const QString &seatText, const QString &name,
                           const std::function<QString()> &nextAllowId);

    TNewClass NewClass(const QString &school, const QString &grade, const QString &className);

    // Deletes every student (with his answer sheet) and then every class. A cancel keeps
    // the students not yet reached and every class that still has a student. With
    // `quiet` no message is shown (the import's clearing). False on an error.
    bool DeleteAll(const TProgressFn &progress = {}, bool quiet = false);

private:
    TExamDb &FDb;
    TDJFile *FStore;
    TPrompter *FPrompter;
};

} // namespace exam
