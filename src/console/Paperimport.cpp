/*
 * Copies a paper-set file to a target path through a temporary file in the target's folder.
 * CopyPaperSet opens and exclusively locks the source, and an existing target too, then asks
 * ConfirmOverwrite. It copies in blocks of at most 1 MiB, first with copy_file_range and, after
 * its first failure, by read and write from the same offset. After the loop it probes for one more
 * byte, syncs the file, sets its mode to 0644 and renames it over the target with ReplaceFile.
 * Progress is asked before each block and told (total, total) at the end.
 */
#include "Paperimport.h"

#include "Durable.h"
#include "Filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

namespace exam
{

namespace
{

// Copies up to `n` bytes at `offset` inside the kernel, without a trip through this
// process's memory; -1 where the file systems cannot (the caller then reads and writes).
qint64 kernelCopy(QFileDevice &from, QFileDevice &to, qint64 offset, qint64 n)
{
    // Explicit offsets leave both files' positions untouched, which is why the fallback below
    // seeks both to `done` first.
    loff_t in = offset, out = offset;
    return ::copy_file_range(from.handle(), &in, to.handle(), &out, size_t(n), 0);
}

} // namespace

TPaperCopy CopyPaperSet(const QString &source, const QString &target, const TPaperCopyHooks &hooks)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return TPaperCopy::NoSource;
    if (!LockFileExclusive(in))
        return TPaperCopy::Locked;
    const QFileInfo targetInfo(target);
    // Compared after resolving links, so a target that is the source under another path is refused
    // too.
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        return TPaperCopy::Failed; // a file cannot replace itself
    QFile old(target);
    if (targetInfo.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            return TPaperCopy::Failed;
        if (!LockFileExclusive(old))
            return TPaperCopy::Locked;
        if (hooks.ConfirmOverwrite && !hooks.ConfirmOverwrite(target))
            return TPaperCopy::Refused;
    }
    const QString folder = targetInfo.absolutePath();
    if (!QDir().mkpath(folder))
        return TPaperCopy::Failed;
    QTemporaryFile out(QDir(folder).filePath(QStringLiteral(".paperset-XXXXXX")));
    if (!out.open())
        return TPaperCopy::Failed;
    const qint64 total = in.size();
    qint64 done = 0;
    // Example: a 2.5 MiB source goes as 1 MiB, 1 MiB and 0.5 MiB, each kernel copy capped by total
    // - done.
    QByteArray block(1 << 20, Qt::Uninitialized);
    bool inKernel = true;
    while (done < total) {
        if (hooks.Progress && !hooks.Progress(done, total))
            return TPaperCopy::Cancelled;
        qint64 n = inKernel ? kernelCopy(in, out, done, std::min<qint64>(block.size(), total - done)) : -1;
        if (n < 0 && inKernel) {
            inKernel = false;
            if (!in.seek(done) || !out.seek(done))
                return TPaperCopy::Failed;
        }
        if (!inKernel) {
            n = in.read(block.data(), block.size());
            if (n > 0 && out.write(block.constData(), n) != n)
                return TPaperCopy::Failed;
        }
        // A zero return here means end of file before `total` bytes were copied.
        if (n <= 0)
            return TPaperCopy::Failed; // the source ended early
        done += n;
    }
    // A source that grew while it was copied is not taken half.
    const qint64 more = inKernel ? kernelCopy(in, out, total, 1) : in.read(block.data(), 1);
    if (more != 0 || !SyncFile(out))
        return TPaperCopy::Failed;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    if (!ReplaceFile(out.fileName(), target))
        return TPaperCopy::Failed;
    // Autoremove is turned off only after a successful replace; every earlier return deletes the
    // temporary file and leaves the old target in place.
    out.setAutoRemove(false);
    SyncFolder(folder);
    if (hooks.Progress)
        hooks.Progress(total, total);
    return TPaperCopy::Ok;
}

} // namespace exam
