// flock() locks belong to the open file description, so a second open() of the same file
// conflicts even inside one process (unlike fcntl() record locks).
#include "Filelock.h"

#include <sys/file.h>

#include <cerrno>

namespace exam {

bool LockFileExclusive(QFile &file)
{
    const int fd = file.handle();
    if (fd < 0)
        return false;
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void UnlockFile(QFile &file)
{
    const int fd = file.handle();
    if (fd >= 0)
        ::flock(fd, LOCK_UN);
}

} // namespace exam
