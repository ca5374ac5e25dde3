// Windows: the real file attributes.
#include "Fileattrib_p.h"

#include <QDir>
#include <windows.h>

namespace exam {
namespace {
// Only not-found and access-denied get their own codes; every other Windows error becomes Other.
AttribError mapError(DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return AttribError::NotFound;
    case ERROR_ACCESS_DENIED:
        return AttribError::PermissionDenied;
    default:
        return AttribError::Other;
    }
}
} // namespace

AttribError nativeRead(const QString &path, NativeAttrib &out)
{
    // Windows is given the path with backslashes.
    const DWORD a = GetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
    if (a == INVALID_FILE_ATTRIBUTES)
        return mapError(GetLastError());
    out.isDir = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.readOnly = (a & FILE_ATTRIBUTE_READONLY) != 0;
    // Windows' hidden, system and archive constants have the same values as faHidden, faSysFile
    // and faArchive, so the mask keeps them as they are.
    out.stored = a & kStoredAttributeBits;
    return AttribError::None;
}

AttribError nativeRead(const QFileDevice &open, NativeAttrib &out)
{
    // Looks the attributes up again by the open file's name.
    return nativeRead(open.fileName(), out);
}

AttribError nativeWrite(const QString &path, bool readOnly, quint32 stored)
{
    DWORD a = stored & kStoredAttributeBits;
    if (readOnly)
        a |= FILE_ATTRIBUTE_READONLY;
    // A writable file with no stored bits gets FILE_ATTRIBUTE_NORMAL (0x80), Windows' value for a
    // file with no other attribute.
    if (a == 0)
        a = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), a))
        return mapError(GetLastError());
    return AttribError::None;
}

// Windows file systems keep these bits themselves, so every path reports true.
bool nativeStoredBitsSupported(const QString &) { return true; }

} // namespace exam
