#pragma once
// Durable file replacement: what a stored file relies on to survive a crash or a power
// loss. A file's bytes are flushed to the disk, the new file is renamed over the old one
// in one step, and the folder entry is flushed as well.
#include <QString>

class QFileDevice;

namespace exam
{

// Writes all `len` bytes at the file's position. False when fewer went (a full disk or an
// I/O error).
bool WriteAll(QFileDevice &file, const char *data, qint64 len);
// The same at byte `pos` of an open, unbuffered file, in one call where the system has one
// (the file's position is then left where it was).
bool WriteAllAt(QFileDevice &file, qint64 pos, const char *data, qint64 len);

// Flushes Qt's buffer and the operating system's cache of an open file to the disk.
// False when either flush fails (a full disk or an I/O error shows up here).
bool SyncFile(QFileDevice &file);

// Flushes a folder's entries (a rename inside it) to the disk. File systems that cannot
// sync a folder count as success; any other failure is false.
bool SyncFolder(const QString &folder);

// Renames `from` over `to` in one step, replacing an existing `to`.
bool ReplaceFile(const QString &from, const QString &to);

// Why the last failed step of these functions on this thread failed, for the teacher or
// the pupil: "磁盘已满" when the disk (or the user's quota) is full, else the system's text.
QString LastDurableError();
// Whether that failure was a full disk.
bool LastDurableErrorIsDiskFull();

} // namespace exam
