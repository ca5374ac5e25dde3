#pragma once
// TBackuping: the answer-sheet backup runs of the console. A backup copies every
// student's record and every stored answer sheet into one .DJB file; an export is the
// same cut into volumes of at most a given size (name.DJB, name-1.DJB, name-2.DJB, ...),
// each of which restores on its own; a restore puts records and sheets back. Progress,
// the next volume's folder and name, and cancelling go through callbacks; messages go to
// a sink with the console's texts.
#include "Examdb.h"
#include "Messages.h"

#include <QString>

#include <atomic>
#include <functional>

namespace exam
{

struct TDirSize {
    qint64 Total = 0; // bytes of all files
    qint64 Files = 0;
    qint64 Folders = 0;
};

// Walks the folder and its sub-folders (symbolic links are not followed).
TDirSize GetDirSize(const QString &folder);
// The space a backup of `total` bytes of sheets needs: (total + 5120) x 1.2, truncated.
qint64 SizeEstimate(qint64 total);
// "8K", "6M", or the plain number up to 1024.
QString SizeEstimateText(qint64 estimate);
// The path with ".DJB" appended unless it already ends in ".djb" in any case.
QString BackupFilePath(const QString &path);
// The name of the volume after `fileName` (a name with ".DJB"), the current volume
// being `volume`: "a.DJB", 0 -> "a-1.DJB"; "a-1.DJB", 1 -> "a-2.DJB".
QString NextVolumeName(const QString &fileName, int volume);

// What the last run did: answer sheets and student records written (a backup) or put
// back (a restore), and the sheets it could not write or put back.
struct TBackupCounts {
    qint64 Sheets = 0;
    qint64 Records = 0;
    qint64 SheetsFailed = 0;
};

// Where the last backup or restore of this process spent its time, in nanoseconds (the
// benchmark prints them beside its ratios).
struct TBackupParts {
    qint64 Listing = 0; // backup: the folder walk for the progress and the database reads
    qint64 Reading = 0; // backup: the stored sheets; restore: records and sheets of the file
    qint64 Writing = 0; // backup: into the file; restore: the sheets' temporaries
    qint64 Closing = 0; // backup: the file's tables and directory at its end
    qint64 Syncs = 0;   // restore: the flushes and renames of each class's sheets
    qint64 Rows = 0;    // restore: each class's rows in its transaction, and removed sheets
};

class TBackuping
{
public:
    // Told (maximum, position).
    using TProgressFn = std::function<void(qint64 maximum, qint64 position)>;
    // Asked for the next volume: folder and name come preset; false cancels the export.
    using TNextVolumeFn = std::function<bool(QString &folder, QString &name)>;

    TBackuping(TExamDb &db, const QString &sheetRoot, TPrompter *sink);

    TProgressFn Progress;
    TNextVolumeFn NextVolume;

    // The store a restore writes into instead of one over the root (tests use its hooks).
    void SetStore(class TDJFile *store) { FStore = store; }

    // May be called from any thread; the run stops at its next check.
    void Cancel() { FCancel = true; }

    // Backup (limitBytes 0) or export in volumes. True when everything was written.
    bool Backup(const QString &path, qint64 limitBytes = 0);
    // Restores one backup file or volume. True when the whole file was read.
    bool Restore(const QString &path);

    // The files the last backup or export wrote, in order.
    const QStringList &Written() const { return FWritten; }
    const TBackupCounts &Counts() const { return FCounts; }
    // Why the last run stopped (the text the sink was told); empty when it ran to its end.
    const QString &Failure() const { return FFailure; }
    // One line on the last run for the dialog that started it: what was written or put
    // back, and, when the run stopped, why.
    QString Summary() const;
    // The parts of the last run's time.
    static const TBackupParts &LastParts();

private:
    // Tells the sink and keeps the text as the reason the run stopped.
    void fail(const QString &text, const QString &caption, MsgIcon icon);
    enum class Kind { Backup, Export, Restore };
    void begin(Kind kind);

    TExamDb &FDb;
    QString FRoot;
    TPrompter *FPrompter;
    std::atomic<bool> FCancel{false};
    QStringList FWritten;
    TDJFile *FStore = nullptr;
    TBackupCounts FCounts;
    QString FFailure;
    Kind FKind = Kind::Backup;
    bool FOk = false;
};

} // namespace exam
