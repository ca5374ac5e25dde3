// LockFileEx over the whole file: a second handle to the same file, in this or another
// process, cannot take the lock.
#include "Filelock.h"

#include <io.h>
#include <windows.h>

namespace exam {

namespace {
HANDLE nativeHandle(QFile &file)
{
    const int fd = file.handle();
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}
} // namespace

bool LockFileExclusive(QFile &file)
{
    const HANDLE h = nativeHandle(file);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED ov = {};
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov) != 0;
}

void UnlockFile(QFile &file)
{
    const HANDLE h = nativeHandle(file);
    if (h == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED ov = {};
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &ov);
}

} // namespace exam
