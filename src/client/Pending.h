#pragma once
// The answer sheet that has been sent but not yet confirmed by the console, kept on disk so
// that neither a crash nor a power loss between deleting the student folder and the
// console's confirmation loses the only copy. The sheet lies as it travels ("pending.DJF",
// readable by `examtool paper show`), beside it the console's address and the time of the
// hand-in ("pending.ini"). Both are written to a temporary file, flushed and renamed.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace exam
{

// Writes `bytes` to `path` so that a crash at any moment leaves either the old file or the
// new one whole: a temporary file beside it, flushed, renamed over it, the folder flushed.
// Where a durable write spent its time: writing the bytes, and the syncs of the file and
// its folder (the benchmarks print the parts).
struct TWriteTimes {
    qint64 WritingNs = 0;
    qint64 SyncNs = 0;
};
bool WriteFileDurably(const QString &path, const QByteArray &bytes, TWriteTimes *times = nullptr);

// Whether what was written at `stamp` is still taken up at `now`: at most `secs` before it,
// and never after it (a clock set back).
bool StampWithin(const QDateTime &stamp, const QDateTime &now, qint64 secs);

struct TPendingSheet {
    QByteArray Sheet;
    QString Console; // the console's address the sheet goes to
    QDateTime Stamp; // UTC time of the hand-in
};

class TPendingStore
{
public:
    // A pending sheet is sent again after a restart only this long after its hand-in.
    static constexpr qint64 kResendSecs = 2 * 60 * 60;

    // Folder empty: the program's own data folder (AppLocalDataLocation).
    explicit TPendingStore(const QString &folder = QString());

    QString Folder() const { return FFolder; }
    QString SheetPath() const;
    QString InfoPath() const;

    // False when any step failed (the caller then keeps the student folder).
    bool Write(const TPendingSheet &pending);
    // Why the last Write failed: "磁盘已满" for a full disk, else the system's text.
    QString LastError() const { return FLastError; }
    // The parts of the last Write (both files together).
    TWriteTimes LastTimes() const { return FTimes; }
    std::optional<TPendingSheet> Read() const;
    void Remove();
    // A restart sends the sheet again only within two hours of its hand-in.
    static bool Resendable(const TPendingSheet &pending, const QDateTime &now);

private:
    QString FFolder;
    QString FLastError;
    TWriteTimes FTimes;
};

} // namespace exam
