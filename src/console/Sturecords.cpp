/*
 * Keeps student and class records in the database. It checks names for forbidden characters, adds
 * a student or renames the one already on that seat, creates classes, and deletes every student
 * and class. Input checks stop at the first failure, show its message through FPrompter, and
 * return their own result code. A database failure in AddStudent or NewClass returns DbError
 * without a message. DeleteAll also deletes each student's stored sheet through FStore when one is
 * set, reports progress, and can be cancelled.
 */
#include "Sturecords.h"

#include "Djfile.h"
#include "Gbk.h"
#include "Messages.h"

namespace exam
{

using namespace Qt::StringLiterals;

bool HasForbiddenNameChar(const QString &text)
{
    for (QChar c : text)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            return true;
    return false;
}

TAddStudent TStuRecords::AddStudent(const QString &school, const QString &grade, const QString &className,
                                    const QString &seatText, const QString &name,
                                    const std::function<QString()> &nextAllowId)
{
    const QString hint = u"提示"_s, error = u"错误"_s;
    bool ok = false;
    const int seat = seatText.toInt(&ok);
    // Rejects text that is not a number and seat 0. A negative text such as "-3" parses and
    // passes.
    if (!ok || seat == 0) {
        Report(FPrompter, u"座号输入错误！"_s, hint, MsgIcon::Information);
        return TAddStudent::BadSeat;
    }
    if (name.isEmpty() || HasForbiddenNameChar(name)) {
        Report(FPrompter, u"输入的姓名中不能含有以下字符：\\ / : * ? \" < > |，也不能为空！"_s, error,
               MsgIcon::Error);
        return TAddStudent::BadName;
    }
    if (school.isEmpty()) {
        Report(FPrompter, u"请输入学校名称！"_s, hint, MsgIcon::Information);
        return TAddStudent::NoSchool;
    }
    if (grade.isEmpty()) {
        Report(FPrompter, u"请选择年级！"_s, hint, MsgIcon::Information);
        return TAddStudent::NoGrade;
    }
    if (className.isEmpty()) {
        Report(FPrompter, u"请选择班级！"_s, hint, MsgIcon::Information);
        return TAddStudent::NoClass;
    }
    // At 20 GBK bytes or more the school is rejected, the same at-most-19-byte limit that
    // CheckStartExam keeps.
    if (ToGbk(school).size() >= 20) {
        Report(FPrompter, u"学校名称太长，请重新输入！"_s, error, MsgIcon::Error);
        return TAddStudent::SchoolTooLong;
    }
    if (HasForbiddenNameChar(school)) {
        Report(FPrompter, u"学校名称输入错误，请重新输入！"_s, error, MsgIcon::Error);
        return TAddStudent::BadSchool;
    }
    // The class is found or created before the seat is looked up, so a later database failure can
    // leave a new class without students.
    const DbResult<int> classId = FDb.FindOrAddClass(school, grade, className);
    // An id of zero or below counts as a failure, just like an error result.
    if (!classId || *classId <= 0)
        return TAddStudent::DbError;
    const auto existing = FDb.Student(*classId, seat);
    if (!existing)
        return TAddStudent::DbError;
    // A taken seat keeps its ticket and only gets the new name; nextAllowId is not called, so no
    // ticket is used up.
    if (*existing) {
        TStudentRow row = **existing;
        return FDb.SetNameAndAllowID(*classId, seat, name, row.allowId) ? TAddStudent::Renamed
                                                                         : TAddStudent::DbError;
    }
    TStudentRow row;
    row.classId = *classId;
    row.seat = seat;
    row.name = name;
    // Without a generator, the new student's ticket is empty.
    row.allowId = nextAllowId ? nextAllowId() : QString();
    return FDb.AddStudent(row) ? TAddStudent::Added : TAddStudent::DbError;
}

TNewClass TStuRecords::NewClass(const QString &school, const QString &grade, const QString &className)
{
    if (className.isEmpty()) {
        Report(FPrompter, u"班别不能为空!"_s, u"Error"_s, MsgIcon::Error);
        return TNewClass::EmptyName;
    }
    const DbResult<int> id = FDb.FindClass(school, grade, className);
    if (!id)
        return TNewClass::DbError;
    // A positive id means the class already exists; zero or below means it does not.
    if (*id > 0) {
        Report(FPrompter, u"“%1,%2,%3”已经存在,请重新输入!"_s.arg(school, grade, className), u"Error"_s,
               MsgIcon::Error);
        return TNewClass::Exists;
    }
    return FDb.AddClass(school, grade, className) ? TNewClass::Added : TNewClass::DbError;
}

bool TStuRecords::DeleteAll(const TProgressFn &progress, bool quiet)
{
    const auto students = FDb.AllStudents();
    const auto classes = FDb.AllClasses();
    // If either list cannot be read, nothing is deleted and the failure message follows.
    bool ok = students && classes;
    bool cancelled = false;
    if (ok) {
        QHash<int, TClassRow> byId;
        for (const TClassRow &c : *classes)
            byId.insert(c.id, c);
        const qint64 total = students->size();
        for (qint64 i = 0; i < total && ok; ++i) {
            // Progress gets (total, done) before each student; a false answer cancels, leaving the
            // remaining students in place.
            if (progress && !progress(total, i)) {
                cancelled = true;
                break;
            }
            const TStudentRow &s = students->at(i);
            const auto cls = byId.constFind(s.classId);
            // A student whose class id is not among the classes keeps its stored sheet, but its
            // row is still deleted.
            if (cls != byId.cend() && FStore)
                FStore->Delete({cls->school, cls->grade, cls->name, s.seat});
            // The loop condition stops at the first failing delete.
            ok = FDb.DeleteStudent(s.classId, s.seat);
        }
        if (ok && !cancelled) {
            ok = FDb.DeleteAllClasses();
        } else if (ok) {
            // Cancelled: only the classes left without students go.
            for (const TClassRow &c : *classes) {
                // A class whose students cannot be counted ends the cleanup as a failure.
                const auto left = FDb.StudentsOfClass(c.id);
                if (!left || (left->isEmpty() && !FDb.DeleteClass(c.id))) {
                    ok = false;
                    break;
                }
            }
        }
    }
    if (!ok && !quiet)
        Report(FPrompter, u"考生答卷删除失败！"_s, u"提示"_s, MsgIcon::Error);
    // The final 100/100 call is made even after a failure or a cancel, and its answer is ignored.
    if (progress)
        progress(100, 100);
    // Completion is told only after a run without an error.
    if (ok && !quiet)
        Report(FPrompter, u"考生答卷清除完成！"_s, u"提示"_s, MsgIcon::Information);
    // A cancelled run without a database error still returns true.
    return ok;
}

} // namespace exam
