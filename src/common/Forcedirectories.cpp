/*
 * Creates a folder path in up to three tries: one mkpath, a second after sleeping retryDelay, then
 * a walk that makes each missing parent in turn.
 */
#include "Forcedirectories.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace exam {
namespace {

bool makeAll(const QString &path)
{
    return QDir().mkpath(path);
}

bool makeOne(const QString &path)
{
    QFileInfo info(path);
    if (info.isDir())
        return true;
    return QDir().mkdir(path);
}

} // namespace

bool ForceDirectories(const QString &path, std::chrono::milliseconds retryDelay)
{
    if (path.isEmpty())
        return false;
    if (makeAll(path))
        return true;
    // Blocks the calling thread for the whole delay before the second try.
    QThread::msleep(static_cast<unsigned long>(retryDelay.count()));
    if (makeAll(path))
        return true;

    // Walk the path: create each parent that is missing, stop at the first failure.
    const QString p = QDir::fromNativeSeparators(path);
    for (qsizetype i = 1; i < p.size(); ++i) {
        // A '/' right after ':' is skipped, so a bare drive prefix is never passed to mkdir.
        if (p.at(i) != QLatin1Char('/') || p.at(i - 1) == QLatin1Char(':'))
            continue;
        const QString part = p.left(i);
        if (!makeOne(part))
            return false;
    }
    return makeOne(p);
}

} // namespace exam
