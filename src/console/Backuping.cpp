/*
 * Backs up every class's student rows and stored answer sheets into one or more .DJB files, and
 * restores such a file class by class into the sheet store and the database. A run starts with
 * begin(), which resets the counts, the failure text and the process-wide timing parts; fail()
 * keeps the reason a run stopped, and Summary() reads all of these afterwards. A backup walks
 * classes, then students, writing each student's sheet (if stored) before his record; an export
 * does the same but opens a new volume through the NextVolume callback whenever the next sheet
 * would pass the byte limit. A restore stages each class's sheets in a batch, commits them
 * together, writes the class's rows in one transaction, then deletes stored sheets that the backup
 * has no sheet for.
 */
#include "Backuping.h"

#include "Djbackup.h"
#include "Djfile.h"
#include "Gbk.h"
#include "Messages.h"
#include "Transaction.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>

#include <utility>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

// A function-local static, so there is one set of parts per process, shared by every TBackuping;
// begin() clears it, so a run of any instance discards the previous run's times.
TBackupParts &lastParts()
{
    static TBackupParts parts;
    return parts;
}

// Adds the time from its making to its end to one part.
class TPartTimer
{
public:
    // The time is added only in the destructor, so the enclosing scope decides what is counted;
    // the referenced counter must outlive the timer.
    explicit TPartTimer(qint64 &part) : FPart(part) { FTimer.start(); }
    ~TPartTimer() { FPart += FTimer.nsecsElapsed(); }
    TPartTimer(const TPartTimer &) = delete;
    TPartTimer &operator=(const TPartTimer &) = delete;

private:
    qint64 &FPart;
    QElapsedTimer FTimer;
};

} // namespace

// Directories found at any depth add to Folders; every other entry adds one file and its size.
// Entries that are symbolic links are skipped and not counted.
TDirSize GetDirSize(const QString &folder)
{
    TDirSize size;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink())
            continue;
        if (fi.isDir()) {
            ++size.Folders;
        } else {
            ++size.Files;
            size.Total += fi.size();
        }
    }
    return size;
}

qint64 SizeEstimate(qint64 total)
{
    // Multiplying before dividing keeps integer precision: total 0 gives 5120 * 6 / 5 = 6144, and
    // total 1000 gives 6120 * 6 / 5 = 7344.
    return (total + 5120) * 6 / 5; // x 1.2, truncated, in integers
}

QString SizeEstimateText(qint64 estimate)
{
    // Units are whole and truncated: 1048577 gives "1M", exactly 1048576 gives "1024K", 1025 gives
    // "1K", and 1024 stays "1024".
    if (estimate > 1048576)
        return QString::number(estimate / 1048576) + u'M';
    if (estimate <= 1024)
        return QString::number(estimate);
    return QString::number(estimate / 1024) + u'K';
}

QString BackupFilePath(const QString &path)
{
    // The check ignores case, so "a.djb" is kept as it is, while "a" and "a.DJB.bak" both get
    // ".DJB" appended.
    return path.toLower().endsWith(u".djb"_s) ? path : path + u".DJB"_s;
}

QString NextVolumeName(const QString &fileName, int volume)
{
    // The last four characters are taken to be the extension; a name shorter than four leaves an
    // empty base.
    QString base = fileName.left(std::max<qsizetype>(fileName.size() - 4, 0));
    const qsizetype dash = base.lastIndexOf(u'-');
    // The dash suffix is stripped only when it equals the current volume: "x-5.DJB" with volume 2
    // gives "x-5-3.DJB", and with volume 0 the check is skipped, giving "x-5-1.DJB".
    if (dash >= 0 && volume > 0) {
        bool ok = false;
        const int n = base.mid(dash + 1).toInt(&ok);
        if (ok && n == volume)
            base.truncate(dash);
    }
    return base + u'-' + QString::number(volume + 1) + u".DJB"_s;
}

namespace
{

// The numbers a backup record and a student's row share, field for field.
constexpr std::pair<qint32 TDJStudent::*, int TStudentRow::*> kNumbers[] = {
    {&TDJStudent::seat, &TStudentRow::seat},         {&TDJStudent::state, &TStudentRow::state},
    {&TDJStudent::total, &TStudentRow::total},       {&TDJStudent::fillIn, &TStudentRow::fillIn},
    {&TDJStudent::choice, &TStudentRow::choice},     {&TDJStudent::typing, &TStudentRow::typing},
    {&TDJStudent::operate, &TStudentRow::operation},
};

// A student's row as a backup record of his class, and back (the class by its number).
TDJStudent RecordOf(const TStudentRow &s, const QByteArray &school, const QByteArray &grade,
                    const QByteArray &className)
{
    TDJStudent rec{.school = school,
                   .grade = grade,
                   .className = className,
                   .name = ToGbk(s.name),
                   .ticket = ToGbk(s.allowId)};
    // Every shared number is copied through kNumbers, so a new shared field needs only a new table
    // entry for both directions.
    for (const auto &[record, row] : kNumbers)
        rec.*record = s.*row;
    return rec;
}

TStudentRow RowOf(const TDJStudent &rec, int classId)
{
    // The class comes from classId alone; the record's school, grade and class names are not used
    // here.
    TStudentRow s{.classId = classId, .name = FromGbk(rec.name), .allowId = FromGbk(rec.ticket)};
    for (const auto &[record, row] : kNumbers)
        s.*row = rec.*record;
    return s;
}

} // namespace

TBackuping::TBackuping(TExamDb &db, const QString &sheetRoot, TPrompter *sink)
    : FDb(db), FRoot(sheetRoot), FPrompter(sink)
{
}

void TBackuping::begin(Kind kind)
{
    // Clearing FCancel here means that a Cancel() made before the run starts is discarded.
    // FWritten is cleared by Backup only, so a restore leaves the last export's file list.
    FCancel = false;
    FKind = kind;
    FCounts = {};
    FFailure.clear();
    FOk = false;
    lastParts() = {};
}

void TBackuping::fail(const QString &text, const QString &caption, MsgIcon icon)
{
    FFailure = text;
    Report(FPrompter, text, caption, icon);
}

const TBackupParts &TBackuping::LastParts()
{
    return lastParts();
}

QString TBackuping::Summary() const
{
    const bool restore = FKind == Kind::Restore;
    // The order differs by kind: a restore names records first, a backup or export names sheets
    // first.
    QString done = restore ? u"还原了%1条考生记录、%2份答卷"_s.arg(FCounts.Records).arg(FCounts.Sheets)
                           : u"写入了%1份答卷、%2条考生记录"_s.arg(FCounts.Sheets).arg(FCounts.Records);
    if (FKind == Kind::Export)
        done += u"，共%1个文件"_s.arg(FWritten.size());
    if (FCounts.SheetsFailed > 0)
        done += (restore ? u"，%1份答卷未能还原"_s : u"，%1份答卷未能写入"_s).arg(FCounts.SheetsFailed);
    const QString what = restore ? u"还原"_s : FKind == Kind::Export ? u"导出"_s : u"备份"_s;
    if (FOk)
        return u"%1完成：%2。"_s.arg(what, done);
    if (FFailure.isEmpty())
        return u"%1未完成：%2。"_s.arg(what, done);
    // With a failure, the reason comes first and the counts follow in parentheses.
    return u"%1未完成：%2（%3）"_s.arg(what, FFailure, done);
}

bool TBackuping::Backup(const QString &pathIn, qint64 limitBytes)
{
    // Any positive limit makes the run an export; zero or a negative limit makes it a single-file
    // backup.
    begin(limitBytes > 0 ? Kind::Export : Kind::Backup);
    FWritten.clear();
    const QString hint = u"提示"_s, error = u"错误"_s;
    TDJFile store;
    store.SetRoot(FRoot);
    TBackupParts &parts = lastParts();
    qint64 maximum = 0;
    {
        TPartTimer t(parts.Listing);
        // The maximum counts every file under the root, while the position counts only loaded
        // sheets, so the progress need not reach its maximum.
        maximum = GetDirSize(FRoot).Files;
    }
    qint64 position = 0;

    QString path = BackupFilePath(pathIn);
    TDJBackup file;
    // Only a file that was both created and opened for records is listed in FWritten; a failed one
    // is closed and reported.
    auto create = [&](const QString &p) {
        if (file.Create(p) && file.OpenStudents()) {
            FWritten << p;
            return true;
        }
        file.Close();
        fail(u"备份文件:"_s + p + u" 建立错误，请重新指定！"_s, error, MsgIcon::Error);
        return false;
    };
    if (!create(path))
        return false;
    // The file's directory is written once, when the file is complete.
    auto finishFile = [&]() {
        TPartTimer t(parts.Closing);
        // The file is closed even when the flush failed, so no handle stays open after the failure
        // is reported.
        const bool flushed = file.Flush();
        file.Close();
        if (!flushed)
            fail(u"备份文件:"_s + path + u" 建立错误，请重新指定！"_s, error, MsgIcon::Error);
        return flushed;
    };
    int volume = 0;
    qint64 inFile = 0;
    bool empty = true;

    QElapsedTimer listing;
    listing.start();
    const auto classes = FDb.AllClasses();
    parts.Listing += listing.nsecsElapsed();
    if (!classes) {
        file.Close();
        fail(u"班级记录读取失败：%1"_s.arg(FDb.LastError()), error, MsgIcon::Error);
        return false;
    }
    for (const TClassRow &cls : *classes) {
        // Cancelling is checked only between classes, so a class that has started is always
        // finished.
        if (FCancel) {
            file.Close();
            fail(u"操作被用户中止！"_s, hint, MsgIcon::Information);
            return false;
        }
        listing.start();
        const auto students = FDb.StudentsOfClass(cls.id);
        parts.Listing += listing.nsecsElapsed();
        if (!students) {
            file.Close();
            fail(u"考生记录读取失败：%1 %2 %3：%4"_s.arg(cls.school, cls.grade, cls.name, FDb.LastError()),
                 error, MsgIcon::Error);
            return false;
        }
        const QByteArray school = ToGbk(cls.school), grade = ToGbk(cls.grade), name = ToGbk(cls.name);
        for (const TStudentRow &s : *students) {
            QElapsedTimer step;
            step.start();
            const std::optional<QByteArray> sheet = store.Load({cls.school, cls.grade, cls.name, s.seat});
            parts.Reading += step.nsecsElapsed();
            // A student without a stored sheet still gets his record written below.
            if (sheet) {
                // A split happens only in a volume that already holds a sheet. With limit 100, 60
                // bytes written and a 50-byte sheet, 110 > 100 opens a new volume; a 150-byte
                // sheet in an empty volume is written there anyway.
                if (limitBytes > 0 && !empty && inFile + sheet->size() > limitBytes) {
                    const QFileInfo current(path);
                    QString folder = current.absolutePath();
                    // The next name is derived from the current file name before the volume number
                    // is raised.
                    QString next = NextVolumeName(current.fileName(), volume);
                    ++volume;
                    if (!finishFile())
                        return false;
                    // The callback may change both the folder and the name; with no callback, the
                    // export stops at the first split.
                    if (!NextVolume || !NextVolume(folder, next)) {
                        fail(u"答卷导出中止，请重新执行导出命令！"_s, hint, MsgIcon::Information);
                        return false;
                    }
                    path = BackupFilePath(QDir(folder).filePath(next));
                    if (!create(path))
                        return false;
                    inFile = 0;
                    empty = true;
                }
                // A name the file cannot hold makes this sheet fail; the backup goes on and
                // the summary counts it.
                step.start();
                if (file.WriteSheet(school, grade, name, s.seat, *sheet))
                    ++FCounts.Sheets;
                else
                    ++FCounts.SheetsFailed;
                parts.Writing += step.nsecsElapsed();
                empty = false;
                // Only sheet bytes count toward the limit, so the records and the directory can
                // make a volume file larger than limitBytes.
                inFile += sheet->size();
                if (Progress)
                    Progress(maximum, ++position);
            }
            TPartTimer writing(parts.Writing);
            // A student's record always follows his sheet in the same volume, so each volume
            // restores on its own.
            if (!file.WriteStudent(RecordOf(s, school, grade, name))) {
                file.Close();
                fail(u"备份文件:"_s + path + u" 建立错误，请重新指定！"_s, error, MsgIcon::Error);
                return false;
            }
            ++FCounts.Records;
        }
    }
    if (!finishFile())
        return false;
    // FOk becomes true only once the last file has been flushed.
    FOk = true;
    return true;
}

bool TBackuping::Restore(const QString &path)
{
    begin(Kind::Restore);
    const QString error = u"错误"_s;
    TDJBackup file;
    if (!file.Open(path, false) || !file.OpenStudents()) {
        fail(u"备份文件:"_s + path + u" 打开错误，请重新指定！"_s, error, MsgIcon::Error);
        return false;
    }
    TDJFile ownStore;
    // A root-based store is set up only when no store was given through SetStore.
    if (!FStore)
        ownStore.SetRoot(FRoot);
    TDJFile &store = FStore ? *FStore : ownStore;
    // Reading ends by the byte position within the student table, which also drives the progress.
    const quint64 size = file.StudentsSize();
    bool ok = true;

    // The records come class by class. A class's sheets are stored together (one flush
    // for all, each replacing the old sheet in one step), then its rows are written in one
    // transaction, then the sheets of students without one in the backup are removed: a
    // row so never tells the marks of a sheet that is not there.
    struct TPending {
        TDJStudent rec;
        bool hasSheet = false;
    };
    QList<TPending> pending;
    TDJBatch sheets(store);
    QByteArray pendingClass; // school, grade and class of the pending records
    auto sheetFailed = [&](const TDJStudent &rec) {
        ok = false;
        ++FCounts.SheetsFailed;
        Report(FPrompter,
               u"答卷还原失败：%1 %2 %3 %4号"_s
                   .arg(FromGbk(rec.school), FromGbk(rec.grade), FromGbk(rec.className))
                   .arg(rec.seat),
               error, MsgIcon::Error);
    };
    // Stores the pending class; false when its rows could not be written (the run stops).
    TBackupParts &parts = lastParts();
    auto storeClass = [&]() {
        QElapsedTimer syncs;
        syncs.start();
        // A class with no staged sheets skips the commit. If the commit fails, every pending
        // record that has a sheet is dropped and counted as failed, so its row is not written;
        // records without sheets still are.
        const bool committed = sheets.Count() == 0 || sheets.Commit();
        parts.Syncs += syncs.nsecsElapsed();
        TPartTimer rows(parts.Rows);
        if (!committed) {
            // Every sheet of the class stays as it was, and so do their rows.
            for (qsizetype i = pending.size() - 1; i >= 0; --i) {
                if (pending.at(i).hasSheet) {
                    sheetFailed(pending.at(i).rec);
                    pending.removeAt(i);
                }
            }
        }
        // Pending is emptied even when this call fails later, so the next class starts with no
        // leftovers.
        const QList<TPending> records = std::exchange(pending, {});
        if (records.isEmpty())
            return true;
        const TDJStudent &first = records.constFirst().rec;
        const QString school = FromGbk(first.school), grade = FromGbk(first.grade),
                      cls = FromGbk(first.className);
        QSqlDatabase sql = FDb.Database();
        auto rowsFailed = [&](const TDJStudent &rec, const QString &why) {
            // The rollback undoes every row of this class written so far in the transaction.
            sql.rollback();
            fail(u"考生记录还原失败：%1 %2 %3 %4号：%5"_s.arg(school, grade, cls).arg(rec.seat).arg(why),
                 error, MsgIcon::Error);
            ok = false;
            return false;
        };
        if (const QSqlError e = BeginWrite(sql); e.isValid())
            return rowsFailed(first, e.text());
        // Every pending record shares one class key, so the first record's names stand for all of
        // them.
        const DbResult<int> classId = FDb.FindOrAddClass(school, grade, cls);
        if (!classId)
            return rowsFailed(first, FDb.LastError());
        qint64 changedRows = 0;
        for (const TPending &p : records) {
            const auto existing = FDb.Student(*classId, p.rec.seat);
            bool written = bool(existing);
            if (written) {
                const TStudentRow row = RowOf(p.rec, *classId);
                // A seat not yet in the database is added. An existing seat is updated only when
                // the record's state is not 0; changedRows counts additions and updates only.
                if (!*existing) {
                    written = FDb.AddStudent(row);
                    ++changedRows;
                } else if (p.rec.state != 0) { // a record of state 0 leaves an existing row as it is
                    written = FDb.SetNameAndAllowID(row.classId, row.seat, row.name, row.allowId) &&
                              FDb.SetScores(row);
                    ++changedRows;
                }
            }
            if (!written)
                return rowsFailed(p.rec, FDb.LastError());
        }
        if (!sql.commit())
            return rowsFailed(first, sql.lastError().text());
        FCounts.Records += changedRows;
        // A seat whose record comes again later with a sheet keeps that sheet.
        QSet<qint32> sheetLater;
        // The walk runs backwards so that a later record with a sheet protects its seat. If seat 3
        // comes first without a sheet and then with one, the later record is seen first and
        // inserted, and the earlier one does not delete the sheet.
        for (qsizetype i = records.size() - 1; i >= 0; --i) {
            const TPending &p = records.at(i);
            if (p.hasSheet) {
                ++FCounts.Sheets;
                sheetLater.insert(p.rec.seat);
            } else if (!sheetLater.contains(p.rec.seat)) {
                store.Delete({school, grade, cls, p.rec.seat});
            }
        }
        return true;
    };

    TDJStudent rec;
    while (file.BytesDone() < size) {
        if (FCancel) {
            // The pending class is stored first; the cancel message is given only if storing it
            // succeeded, since a storing failure has already reported its own reason.
            if (storeClass())
                fail(u"操作被用户中止！"_s, u"提示"_s, MsgIcon::Information);
            ok = false;
            break;
        }
        QElapsedTimer step;
        step.start();
        if (!file.ReadStudent(rec)) {
            if (storeClass())
                fail(u"备份文件:"_s + path + u" 读取错误，还原被迫中止！"_s, error, MsgIcon::Error);
            ok = false;
            break;
        }
        // Records with a negative seat are skipped without being counted or staged.
        if (rec.seat < 0)
            continue;
        // Joining the parts with NUL keeps school "ab" with grade "c" apart from school "a" with
        // grade "bc".
        const QByteArray classKey = rec.school + '\0' + rec.grade + '\0' + rec.className;
        if (classKey != pendingClass) {
            if (!storeClass())
                break;
            pendingClass = classKey;
            step.start(); // the class stored before is no part of the reading
        }
        const QString school = FromGbk(rec.school), grade = FromGbk(rec.grade), cls = FromGbk(rec.className);
        // The backup's sheet is read whole and staged; a read or a write that fails keeps
        // the stored sheet and its row.
        quint64 sheetSize = 0;
        QByteArray sheet;
        const bool hasSheet = file.HasSheet(rec.school, rec.grade, rec.className, rec.seat, sheetSize);
        // A sheet counts as read only when its length matches the size HasSheet reported.
        const bool read =
            !hasSheet || (file.ReadSheet(rec.school, rec.grade, rec.className, rec.seat, sheet) &&
                          quint64(sheet.size()) == sheetSize);
        parts.Reading += step.nsecsElapsed();
        step.start();
        // Staging does not replace the stored sheet; that happens only at the class's Commit in
        // storeClass.
        const bool staged = read && (!hasSheet || sheets.Stage({school, grade, cls, rec.seat}, sheet));
        parts.Writing += step.nsecsElapsed();
        if (!staged) {
            sheetFailed(rec);
        } else {
            pending.append({rec, hasSheet});
        }
        if (Progress)
            Progress(qint64(size), qint64(file.BytesDone()));
    }
    // After a stop, pending is already empty because storeClass ran before the break; its result
    // is not needed here, since a failure has already set ok to false.
    storeClass(); // the last class (nothing after a stop)
    file.Close();
    FOk = ok;
    return ok;
}

} // namespace exam
