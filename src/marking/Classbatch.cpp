/*
 * Collects the marked sheets of one class and the score rows that go with them, and stores them
 * together. Stage hands each sheet to a TDJBatch and keeps its row in the same order. Commit
 * stores the sheets first, then writes, in one database transaction, the rows of the sheets
 * actually stored plus the rows added with AddRow. Every batch in the process shares one
 * crash-test hook and one atomic total of time spent storing sheets.
 */
#include "Classbatch.h"

#include "Markingdebug.h"
#include "Markstudent.h"
#include "Marksubjects.h"
#include "Transaction.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>

#include <atomic>

namespace exam
{

namespace
{

// The crash-test setting shared by every batch: where to cut, how many renames the sheet store may
// make before it, and the callback to run there.
struct TCutPoint {
    TClassBatch::TCut point = TClassBatch::TCut::None;
    int renames = 0;
    std::function<void()> cut;
};

TCutPoint &cutPoint()
{
    // A function-local static is created on first use, so the hook exists before any test sets it;
    // SetCutForTest overwrites it whole.
    static TCutPoint c;
    return c;
}

// Atomic, so additions from batches on several threads are not lost.
std::atomic<qint64> flushNanosecs{0};

} // namespace

qint64 TClassBatch::FlushNanosecs()
{
    return flushNanosecs.load();
}

void TClassBatch::SetCutForTest(TCut point, int renames, std::function<void()> cut)
{
    cutPoint() = {point, renames, std::move(cut)};
}

bool TClassBatch::Stage(const TClassRow &cls, int seat, TMarkSubjects &sheet)
{
    // A sheet whose length marking left as it was is overwritten in place: only the bytes
    // marking changed are written, the attached-file area is not.
    const QByteArray bytes = sheet.SheetBytes();
    const std::optional<TSheetBase> base = sheet.StoredBase();
    // A sheet with no stored base passes a null base, so the store cannot use the in-place
    // overwrite for it.
    if (!FSheets.Stage({cls.school, cls.grade, cls.name, seat}, bytes, base ? &*base : nullptr)) {
        qCWarning(lcMarking).noquote() << "the marked sheet of" << SeatText(cls.SeatKey(seat))
                                       << "could not be written; the stored one stays as it was";
        return false;
    }
    // The row is appended only after the sheet is staged, so FStaged[i] stays paired with the i-th
    // staged sheet; Commit reads FSheets.Stored(i) on that pairing.
    FStaged.append(ScoreRow(cls.id, seat, sheet));
    return true;
}

TClassBatch::TResult TClassBatch::Commit()
{
    TResult result;
    const TCutPoint &cut = cutPoint();
    // With nothing staged, the sheet phase is skipped and only the rows added through AddRow are
    // written.
    if (!FStaged.isEmpty()) {
        if (cut.point == TCut::Written)
            cut.cut();
        // With the Renamed cut, the store is limited to cut.renames renames; the callback then
        // runs in the failure branch below, once Commit has returned false.
        if (cut.point == TCut::Renamed)
            FSheets.SetRenameLimitForTest(cut.renames);
        // The rows follow their sheets: written only once the class's sheets are stored.
        QElapsedTimer flush;
        flush.start();
        const bool committed = FSheets.Commit();
        // The time counts whether or not the commit succeeded.
        flushNanosecs += flush.nsecsElapsed();
        if (committed) {
            // A sheet the console replaced meanwhile keeps the console's bytes; its row
            // is not written.
            for (int i = 0; i < FStaged.size(); ++i) {
                if (FSheets.Stored(i))
                    FRows.append(FStaged.at(i));
                else
                    ++result.Dropped;
            }
            if (result.Dropped > 0)
                qCWarning(lcMarking).noquote()
                    << result.Dropped << "marked sheets of class" << FStaged.constFirst().classId
                    << "were replaced while they were stored; they and their rows stay as they are";
        } else {
            if (cut.point == TCut::Renamed)
                cut.cut();
            result.Sheets = false;
            // Every staged sheet counts as dropped, because none of their rows may be written.
            result.Dropped = int(FStaged.size());
            qCWarning(lcMarking).noquote()
                << result.Dropped << "marked sheets of class" << FStaged.constFirst().classId
                << "could not be stored; they and their rows stay as they were";
        }
        // Cleared on both branches, so the next class starts with an empty stage.
        FStaged.clear();
        if (cut.point == TCut::BeforeRows)
            cut.cut();
    }
    // std::exchange empties FRows before the write, so a failed write is not retried by the next
    // Commit and the batch is empty on every return.
    const QList<TStudentRow> rows = std::exchange(FRows, {});
    if (rows.isEmpty())
        return result;
    QSqlDatabase sql = FDb.Database();
    // Logs the failure, clears Rows and returns a copy of result, so the Sheets and Dropped values
    // from the sheet phase still reach the caller.
    auto rowsFailed = [&](const QString &why) {
        qCWarning(lcMarking).noquote() << "the scores of" << rows.size() << "marked sheets of class"
                                       << rows.constFirst().classId << "could not be written:" << why;
        result.Rows = false;
        return result;
    };
    if (const QSqlError e = BeginWrite(sql); e.isValid())
        return rowsFailed(e.text());
    for (const TStudentRow &row : rows) {
        // The first row that fails rolls back the whole transaction, so none of the class's rows
        // are written.
        if (!FDb.SetScores(row)) {
            const QString why = FDb.LastError();
            sql.rollback();
            return rowsFailed(why);
        }
    }
    // A failed commit is also rolled back, leaving every row as it was.
    if (!sql.commit()) {
        const QString why = sql.lastError().text();
        sql.rollback();
        return rowsFailed(why);
    }
    return result;
}

} // namespace exam
