#pragma once
// Durable file replacement: what a stored file relies on to survive a crash or a power
// loss. A file's bytes are flushed to the disk, the new file is renamed over the old one
// in one step, and the folder entry is flushed as well.
#include <QString>

class QFileDevice;

namespace exam
{

// Flushes Qt's buffer and the operating system's cache of an open file to the disk.
// False when either flush fails (a full disk or an I/O error shows up here).
bool SyncFile(QFileDevice &file);

// Flushes a folder's entries (a rename inside it) to the disk. File systems that cannot
// sync a folder count as success; any other failure is false.
bool SyncFolder(const QString &folder);

// Renames `from` over `to` in one step, replacing an existing `to`.
bool ReplaceFile(const QString &from, const QString &to);

} // namespace exam
