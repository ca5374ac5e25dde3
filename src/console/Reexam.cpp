/*
 * Maps a student's stored state to the re-exam dialog's text, image index and colour, and lists a
 * class's students for the dialog. ReExamRows reads the class from the database and sorts the rows
 * by seat; ReExamAllowed decides which of them may sit again.
 */
#include "Reexam.h"

#include "Students.h"

#include <algorithm>

namespace exam
{

using namespace Qt::StringLiterals;

QString ReExamStateText(int state)
{
    // Both in-exam states share one text; every value not listed, 0 included, reads as not logged
    // in.
    switch (state) {
    case ssInExam:
    case ssInExamAlt:
        return u"正在考试"_s;
    case ssHandedIn:
        return u"完成考试"_s;
    case ssRegistered:
        return u"注册成功"_s;
    case ssMarked:
        return u"已批阅"_s;
    case ssPartlyMarked:
        return u"部分批阅"_s;
    default:
        return u"尚未登录"_s;
    }
}

int ReExamStateImage(int state)
{
    return StateImage(state); // 7 and 8 are finished there as well
}

QColor ReExamColour(int image)
{
    static constexpr TImageColours kColours = {qRgb(150, 144, 150), qRgb(110, 110, 110), qRgb(170, 170, 170),
                                               qRgb(0, 0, 10)};
    return ImageColour(image, kColours);
}

bool ReExamAllowed(int state)
{
    return state == ssHandedIn || state == ssMarked || state == ssPartlyMarked;
}

DbResult<QList<TReExamRow>> ReExamRows(TExamDb &db, int classId)
{
    const auto students = db.StudentsOfClass(classId);
    // A database failure yields no list at all, not an empty one.
    if (!students)
        return std::nullopt;
    QList<TReExamRow> rows;
    for (const TStudentRow &s : *students)
        rows.append({s.seat, s.name, s.state, s.allowId});
    // The stable sort keeps the database's order among students with the same seat.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TReExamRow &a, const TReExamRow &b) { return a.seat < b.seat; });
    return rows;
}

} // namespace exam
