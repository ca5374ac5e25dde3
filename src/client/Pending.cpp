/*
 * Writes the kept sheet and its info file so each survives a crash whole, and reads them back.
 * WriteFileDurably writes a temporary file, syncs it, renames it over the target and syncs the
 * folder, adding its timings to the caller's totals. TPendingStore::Write uses it first for the
 * info file and then for the sheet. Read accepts the pair only when both are present and complete,
 * and Remove deletes them in the reverse order.
 */
#include "Pending.h"

#include "Durable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace exam
{

bool WriteFileDurably(const QString &path, const QByteArray &bytes, TWriteTimes *times)
{
    QElapsedTimer clock;
    clock.start();
    // Returns the nanoseconds since the last lap and restarts the timer, so each phase is timed on
    // its own.
    const auto lap = [&clock] {
        const qint64 ns = clock.nsecsElapsed();
        clock.restart();
        return ns;
    };
    TWriteTimes spent;
    // Adds to *times rather than overwriting, so Write's two calls sum into FTimes; a failed call
    // still adds the time it spent.
    auto done = [&](bool ok) {
        if (times) {
            times->WritingNs += spent.WritingNs;
            times->SyncNs += spent.SyncNs;
        }
        return ok;
    };
    const QString temp = path + QStringLiteral(".tmp");
    // Unbuffered: the bytes go to the file in one write, without a copy on the way.
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return done(false);
    const bool written = WriteAll(f, bytes.constData(), bytes.size());
    spent.WritingNs = lap();
    // On a failed write or sync the temporary file is removed and the target is left as it was.
    if (!written || !SyncFile(f)) {
        f.close();
        QFile::remove(temp);
        return done(false);
    }
    f.close();
    spent.SyncNs = lap();
    if (!ReplaceFile(temp, path)) {
        QFile::remove(temp);
        return done(false);
    }
    // The rename counts as writing time, and the folder sync that follows counts as sync time.
    spent.WritingNs += lap();
    const bool synced = SyncFolder(QFileInfo(path).absolutePath());
    spent.SyncNs += lap();
    return done(synced);
}

TPendingStore::TPendingStore(const QString &folder)
    : FFolder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                               : folder)
{
}

QString TPendingStore::SheetPath() const
{
    return FFolder + QStringLiteral("/pending.DJF");
}

QString TPendingStore::InfoPath() const
{
    return FFolder + QStringLiteral("/pending.ini");
}

bool TPendingStore::Write(const TPendingSheet &pending)
{
    FLastError.clear();
    // errno is cleared so a stale value is not reported; if mkpath fails without setting it,
    // ENOTDIR is used.
    errno = 0;
    if (!QDir().mkpath(FFolder)) {
        const int error = errno != 0 ? errno : ENOTDIR;
        FLastError = error == ENOSPC ? QStringLiteral("磁盘已满") : qt_error_string(error);
        return false;
    }
    // The address and time first: a sheet without them is never sent anywhere.
    const QByteArray info = "console=" + pending.Console.toUtf8() +
                            "\nstamp=" + pending.Stamp.toUTC().toString(Qt::ISODate).toUtf8() + "\n";
    // Reset so that the two WriteFileDurably calls add up from zero.
    FTimes = {};
    // The && stops after a failed info write, so the sheet file is then not written at all.
    if (WriteFileDurably(InfoPath(), info, &FTimes) && WriteFileDurably(SheetPath(), pending.Sheet, &FTimes))
        return true;
    FLastError = LastDurableError();
    return false;
}

std::optional<TPendingSheet> TPendingStore::Read() const
{
    QFile info(InfoPath()), sheet(SheetPath());
    if (!info.open(QIODevice::ReadOnly) || !sheet.open(QIODevice::ReadOnly))
        return std::nullopt;
    TPendingSheet p;
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (line.startsWith("console="))
            p.Console = QString::fromUtf8(line.mid(8));
        else if (line.startsWith("stamp="))
            p.Stamp = QDateTime::fromString(QString::fromUtf8(line.mid(6)), Qt::ISODate);
    }
    p.Sheet = sheet.readAll();
    // Any missing field makes the whole pair unreadable, for example a pending.ini without a stamp
    // line, or an empty sheet.
    if (p.Console.isEmpty() || !p.Stamp.isValid() || p.Sheet.isEmpty())
        return std::nullopt;
    return p;
}

void TPendingStore::Remove()
{
    // The sheet first: an address without a sheet is ignored.
    QFile::remove(SheetPath());
    QFile::remove(InfoPath());
    SyncFolder(FFolder);
}

bool StampWithin(const QDateTime &stamp, const QDateTime &now, qint64 secs)
{
    // secsTo is negative when the stamp lies after now. With kResendSecs (7200 s) and a stamp of
    // 10:00, a now of 11:59 gives 7140 and is accepted; 12:01 gives 7260 and is refused.
    const qint64 age = stamp.secsTo(now);
    return age >= 0 && age <= secs;
}

bool TPendingStore::Resendable(const TPendingSheet &pending, const QDateTime &now)
{
    return StampWithin(pending.Stamp, now, kResendSecs);
}

} // namespace exam
