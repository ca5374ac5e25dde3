/*
 * Keeps the admission-ticket numbers of the students. ManualEntry checks a hand-typed number in a
 * fixed order (name, length, holder, reserved length, the row still there) and writes it only when
 * every check passes. BuildTickets gives every student a number inside one transaction.
 * TManualInput holds the entry dialog's rows and position, passes each edit to a TTicketBook on
 * the same database and moves the position by the result.
 */
#include "Tickets.h"

#include "Gbk.h"
#include "Messages.h"
#include "Named.h"
#include "Ticketsdebug.h"
#include "Transaction.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>

#include <numeric>

namespace exam
{

using namespace Qt::StringLiterals;

TManualEntry TTicketBook::ManualEntry(const TTicketTarget &target, const QString &name,
                                      const QString &numberIn, TPrompter *sink)
{
    // Only the number is trimmed, before every check, so " 123 " is checked and stored as "123";
    // the name is used as given.
    const QString number = numberIn.trimmed();
    const QString hint = u"提示"_s;
    if (name.isEmpty()) {
        Report(sink, u"请输入考生姓名！"_s, hint, MsgIcon::Information);
        return TManualEntry::NoName;
    }
    // A name IsValidName refuses ends as NoName with no further message here.
    if (!IsValidName(name, sink))
        return TManualEntry::NoName;
    if (number.isEmpty()) {
        Report(sink, u"请输入准考证号！"_s, hint, MsgIcon::Information);
        return TManualEntry::BadNumber;
    }
    // The length is counted in GBK bytes, not characters: a Chinese character takes two, so five
    // of them already reach the limit of 10.
    if (ToGbk(number).size() > kMaxTicketBytes) {
        Report(sink, u"准考证号最多只允许10个字符！"_s, hint, MsgIcon::Information);
        return TManualEntry::BadNumber;
    }
    // An empty outer result is a database failure; an empty inner one means no student holds the
    // number.
    const auto owner = FDb.LookupByAllowID(number);
    if (!owner)
        return TManualEntry::DbError;
    if (*owner) {
        const TStudentIdentity &o = **owner;
        // A number held by the same seat of the same class is this student's own; one held by
        // anyone else is refused, with the holder shown.
        if (o.school != target.school || o.grade != target.grade || o.className != target.className ||
            o.student.seat != target.seat) {
            Report(sink,
                   u"准考证号 "_s + number + u" 已被以下考生使用:\r\n\r\n"_s + u"    学校: "_s + o.school +
                       u"\r\n    年段: "_s + o.grade + u"\r\n    班别: "_s + o.className +
                       u"\r\n    座号: "_s + QString::number(o.student.seat) + u"\r\n    姓名: "_s +
                       o.student.name,
                   u"错误"_s, MsgIcon::Error);
            return TManualEntry::BadNumber;
        }
        if (o.student.name == name)
            return TManualEntry::Unchanged;
    } else if (ToGbk(number).size() == kReservedTicketLength) {
        Report(sink, u"长度为7位的准考证号，保留给系统使用，请重新输入！"_s, hint, MsgIcon::Information);
        return TManualEntry::BadNumber;
    }
    // The class and the student are looked up again: a row deleted meanwhile is reported,
    // never replaced by an edit of another row.
    const DbResult<int> classId = FDb.FindClass(target.school, target.grade, target.className);
    if (!classId)
        return TManualEntry::DbError;
    std::optional<TStudentRow> student;
    // A class id of 0 or less means no such class, so `student` stays empty and the entry is
    // reported Gone.
    if (*classId > 0) {
        const auto found = FDb.Student(*classId, target.seat);
        if (!found)
            return TManualEntry::DbError;
        student = *found;
    }
    if (!student) {
        Report(sink, u"该考生的记录已不存在，准考证号没有修改！"_s, u"错误"_s, MsgIcon::Error);
        return TManualEntry::Gone;
    }
    return FDb.SetNameAndAllowID(*classId, target.seat, name, number) ? TManualEntry::Written
                                                                      : TManualEntry::DbError;
}

QString TTicketBook::FormatTicket(qint64 value, int digits)
{
    // std::max keeps a negative `digits` from reaching arg, where a negative width would pad on
    // the right. FormatTicket(42, 5) gives "00042"; a longer value is not cut:
    // FormatTicket(123456, 3) gives "123456".
    return u"%1"_s.arg(value, std::max(digits, 0), 10, QLatin1Char('0'));
}

std::optional<qsizetype> TTicketBook::BuildTickets(TBuildMode mode, int digits,
                                                   const std::function<bool(int)> &progress,
                                                   QRandomGenerator *random)
{
    // A failed generation leaves every number as it was; the log says why.
    auto failed = [](const QString &why) -> std::optional<qsizetype> {
        qCWarning(lcTickets).noquote()
            << "the generation of admission tickets failed, every number is as it was:" << why;
        return std::nullopt;
    };
    const DbResult<QList<TStudentRow>> rows = FDb.AllStudents();
    if (!rows)
        return failed(FDb.LastError());
    const qsizetype n = rows->size();
    QList<qint64> values(n);
    // Random: a Fisher–Yates shuffle of 0..n-1, each position i swapped with a uniform index in
    // 0..i (bounded(i + 1)). Sequential: 1..n, so three students get 1, 2, 3.
    if (mode == bmRandom) {
        std::iota(values.begin(), values.end(), qint64(0));
        QRandomGenerator *rng = random ? random : QRandomGenerator::global();
        for (qsizetype i = n - 1; i > 0; --i)
            std::swap(values[i], values[qsizetype(rng->bounded(quint64(i) + 1))]);
    } else {
        std::iota(values.begin(), values.end(), qint64(1));
    }
    QSqlDatabase db = FDb.Database();
    // Every write runs inside this transaction, so a rollback restores all the numbers.
    if (const QSqlError e = BeginWrite(db); e.isValid())
        return failed(e.text());
    // With fewer than 100 students `step` is 0 and progress hears only the final 100; with 300,
    // step is 3 and the percentage rises by one every three rows.
    const qsizetype step = n / 100;
    int percent = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const TStudentRow &r = rows->at(i);
        if (!FDb.SetAllowID(r.classId, r.seat, FormatTicket(values[i], digits))) {
            const QString why = FDb.LastError();
            db.rollback();
            return failed(why);
        }
        // A cancel rolls back and returns nothing without a log line, unlike a failure.
        if (progress && step > 0 && (i + 1) % step == 0 && !progress(++percent)) {
            db.rollback();
            return std::nullopt;
        }
    }
    if (!db.commit()) {
        const QString why = db.lastError().text();
        db.rollback();
        return failed(why);
    }
    // Called after the commit so 100 means the numbers are stored.
    if (progress)
        progress(100);
    return n;
}

TClassFilter TTicketBook::GridFilter(int schoolIndex, const QString &school, int gradeIndex,
                                     const QString &grade, int classIndex, const QString &className)
{
    TClassFilter f;
    // Index 0 is the "all" entry, so its field stays empty and does not restrict the grid.
    if (schoolIndex > 0)
        f.school = school;
    if (gradeIndex > 0)
        f.grade = grade;
    if (classIndex > 0)
        f.className = className;
    return f;
}

DbResult<QStringList> TTicketBook::GradeChoices(int schoolIndex, const QString &school)
{
    // An index below 1 (0 for "all", -1 for an empty combo) lists the grades of every school.
    return schoolIndex < 1 ? FDb.AllGrades() : FDb.Grades(school);
}

DbResult<QStringList> TTicketBook::ClassChoices(int schoolIndex, const QString &school, int gradeIndex,
                                                const QString &grade)
{
    // The class index 0 leaves the filter with only school and grade.
    return FDb.ClassNames(GridFilter(schoolIndex, school, gradeIndex, grade, 0, QString()));
}

} // namespace exam

namespace exam
{

bool TManualInput::Reload()
{
    const auto rows = FDb.StudentsWithClasses();
    if (!rows)
        return false;
    // The position is kept across a reload but clamped into the new rows; no rows gives -1.
    FRows = *rows;
    if (FRows.isEmpty())
        Position = -1;
    else
        Position = std::clamp(Position, 0, int(FRows.size()) - 1);
    return true;
}

const TStudentIdentity *TManualInput::Current() const
{
    // Position is public, so it is checked here rather than trusted.
    return Position >= 0 && Position < FRows.size() ? &FRows.at(Position) : nullptr;
}

void TManualInput::Move(int position)
{
    // Clamped, so Next on the last row and Prior on the first stay put; on no rows nothing moves.
    if (!FRows.isEmpty())
        Position = std::clamp(position, 0, int(FRows.size()) - 1);
}

TManualEntry TManualInput::Modify(const QString &name, const QString &number, TPrompter *sink)
{
    const TStudentIdentity *row = Current();
    if (!row)
        return TManualEntry::Gone;
    // The target is copied out before any Reload, which replaces FRows and would leave `row`
    // pointing at a dropped list.
    const TTicketTarget target{row->school, row->grade, row->className, row->student.seat};
    const int at = Position;
    const TManualEntry result = FBook.ManualEntry(target, name, number, sink);
    // After a write the rows are read again to show the new name and number, the position is put
    // back (Reload may have clamped it) and moved on. After Gone the reload drops the missing row.
    if (result == TManualEntry::Written) {
        Reload();
        Position = at;
        Next();
    } else if (result == TManualEntry::Unchanged) {
        Next();
    } else if (result == TManualEntry::Gone) {
        Reload();
    }
    return result;
}

} // namespace exam
