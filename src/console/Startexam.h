#pragma once
// The start-exam dialog's rules on plain values: what the dialog lists (the paper set's
// grades and papers, the schools and classes of the database), which controls are
// enabled, and the checks of "确定(&O)" with their messages, in the dialog's order.
#include "Examdb.h"
#include "Session.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace exam
{

class TPrompter;

// The skins a client can show, 1..6.
QStringList SkinNames();

// The dialog's controls as the teacher set them are the exam's start values: the path
// field, randomPaper for "随机抽取试卷" rather than "指定试卷", classId the class box's class
// number (-1 when none is selected).
using TStartExamValues = TStartParams;

struct TStartExamEnabling {
    bool oneClass = true; // "指定班级"
    bool regBySelf = true;
    bool school = true;
    bool grade = true;
    bool className = true;
    bool newClass = true;
    bool paperChoice = true; // both paper radio buttons
    bool paperBox = true;
};

TStartExamEnabling StartExamEnabling(bool tk, bool isOneClass, bool randomPaper);

enum class TStartCheck {
    Ok,
    NoPaperSet, // the dialog switches to the tab "试卷集"
    NoSchool,
    BadSchool,
    SchoolTooLong,
    SchoolChangeRefused,
    NoPaper,
    NoClass,
};

// Checks the values in the dialog's order. Messages go to the sink; `ask` is asked the
// Yes/No question of a changed school (text, title) and answers true for Yes.
TStartCheck CheckStartExam(const TStartExamValues &v, const QString &settingSchool, TPrompter *sink,
                           const std::function<bool(const QString &, const QString &)> &ask);

// A paper set's grades and each grade's papers, read with a reader that is closed again
// before the exam opens the file. False when the file cannot be opened.
struct TPaperSetContents {
    QStringList grades;
    QHash<QString, QStringList> papers;
};
bool ReadPaperSet(const QString &path, TPaperSetContents &out);

// The grade the grade box selects: the prior grade when given (none when it is not in
// the list), else the first one.
int PriorGradeIndex(const QStringList &grades, const QString &priorGrade);

// The school the dialog starts with: the school last used when the database knows it,
// else the database's first school, else the school last used (a database without
// classes: students register into it).
QString DefaultSchool(const QString &lastUsed, const QStringList &schools);

} // namespace exam
