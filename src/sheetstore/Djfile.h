#pragma once
// TDJFile: the answer-sheet store. One file per student below the store's root:
// root/school/grade/class/seat.DJF (native separators). A sheet is replaced in one step:
// the new bytes go to a temporary file in the same folder, are flushed to the disk, and
// the temporary file is renamed over the old sheet; a crash or a full disk never leaves a
// partial or lost sheet.
#include "Seatkey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace exam
{

class TDJFile
{
public:
    // Root folder (with a trailing separator); created with its missing parents.
    // Returns whether the folder exists afterwards.
    bool SetRoot(const QString &path);
    QString Root() const { return FRoot; }

    // Stores a sheet, replacing an older one. True only when the whole sheet is on the
    // disk. False when a name cannot be used as a folder name, the folder cannot be
    // created, or writing or flushing fails; an older sheet is then left as it was.
    bool Save(const TSeatKey &key, const QByteArray &data);
    // The same for a sheet given as consecutive parts (written in order, never joined).
    bool SaveParts(const TSeatKey &key, const QList<QByteArrayView> &parts);

    // Why the last Save on this store failed, for the teacher: "磁盘已满" for a full disk,
    // else the system's text.
    QString LastError() const { return FLastError; }

    // Deletes a student's sheet; true when it existed and is gone.
    bool Delete(const TSeatKey &key);

    // Moves a student's sheet out of the way into a keeping folder of the store, keeping
    // its place below it: root/keep/school/grade/class/seat.DJF, where keep is `keepFolder`
    // (a relative path such as "重考前/20261213-091500") or, when that seat's sheet is
    // already kept there, the same with "-2", "-3"... appended: a kept sheet is never
    // overwritten. The path it was kept at; empty when the student has no sheet; nothing
    // when it could not be moved (it then stays where it was).
    std::optional<QString> KeepAside(const TSeatKey &key, const QString &keepFolder);

    // Size of a stored sheet; nothing when it does not exist.
    std::optional<qint64> GetSize(const TSeatKey &key) const;

    // The whole stored sheet; nothing when it does not exist or cannot be read.
    std::optional<QByteArray> Load(const TSeatKey &key) const;

    // Path of a student's sheet; empty when a name would leave the root (a separator, a
    // character names may not hold, "." or "..").
    QString SheetPath(const TSeatKey &key) const;

    // Test hook: makes the next saves fail after `bytes` bytes are written (-1: off).
    void SetWriteLimitForTest(qint64 bytes) { FWriteLimit = bytes; }
    // Test hook: called once the new sheet is complete in its temporary file, just before
    // the rename (a test ends the writing process there).
    void SetBeforeRenameForTest(std::function<void()> hook) { FBeforeRename = std::move(hook); }

    // Test hook: the write limit of Save (also used by TDJBatch::Stage).
    qint64 WriteLimitForTest() const { return FWriteLimit; }

private:
    friend class TDJBatch;
    // Removes the temporary files (seat.DJF.XXXXXX) that a writer killed between writing
    // and renaming left in a class folder: only files of that pattern, only older than
    // this store.
    void RemoveLeftovers(const QString &folder) const;

    bool fail(const QString &why);

    QString FRoot;
    QString FLastError;
    qint64 FWriteLimit = -1;
    qint64 FOpened = QDateTime::currentMSecsSinceEpoch();
    std::function<void()> FBeforeRename;
};

// The sheets of one class stored together, durably, with one flush per class instead of
// two per sheet. Stage writes a sheet to a temporary in its class folder and starts its
// write-back without waiting; Commit flushes every temporary, renames each over its sheet
// and flushes each folder once. A failed flush drops the batch: the temporaries are
// removed and every sheet stays as it was. A crash leaves each sheet old or new. A batch
// destroyed without Commit is dropped.
class TDJBatch
{
public:
    explicit TDJBatch(TDJFile &store) : FStore(store) {}
    ~TDJBatch() { Drop(); }
    TDJBatch(const TDJBatch &) = delete;
    TDJBatch &operator=(const TDJBatch &) = delete;

    // False when the sheet cannot be written (its older sheet stays); the rest of the
    // batch is kept.
    bool Stage(const TSeatKey &key, const QByteArray &data);
    bool Commit();
    void Drop();
    int Count() const { return int(FStaged.size()); }

    // Test hook: the commit stops after this many renames, as a crash would (-1: off).
    void SetRenameLimitForTest(int renames) { FRenameLimit = renames; }

private:
    struct TStaged {
        QString temporary, sheet, folder;
    };
    TDJFile &FStore;
    QList<TStaged> FStaged;
    QStringList FCleaned; // folders whose leftovers of a killed writer are removed
    int FRenameLimit = -1;
};

} // namespace exam
