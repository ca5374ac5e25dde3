/*
 * Provides the durable-write steps: writing every byte, flushing a file and then its folder to the
 * disk, and renaming a file over another in one step. Each step returns false on failure and
 * leaves an errno-style code in a per-thread slot, which LastDurableError and
 * LastDurableErrorIsDiskFull turn into a reason. The steps keep no state between calls apart from
 * that slot and the test fault plan, so the caller decides their order. In builds with
 * EXAM_DURABLE_FAULTS, every step is counted first and the armed n-th step fails without touching
 * the file.
 */
#include "Durable.h"
#ifdef EXAM_DURABLE_FAULTS
#include "Durablefault.h"
#endif

#include <QByteArray>
#include <QList>
#include <QFile>
#include <QFileDevice>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace exam
{

namespace
{

// Per thread, so a failure on one thread is not overwritten by another thread's step before it is
// read.
thread_local int tLastError = 0;

// Records why a step failed; always false, so a failing step can return it.
bool failed(int error)
{
    // A zero errno, such as after a write that returned 0 without setting it, becomes EIO, so a
    // failure is never reported as "no error".
    tLastError = error != 0 ? error : EIO;
    return false;
}

#ifdef EXAM_DURABLE_FAULTS
// Atomic because steps may run on several threads at once.
struct TFaultPlan {
    std::atomic<int> failAt{0}; // 0: never
    std::atomic<int> error{0};
    std::atomic<int> steps{0};
    std::atomic<bool> hit{false};
};

TFaultPlan &plan()
{
    static TFaultPlan p;
    // Runs once, at the first step. "2:ENOSPC" fails the second step with ENOSPC. A malformed
    // value such as "3" or "0:EIO" leaves the plan unarmed, and any error name other than ENOSPC
    // gives EIO.
    static const bool fromEnvironment = [] {
        // "n:ENOSPC" or "n:EIO"
        const QByteArray value = qgetenv("EXAM_DURABLE_FAULT");
        const QList<QByteArray> parts = value.split(':');
        bool ok = false;
        const int n = parts.value(0).toInt(&ok);
        if (ok && n > 0 && parts.size() == 2) {
            p.failAt = n;
            p.error = parts[1] == "ENOSPC" ? ENOSPC : EIO;
        }
        return true;
    }();
    Q_UNUSED(fromEnvironment);
    return p;
}

// Counts a step; true when this step is the one to fail (errno and the last error are set).
bool injected()
{
    TFaultPlan &p = plan();
    // Counted even when nothing is armed, so DurableStepsForTest tells how many steps a save took.
    const int step = ++p.steps;
    if (p.failAt <= 0 || step != p.failAt)
        return false;
    p.hit = true;
    errno = p.error;
    failed(p.error);
    return true;
}
#else
constexpr bool injected() { return false; }
#endif

} // namespace

#ifdef EXAM_DURABLE_FAULTS
void SetDurableFaultForTest(int n, int error)
{
    TFaultPlan &p = plan();
    // failAt is cleared first, so a step on another thread during the re-arming cannot match the
    // new number against the old count.
    p.failAt = 0;
    p.steps = 0;
    p.hit = false;
    p.error = error;
    p.failAt = n;
}

int DurableStepsForTest()
{
    return plan().steps;
}

bool DurableFaultHitForTest()
{
    return plan().hit;
}
#endif

// Counts as one step, however many write calls the loop makes.
bool WriteAll(QFileDevice &file, const char *data, qint64 len)
{
    if (injected())
        return false;
    qint64 done = 0;
    while (done < len) {
        // Cleared so a stale errno is not reported; a write failing without errno ends up as EIO.
        errno = 0;
        const qint64 n = file.write(data + done, len - done);
        if (n <= 0)
            return failed(errno);
        done += n;
    }
    return true;
}

bool WriteAllAt(QFileDevice &file, qint64 pos, const char *data, qint64 len)
{
#ifdef Q_OS_WIN
    // There is no pwrite here. The seek moves the file's position, and WriteAll counts the step.
    return file.seek(pos) && WriteAll(file, data, len);
#else
    if (injected())
        return false;
    const int fd = file.handle();
    if (fd < 0 || pos < 0)
        return failed(EBADF);
    qint64 done = 0;
    while (done < len) {
        // pwrite goes past Qt's buffer and leaves the descriptor's offset alone. A short write
        // continues at the advanced offset: for len 100 with 60 written, the next call writes 40
        // at pos+60.
        const ssize_t n = ::pwrite(fd, data + done, size_t(len - done), off_t(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n == 0 ? ENOSPC : errno);
        done += n;
    }
    return true;
#endif
}

bool SyncFile(QFileDevice &file)
{
    if (injected())
        return false;
    errno = 0;
    // Qt's own buffer goes first; fsync alone would miss bytes still held in the process.
    if (!file.flush())
        return failed(errno);
    const int fd = file.handle();
    if (fd < 0)
        return failed(EBADF);
#ifdef Q_OS_WIN
    return _commit(fd) == 0 || failed(errno);
#else
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || failed(errno);
#endif
}

bool SyncFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return true; // NTFS commits the rename with the file's metadata
#else
    if (injected())
        return false;
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // Saved before close, which may change errno.
    const int err = errno;
    ::close(fd);
    // EINVAL and ENOTSUP mean the file system cannot sync a folder, which counts as success.
    return rc == 0 || err == EINVAL || err == ENOTSUP || failed(err);
#endif
}

bool ReplaceFile(const QString &from, const QString &to)
{
    if (injected())
        return false;
#ifdef Q_OS_WIN
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on the disk.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()), reinterpret_cast<const wchar_t *>(to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    const DWORD err = GetLastError();
    // Other Windows errors become EIO, because the slot holds errno-style codes.
    return failed(err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO);
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
           failed(errno);
#endif
}

bool LastDurableErrorIsDiskFull()
{
#ifdef EDQUOT
    // EDQUOT, a full user quota, exists only on some systems.
    if (tLastError == EDQUOT)
        return true;
#endif
    return tLastError == ENOSPC;
}

QString LastDurableError()
{
    if (LastDurableErrorIsDiskFull())
        return QStringLiteral("磁盘已满");
    return qt_error_string(tLastError);
}

} // namespace exam
