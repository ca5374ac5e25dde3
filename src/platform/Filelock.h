#pragma once
// Share-exclusive opening: an OS lock on a whole open file, held until it is released or
// the file is closed. A second open of the same file, in this or another process, cannot
// take the lock. One small hook per OS.
#include <QFile>

namespace exam {

// True when the lock was taken; false when another open of the file holds it.
bool LockFileExclusive(QFile &file);
void UnlockFile(QFile &file);

} // namespace exam
