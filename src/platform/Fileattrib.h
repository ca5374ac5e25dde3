#pragma once
// File attributes in the system's terms (the bits a Windows file system reports),
// mapped onto the local file system by a small per-OS hook.
#include <QFileDevice>
#include <QString>
#include <QtGlobal>

namespace exam {

enum FileAttribute : quint32 {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faNormal = 0x80,
};

// Bits kept outside the permission bits and the file type (hidden, system, archive).
constexpr quint32 kStoredAttributeBits = faHidden | faSysFile | faArchive;

enum class AttribError { None, NotFound, PermissionDenied, Unsupported, Other };

// Attributes of a file or folder; nullopt-like result: ok=false when it does not exist.
struct AttribResult {
    bool ok = false;
    quint32 bits = 0;
    AttribError error = AttribError::None;
};

AttribResult ReadAttributes(const QString &path);
// The same for a file already open (no second look-up of its path).
AttribResult ReadAttributes(const QFileDevice &open);

// Applies the read-only, hidden, system and archive bits (the folder bit is ignored: it
// follows from the file type). Returns AttribError::None on success.
AttribError WriteAttributes(const QString &path, quint32 bits);

// True when hidden and archive bits survive on the file system that holds path.
bool AttributesFullySupported(const QString &path);

} // namespace exam
