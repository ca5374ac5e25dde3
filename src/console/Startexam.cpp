/*
 * Turns the start-exam dialog's state into plain results: the skin captions, the enabled controls
 * for a mode, the checks of the entered values, the grades and papers of a paper set file, and the
 * first grade and school to select. The functions share no state. CheckStartExam runs its checks
 * in a fixed order and stops at the first one that fails, after a message through the prompter or
 * a Yes/No answer from `ask`.
 */
#include "Startexam.h"

#include "Gbk.h"
#include "Messages.h"
#include "Papermuster.h"
#include "Sturecords.h"

namespace exam
{

using namespace Qt::StringLiterals;

QStringList SkinNames()
{
    return {u"蓝色庄重"_s, u"绿色淡雅"_s, u"棕色夜思"_s, u"淡咖啡"_s, u"粉色回忆"_s, u"水晶紫色"_s};
}

TStartExamEnabling StartExamEnabling(bool tk, bool isOneClass, bool randomPaper)
{
    TStartExamEnabling e;
    // A random paper needs no paper box. The two blocks below only ever switch controls off, so a
    // control stays on only when no rule disables it.
    e.paperBox = !randomPaper;
    if (!isOneClass) {
        e.grade = e.className = e.newClass = false;
        e.paperChoice = e.paperBox = false;
    }
    // In the unified exam, paperBox keeps its value from above. For example, tk=true,
    // isOneClass=true, randomPaper=false leaves paperBox true while paperChoice is false.
    if (tk) {
        e.oneClass = e.regBySelf = e.school = false;
        e.grade = e.className = e.newClass = false;
        e.paperChoice = false;
    }
    return e;
}

TStartCheck CheckStartExam(const TStartExamValues &v, const QString &settingSchool, TPrompter *sink,
                           const std::function<bool(const QString &, const QString &)> &ask)
{
    const QString error = u"错误"_s, hint = u"提示"_s;
    if (v.paperSet.isEmpty()) {
        Report(sink, u"请指定试卷文件！"_s, error, MsgIcon::Error);
        return TStartCheck::NoPaperSet;
    }
    // In the unified exam only the paper set path is checked.
    if (!v.tk) {
        if (v.school.isEmpty()) {
            Report(sink, u"学校名称不能为空！"_s, error, MsgIcon::Error);
            return TStartCheck::NoSchool;
        }
        if (HasForbiddenNameChar(v.school)) {
            Report(sink, u"学校名称输入错误！"_s, error, MsgIcon::Error);
            return TStartCheck::BadSchool;
        }
        // The limit counts GBK bytes, not characters. A Chinese character takes two bytes, so ten
        // of them (20 bytes) already fail.
        if (ToGbk(v.school).size() > 19) {
            Report(sink, u"学校名称太长！"_s, error, MsgIcon::Error);
            return TStartCheck::SchoolTooLong;
        }
        // Without an `ask` callback, a changed school counts as refused.
        if (v.school != settingSchool && !(ask && ask(u"学校名称已更改，你要继续吗？"_s, hint)))
            return TStartCheck::SchoolChangeRefused;
        if (v.isOneClass) {
            if (!v.randomPaper && v.paper.isEmpty()) {
                Report(sink, u"请指定试卷！"_s, hint, MsgIcon::Information);
                return TStartCheck::NoPaper;
            }
            if (v.classId == -1 || v.className.isEmpty() || v.grade.isEmpty()) {
                Report(sink, u"请指定考试的班级！"_s, hint, MsgIcon::Information);
                return TStartCheck::NoClass;
            }
        }
    }
    return TStartCheck::Ok;
}

bool ReadPaperSet(const QString &path, TPaperSetContents &out)
{
    // `out` is reset first, so a file that cannot be opened leaves it empty.
    out = {};
    TPaperMuster muster;
    if (!muster.OpenFile(path, false))
        return false;
    QList<QByteArray> grades;
    muster.GradeNames(grades);
    for (const QByteArray &g : grades) {
        const QString grade = FromGbk(g);
        out.grades << grade;
        QList<QByteArray> papers;
        muster.PaperNames(g, papers);
        QStringList names;
        for (const QByteArray &p : papers)
            names << FromGbk(p);
        out.papers.insert(grade, names);
    }
    muster.CloseFile();
    return true;
}

int PriorGradeIndex(const QStringList &grades, const QString &priorGrade)
{
    if (priorGrade.isEmpty())
        return grades.isEmpty() ? -1 : 0;
    // indexOf gives -1 for a grade that is not in the list, which selects nothing.
    return int(grades.indexOf(priorGrade));
}

QString DefaultSchool(const QString &lastUsed, const QStringList &schools)
{
    // An empty list (a database without classes) keeps the last used school even when it is empty.
    if (schools.isEmpty() || schools.contains(lastUsed))
        return lastUsed;
    return schools.constFirst();
}

} // namespace exam
