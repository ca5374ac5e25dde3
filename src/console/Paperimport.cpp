#include "Paperimport.h"

#include "Durable.h"
#include "Filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace exam
{

TPaperCopy CopyPaperSet(const QString &source, const QString &target, const TPaperCopyHooks &hooks)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return TPaperCopy::NoSource;
    if (!LockFileExclusive(in))
        return TPaperCopy::Locked;
    const QFileInfo targetInfo(target);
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
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (done < total) {
        if (hooks.Progress && !hooks.Progress(done, total))
            return TPaperCopy::Cancelled;
        const qint64 n = in.read(block.data(), block.size());
        if (n <= 0 || out.write(block.constData(), n) != n)
            return TPaperCopy::Failed;
        done += n;
    }
    if (in.read(block.data(), 1) != 0 || !SyncFile(out))
        return TPaperCopy::Failed;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    if (!ReplaceFile(out.fileName(), target))
        return TPaperCopy::Failed;
    out.setAutoRemove(false);
    SyncFolder(folder);
    if (hooks.Progress)
        hooks.Progress(total, total);
    return TPaperCopy::Ok;
}

} // namespace exam
