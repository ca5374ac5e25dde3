/*
 * Marks sheets without a window. MarkAll reads the class list and passes each class to MarkClass,
 * adding its counts to the total and telling perClass. MarkClass reuses one TMarkSubjects for
 * every student. Each sheet is loaded, checked against the student's row, machine-marked in
 * display order, and staged in a TClassBatch that is committed once at the class's end. TMarkParts
 * collects each stage's time across every run of the process.
 */
#include "Markrun.h"

#include "Classbatch.h"
#include "Djfile.h"
#include "Gbk.h"
#include "Markstudent.h"
#include "Marksubjects.h"

#include <QElapsedTimer>

namespace exam
{

void TMarkCounts::Add(const TMarkCounts &o)
{
    Sheets += o.Sheets;
    Marked += o.Marked;
    Left += o.Left;
    Missing += o.Missing;
    Unreadable += o.Unreadable;
    Failed += o.Failed;
}

namespace
{

// A single instance created on first use, so the timings keep adding up over every run.
TMarkParts &parts()
{
    static TMarkParts p;
    return p;
}

} // namespace

const TMarkParts &TMarkRun::Parts()
{
    return parts();
}

TMarkRun::TMarkRun(TExamDb &db, TDJFile &store, QString dirRoot, TPrompter *sink)
    : FDb(db), FStore(store), FDirRoot(std::move(dirRoot)), FSink(sink)
{
}

bool TMarkRun::MarkClass(const TClassRow &cls, TMarkCounts &counts)
{
    const DbResult<QList<TStudentRow>> students = FDb.StudentsOfClass(cls.id);
    // A database error reading the students stops the class before any sheet is loaded, and
    // MarkAll then stops the whole run.
    if (!students)
        return false;
    TMarkSubjects sheet(nullptr, QString(), FSink);
    // Marking runs outside any transaction, so the console's hand-ins can write their rows
    // meanwhile; the class's sheets and rows are stored together at its end.
    TClassBatch batch(FDb, FStore);
    TMarkParts &times = parts();
    QElapsedTimer step;
    for (const TStudentRow &st : *students) {
        if (!HasSheetToMark(st.state))
            continue;
        const TSeatKey key = cls.SeatKey(st.seat);
        const QString folder = StudentFolder(FDirRoot, key, st.name);
        step.start();
        // The operation questions are checked against the sheet's files in memory.
        const TSheetLoad loaded = sheet.LoadSheet(FStore, key, folder, nullptr, TRelease::WhereNeeded);
        // Each stage restarts `step` and adds its nanoseconds to the shared parts.
        times.Reading += step.nsecsElapsed();
        if (loaded == TSheetLoad::Missing) {
            ++counts.Missing;
            continue;
        }
        // A sheet whose seat, grade or class header (compared as GBK bytes) differs from the row
        // is counted unreadable and is neither marked nor staged.
        if (loaded != TSheetLoad::Loaded || sheet.Seat() != st.seat ||
            sheet.HeaderText(htGradeName) != ToGbk(cls.grade) ||
            sheet.HeaderText(htClassName) != ToGbk(cls.name)) {
            ++counts.Unreadable;
            sheet.Clear();
            continue;
        }
        ++counts.Sheets;
        step.start();
        int marked = 0;
        for (int kind : kDisplayOrder) {
            for (TSubject *q = sheet.First(kind); q; q = q->Next) {
                // A question counts as marked only when this call moves it out of msUnmarked. One
                // still unmarked afterwards is left for the teacher, and one marked earlier counts
                // as neither.
                const bool before = q->State == msUnmarked;
                sheet.MarkSubject(q->GUID, folder);
                if (before && q->State != msUnmarked)
                    ++marked;
                else if (q->State == msUnmarked)
                    ++counts.Left;
            }
        }
        counts.Marked += marked;
        times.Marking += step.nsecsElapsed();
        step.start();
        // Only a sheet with new marks gets the marker name and is staged. A failed stage counts
        // that sheet as Failed.
        if (marked > 0) {
            if (!FMarker.isEmpty())
                sheet.SetHeaderText(htMarker, ToGbk(FMarker));
            if (!batch.Stage(cls, st.seat, sheet))
                ++counts.Failed;
        } else if (MarkedState(sheet) != st.state) {
            // A sheet marked before whose row did not follow (a run cut short): its row now.
            batch.AddRow(ScoreRow(cls.id, st.seat, sheet));
        }
        times.Writing += step.nsecsElapsed();
        sheet.Clear(); // removes a student folder the files were released into
    }
    step.start();
    // Sheets the commit dropped join Failed. The class's result follows the commit's Rows.
    const TClassBatch::TResult stored = batch.Commit();
    times.Storing += step.nsecsElapsed();
    counts.Failed += stored.Dropped;
    return stored.Rows;
}

bool TMarkRun::MarkAll(const std::function<void(const TClassRow &, const TMarkCounts &)> &perClass,
                       TMarkCounts &total)
{
    const DbResult<QList<TClassRow>> classes = FDb.AllClasses();
    if (!classes)
        return false;
    for (const TClassRow &cls : *classes) {
        TMarkCounts counts;
        // A failing class ends the run with its counts left out of `total`. Classes already done
        // stay stored and counted.
        if (!MarkClass(cls, counts))
            return false;
        total.Add(counts);
        if (perClass)
            perClass(cls, counts);
    }
    return true;
}

} // namespace exam
