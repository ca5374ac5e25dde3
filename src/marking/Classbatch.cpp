#include "Classbatch.h"

#include "Markstudent.h"
#include "Marksubjects.h"

#include <QElapsedTimer>
#include <QSqlDatabase>

#include <atomic>

namespace exam
{

namespace
{

struct TCutPoint {
    TClassBatch::TCut point = TClassBatch::TCut::None;
    int renames = 0;
    std::function<void()> cut;
};

TCutPoint &cutPoint()
{
    static TCutPoint c;
    return c;
}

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
    if (!FSheets.Stage(cls.school, cls.grade, sheet.SheetBytes(), seat, cls.name))
        return false;
    FStaged.append(ScoreRow(cls.id, seat, sheet));
    return true;
}

TClassBatch::TResult TClassBatch::Commit()
{
    TResult result;
    const TCutPoint &cut = cutPoint();
    if (!FStaged.isEmpty()) {
        if (cut.point == TCut::Written)
            cut.cut();
        if (cut.point == TCut::Renamed)
            FSheets.SetRenameLimitForTest(cut.renames);
        // The rows follow their sheets: written only once the class's sheets are stored.
        QElapsedTimer flush;
        flush.start();
        const bool committed = FSheets.Commit();
        flushNanosecs += flush.nsecsElapsed();
        if (committed) {
            FRows += FStaged;
        } else {
            if (cut.point == TCut::Renamed)
                cut.cut();
            result.Sheets = false;
            result.Dropped = int(FStaged.size());
        }
        FStaged.clear();
        if (cut.point == TCut::BeforeRows)
            cut.cut();
    }
    const QList<TStudentRow> rows = std::exchange(FRows, {});
    if (rows.isEmpty())
        return result;
    QSqlDatabase sql = FDb.Database();
    if (!sql.transaction()) {
        result.Rows = false;
        return result;
    }
    for (const TStudentRow &row : rows) {
        if (!FDb.SetScores(row)) {
            sql.rollback();
            result.Rows = false;
            return result;
        }
    }
    if (!sql.commit()) {
        sql.rollback();
        result.Rows = false;
    }
    return result;
}

} // namespace exam
