/*
 * Builds per-group score statistics. AddPupil keeps the totals of marked or partly marked rows and
 * counts every other row, and AddSheet folds each sheet's questions into one record per GUID.
 * Totals, Histogram and Questions then summarise what was gathered. GatherStats walks every class
 * grade by grade and feeds each pupil into both the class group and the grade group. It loads a
 * sheet only for counted pupils, and only when a store is given.
 */
#include "Scorestats.h"

#include "Fillin.h"
#include "Markstudent.h"
#include "Marksubjects.h"

#include <algorithm>

namespace exam
{

using namespace Qt::StringLiterals;

// The list is taken by value and sorted there, so the caller's order is untouched. For example {4,
// 1, 3, 2} sorts to {1, 2, 3, 4}, n is 4, and the result is (2 + 3) / 2 = 2.5; an empty list gives
// 0.
double Median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Empty input leaves every field at its default 0. Otherwise the sorted copy gives Lowest as its
// first element and Highest as its last.
TSpread SpreadOf(QList<double> values)
{
    TSpread s;
    if (values.isEmpty())
        return s;
    std::sort(values.begin(), values.end());
    s.Count = int(values.size());
    s.Lowest = values.first();
    s.Highest = values.last();
    s.Median = Median(values);
    return s;
}

void TScoreStats::AddPupil(const TStudentRow &row)
{
    // Only these two states add a total; every other row only raises FNotCounted, so Count plus
    // NotCounted is the number of rows added.
    if (row.state == ssMarked || row.state == ssPartlyMarked)
        FTotals.append(row.total);
    else
        ++FNotCounted;
}

void TScoreStats::AddSheet(const TSubjects &sheet)
{
    ++FSheets;
    for (int kind : kDisplayOrder) {
        for (const TSubject *q = sheet.First(kind); q; q = q->Next) {
            // A linear search by GUID, so a question met on an earlier sheet is updated. A new
            // question gets Number one past the records of its kind so far, so the third new
            // choice question gets 3, and it takes its Points from this first sheet.
            auto found = std::find_if(FQuestions.begin(), FQuestions.end(),
                                      [q](const TQuestionStat &s) { return s.Guid == q->GUID; });
            if (found == FQuestions.end()) {
                TQuestionStat s;
                s.Guid = q->GUID;
                s.Kind = kind;
                s.Number = 1 + int(std::count_if(FQuestions.cbegin(), FQuestions.cend(),
                                                 [kind](const TQuestionStat &o) { return o.Kind == kind; }));
                s.Points = q->Points;
                FQuestions.append(s);
                // The append may reallocate the list, so the iterator is taken again from the new
                // end instead of being kept.
                found = FQuestions.end() - 1;
            }
            TQuestionStat &s = *found;
            ++s.Sheets;
            s.ScoreSum += q->Score;
            // Sheets counts every occurrence, but Marked and Right count only questions not in
            // msUnmarked, while RightRate still divides by Sheets.
            if (q->State != msUnmarked) {
                ++s.Marked;
                if (q->Score >= q->Points)
                    ++s.Right;
            }
            if (kind == qkChoice) {
                const auto &c = static_cast<const TChoice &>(*q);
                ++s.Replies[c.Reply];
                if (s.Answer.isEmpty())
                    s.Answer = c.Result;
            } else if (kind == qkFillIn) {
                const auto &f = static_cast<const TFillIn &>(*q);
                // Each blank adds 1 when BlankRight says right and 0 when it says wrong or gives
                // nothing, so every blank found gets an entry even if nobody got it.
                for (const TBlank &blank : FindBlanks(f.Subject))
                    s.BlankRight[blank.Id] += BlankRight(f, blank.Id).value_or(false) ? 1 : 0;
            } else if (kind == qkTyping) {
                const auto &t = static_cast<const TTypped &>(*q);
                // A test never started (no time used, nothing typed) has no speed or accuracy.
                if (t.UsedSecs > 0)
                    s.Speeds.append(t.TotalChars * 60.0 / t.UsedSecs);
                // For example 150 characters in 90 s gives a speed of 100 per minute, and 45 right
                // of 50 typed gives 0.9.
                if (t.TotalChars > 0)
                    s.Accuracies.append(double(t.RightChars) / t.TotalChars);
            }
        }
    }
}

TTotalsSummary TScoreStats::Totals(int passMark) const
{
    TTotalsSummary t;
    t.NotCounted = FNotCounted;
    t.Count = int(FTotals.size());
    if (FTotals.isEmpty())
        return t;
    QList<double> values;
    qint64 sum = 0;
    t.Highest = t.Lowest = FTotals.first();
    for (int v : FTotals) {
        sum += v;
        values.append(v);
        t.Highest = std::max(t.Highest, v);
        t.Lowest = std::min(t.Lowest, v);
        // For example totals {50, 60, 75} with passMark 60 give Passed 2, PassRate 2/3, Median 60
        // and Mean 185/3.
        if (v >= passMark)
            ++t.Passed;
    }
    t.Mean = double(sum) / t.Count;
    t.Median = Median(values);
    t.PassRate = double(t.Passed) / t.Count;
    return t;
}

QList<int> TScoreStats::Histogram(int width) const
{
    QList<int> bands;
    if (width <= 0 || FTotals.isEmpty())
        return bands;
    const int highest = *std::max_element(FTotals.cbegin(), FTotals.cend());
    // The highest total sets the band count, so highest 95 with width 10 gives 10 bands, the last
    // one [90, 100).
    bands.resize(std::max(0, highest) / width + 1);
    for (int v : FTotals)
        ++bands[std::max(0, v) / width]; // a negative total (never written by marking) counts in the first band
    return bands;
}

QList<TQuestionStat> TScoreStats::Questions() const
{
    QList<TQuestionStat> out = FQuestions;
    // The stable sort groups the kinds by DisplayIndex and keeps the first-met order within each
    // kind.
    std::stable_sort(out.begin(), out.end(), [](const TQuestionStat &a, const TQuestionStat &b) {
        return DisplayIndex(a.Kind) < DisplayIndex(b.Kind);
    });
    return out;
}

QString TStatsGroup::Caption() const
{
    const QString grade = School + u' ' + Grade;
    if (IsGrade())
        return grade + u"（全年级）"_s;
    return grade + u' ' + ClassName;
}

TStatsLoad GatherStats(TExamDb &db, const TDJFile *store)
{
    TStatsLoad out;
    const auto classes = db.AllClasses();
    if (!classes) {
        out.Ok = false;
        return out;
    }
    // Grades in the order their first class comes; each grade's classes, then the grade.
    QList<QPair<QString, QString>> grades;
    for (const TClassRow &cls : *classes)
        if (!grades.contains(qMakePair(cls.school, cls.grade)))
            grades.append(qMakePair(cls.school, cls.grade));
    // One sheet object is reused and cleared after every pupil, so no question of an earlier pupil
    // stays on it.
    TMarkSubjects sheet;
    for (const auto &[school, grade] : grades) {
        TStatsGroup whole{school, grade, QString(), {}};
        for (const TClassRow &cls : *classes) {
            if (cls.school != school || cls.grade != grade)
                continue;
            const auto students = db.StudentsOfClass(cls.id);
            if (!students) {
                out.Ok = false;
                return out;
            }
            TStatsGroup group{school, grade, cls.name, {}};
            for (const TStudentRow &st : *students) {
                group.Stats.AddPupil(st);
                whole.Stats.AddPupil(st);
                if (!store || (st.state != ssMarked && st.state != ssPartlyMarked))
                    continue;
                // A sheet that does not load, or whose seat differs from the row's, counts as
                // missing and adds nothing to the question figures.
                if (sheet.LoadSheet(*store, cls.SeatKey(st.seat), QString()) != TSheetLoad::Loaded ||
                    sheet.Seat() != st.seat) {
                    ++out.MissingSheets;
                    sheet.Clear();
                    continue;
                }
                group.Stats.AddSheet(sheet);
                whole.Stats.AddSheet(sheet);
                sheet.Clear();
            }
            out.Groups.append(std::move(group));
        }
        // The grade group goes after all of its classes, so Groups reads class, class, …, grade
        // for each grade.
        out.Groups.append(std::move(whole));
    }
    return out;
}

} // namespace exam
