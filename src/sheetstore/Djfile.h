#pragma once
// TDJFile: the answer-sheet store. One file per student below the store's root:
// root/school/grade/class/seat.DJF (native separators). A sheet is replaced in one step:
// the new bytes go to a temporary file in the same folder, are flushed to the disk, and
// the temporary file is renamed over the old sheet; a crash or a full disk never leaves a
// partial or lost sheet. A class batch of the marking program may instead overwrite the
// few bytes marking changes in each sheet, under a rollback journal (see TDJBatch).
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

// Which file a stored sheet is on the disk, and whether it changed. A sheet the console
// replaces (a new hand-in, a re-exam, a restore) is always a new file: another inode, or a
// reused inode with another birth time. A sheet changed where it lies has another
// modification time.
struct TSheetStamp {
    quint64 device = 0, inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 bornNs = 0; // 0: the file system keeps no birth time
    bool IsValid() const { return size >= 0; }
    // The same file of the same size (its content may have changed where it lies).
    bool SameFile(const TSheetStamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && bornNs == o.bornNs;
    }
    bool operator==(const TSheetStamp &o) const { return SameFile(o) && modifiedNs == o.modifiedNs; }
};

// The stored sheet a new sheet was made from: its stamp when it was read, and its first
// bytes as read. The new sheet has the stored sheet's length, and its bytes after `head`
// are the stored ones.
struct TSheetBase {
    TSheetStamp stamp;
    QByteArrayView head;
};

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
    // The same into `into` (its buffer reused), with the sheet's stamp as read.
    bool ReadSheet(const TSeatKey &key, QByteArray &into, TSheetStamp *stamp = nullptr) const;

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

    // Name of the rollback journal a class batch keeps in a class folder while it
    // overwrites sheets there.
    static QString JournalName() { return QStringLiteral("marking.journal"); }
    // Rolls back the journal a writer killed while overwriting sheets left in `folder`:
    // each sheet it names that is still the file it overwrote gets its old bytes back, then
    // the journal is removed. A journal whose writer still runs is waited for. Load,
    // ReadSheet, Save, Delete, KeepAside and TDJBatch::Stage run it before they touch a
    // sheet. False when a sheet could not be rolled back (the journal stays).
    bool Recover(const QString &folder) const;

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
//
// A sheet staged with the stored sheet it was made from (same length, same bytes after
// the head: a marked sheet, whose attached-file area is unchanged) is not rewritten: only
// the byte ranges of its head that differ are overwritten in place. Commit writes the old
// and new bytes of every such range, with each sheet's stamp, into one journal per folder
// (JournalName), flushes it and the folder, overwrites the ranges, flushes the sheets, and
// removes the journal (flushing the folder again): the removal is the commit point. A
// crash before it leaves the journal, and the next reader rolls every sheet back to its
// old bytes (TDJFile::Recover). A sheet changed or replaced since it was read is staged
// whole as above instead; one replaced between Stage and Commit is left as it is and
// reported not stored (Stored).
class TDJBatch
{
public:
    explicit TDJBatch(TDJFile &store) : FStore(store) {}
    ~TDJBatch() { Drop(); }
    TDJBatch(const TDJBatch &) = delete;
    TDJBatch &operator=(const TDJBatch &) = delete;

    // False when the sheet cannot be written (its older sheet stays); the rest of the
    // batch is kept. With `base`, the sheet is overwritten in place where it can be.
    bool Stage(const TSeatKey &key, const QByteArray &data, const TSheetBase *base = nullptr);
    bool Commit();
    void Drop();
    int Count() const { return int(FStaged.size() + FPatches.size()); }
    // After Commit: whether the sheet of the `index`th successful Stage since the commit
    // before is stored.
    bool Stored(int index) const { return FStored.value(index, false); }
    // Sheets staged to be overwritten in place (the rest are rewritten whole).
    int InPlaceCount() const { return int(FPatches.size()); }

    // Test hook: the commit stops after this many sheets are renamed or overwritten (those
    // overwritten in place first), as a crash would (-1: off).
    void SetRenameLimitForTest(int renames) { FRenameLimit = renames; }

    // How the sheets overwritten in place are flushed: each with its own data flush (one
    // disk flush per sheet), or the whole file system at once (syncfs: one disk flush for
    // all the sheets of the class; it also writes other programs' pending writes). The
    // default is the whole file system: with a disk flush costing milliseconds, one per
    // sheet costs more than reading the class.
    enum class TFlush { EachSheet, FileSystem };
    static void SetFlush(TFlush how);

    // Where the commits of this process spent their time, in nanoseconds: flushing the
    // temporaries, checking that the sheets to overwrite are still those read, writing and
    // flushing the journals (with their folders), overwriting
    // sheets in place, flushing them, removing the journals (with the folder flush), and
    // renaming the temporaries (with the folder flushes).
    struct TTimes {
        qint64 Temporaries = 0, Check = 0, Journal = 0, Overwrite = 0, Flush = 0, Remove = 0, Rename = 0;
    };
    static TTimes Times();

private:
    struct TStaged {
        QString temporary, sheet, folder;
        int index = 0;
    };
    struct TRange {
        qint64 offset = 0;
        QByteArray before, after;
    };
    struct TPatch {
        QString sheet, folder;
        TSheetStamp stamp;
        QList<TRange> ranges;
        int index = 0;
    };
    bool commitPatches(const QString &folder, const QList<TPatch> &patches, int &done);
    TDJFile &FStore;
    QList<TStaged> FStaged;
    QList<TPatch> FPatches;
    QList<bool> FStored;
    int FNext = 0;        // index of the next successful Stage
    QStringList FCleaned; // folders whose leftovers of a killed writer are removed
    int FRenameLimit = -1;
};

} // namespace exam
