#pragma once
// TClassBatch: the sheets a marking run changed in one class and the rows that go with
// them, stored together at the class's end. Each marked sheet goes into the class's
// TDJBatch: overwritten in place where marking left its length as it was (the bytes
// marking changed, under the folder's rollback journal), else a temporary in its folder,
// written back early. Commit stores the sheets (the journal removed, or the temporaries
// flushed and renamed), and only then writes the class's rows in one short transaction.
// A row so never tells more than its stored sheet holds: a crash before the rows leaves
// marked sheets whose rows still say 5 or 8, and the next run, finding nothing new to
// mark in them, writes those rows. Headless and window runs both store through it.
#include "Djfile.h"
#include "Examdb.h"

#include <QList>

#include <functional>

namespace exam
{

class TMarkSubjects;

class TClassBatch
{
public:
    TClassBatch(TExamDb &db, TDJFile &store) : FDb(db), FSheets(store) {}

    // Stages the marked sheet of a student of `cls`; its row follows at Commit. False when
    // the sheet cannot be written (its stored sheet and row stay as they are).
    bool Stage(const TClassRow &cls, int seat, TMarkSubjects &sheet);
    // A row whose stored sheet stays as it is (the state changed without new marking).
    void AddRow(const TStudentRow &row) { FRows.append(row); }
    bool IsEmpty() const { return FStaged.isEmpty() && FRows.isEmpty(); }

    struct TResult {
        bool Sheets = true; // every staged sheet is stored
        bool Rows = true;   // the rows are written (false: a database error)
        int Dropped = 0;    // staged sheets not stored, their rows not written (also with
                            // Sheets true: sheets replaced by the console meanwhile)
    };
    // Stores the staged sheets, then writes the rows of those stored and the rows added.
    // The batch is empty afterwards.
    TResult Commit();

    // Time spent storing staged sheets (journals, flushes, renames, folder flushes) by every
    // batch of this process, in nanoseconds: the benchmark's time in syncs.
    static qint64 FlushNanosecs();

    // Test hook for crash tests: the commit of every batch of this process calls `cut`
    // at the chosen point (the test ends the process there). Written: every temporary
    // written, nothing flushed; Renamed: after `renames` sheets renamed or overwritten in
    // place (0: all flushed, the journal on the disk, none touched); BeforeRows: sheets
    // stored, rows not written.
    enum class TCut { None, Written, Renamed, BeforeRows };
    static void SetCutForTest(TCut point, int renames, std::function<void()> cut);

private:
    TExamDb &FDb;
    TDJBatch FSheets;
    QList<TStudentRow> FStaged; // rows of the sheets in FSheets
    QList<TStudentRow> FRows;   // rows of sheets stored as they are
};

} // namespace exam
