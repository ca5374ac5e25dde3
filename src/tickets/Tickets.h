#pragma once
// TTicketBook: admission-ticket numbers of the students in the database. The rules of a
// number typed by hand, the generation of numbers for every student (sequential or a
// random permutation) and the filters of the program's student grid.
#include "Examdb.h"

#include <QString>

#include <functional>

class QRandomGenerator;

namespace exam
{

class TPrompter;

enum TBuildMode { bmSequential = 1, bmRandom = 2 };

// Numbers of this many characters are issued by the console itself.
constexpr int kReservedTicketLength = 7;
constexpr int kMaxTicketBytes = 10;

// The student a hand-typed number is for, as the entry dialog shows him.
struct TTicketTarget {
    QString school;
    QString grade;
    QString className;
    int seat = 0;
};

enum class TManualEntry {
    Written,   // name and number stored
    Unchanged, // the number is already this student's under this name
    NoName,    // focus the name field
    BadNumber, // empty, too long, used by another student or reserved: focus the number field
    Gone,      // the student's row is gone: nothing written, the user was told
    DbError,
};

class TTicketBook
{
public:
    explicit TTicketBook(TExamDb &db) : FDb(db) {}

    // Checks and stores a number typed for a student; refusals are reported to the sink
    // with the program's texts. Leading and trailing spaces of the number are dropped.
    TManualEntry ManualEntry(const TTicketTarget &target, const QString &name, const QString &number,
                             TPrompter *sink);

    // Numbers for every student in class and seat order, in one transaction: 1..n
    // (sequential) or a permutation of 0..n-1 (random), zero-padded to `digits`. When a
    // write fails everything is rolled back and every number stays as it was. `progress`
    // is told the percentage done; returning false from it cancels (rolled back too).
    // The count of numbers given; none when it failed or was cancelled.
    std::optional<qsizetype> BuildTickets(TBuildMode mode, int digits,
                                          const std::function<bool(int)> &progress = {},
                                          QRandomGenerator *random = nullptr);

    // "%0*d": at least `digits` digits, zero-padded on the left.
    static QString FormatTicket(qint64 value, int digits);

    // The filter of the student grid from the three combos (index 0 means "all").
    static TClassFilter GridFilter(int schoolIndex, const QString &school, int gradeIndex,
                                   const QString &grade, int classIndex, const QString &className);
    // The entries of the three combos below their "all" entry.
    DbResult<QStringList> GradeChoices(int schoolIndex, const QString &school);
    DbResult<QStringList> ClassChoices(int schoolIndex, const QString &school, int gradeIndex,
                                       const QString &grade);
    DbResult<QList<TStudentIdentity>> GridRows(const TClassFilter &filter)
    {
        return FDb.StudentsWithClasses(filter);
    }

private:
    TExamDb &FDb;
};

// The manual-entry dialog's rows (every student with his class, in class and seat order)
// and its position; the fields always show the current row. After a number is stored or
// found unchanged the position moves to the next row.
class TManualInput
{
public:
    explicit TManualInput(TExamDb &db) : FDb(db), FBook(db) {}
    bool Reload();
    const QList<TStudentIdentity> &Rows() const { return FRows; }
    const TStudentIdentity *Current() const;
    int Position = -1;
    void Move(int position);
    void First() { Move(0); }
    void Prior() { Move(Position - 1); }
    void Next() { Move(Position + 1); }
    void Last() { Move(int(FRows.size()) - 1); }
    // "修改(&M)" for the current row.
    TManualEntry Modify(const QString &name, const QString &number, TPrompter *sink);

private:
    TExamDb &FDb;
    TTicketBook FBook;
    QList<TStudentIdentity> FRows;
};

} // namespace exam
