/*
 * Turns the per-OS hook's native view of a file into the Windows-style attribute bits. The hook
 * fills a NativeAttrib and fromNative combines it. Writing splits the bits back into the read-only
 * flag and the stored bits.
 */
#include "Fileattrib.h"
#include "Fileattrib_p.h"

#include <QFileInfo>

namespace exam {

namespace {
// On an error, ok stays false and bits stay 0. Otherwise a read-only folder with stored 0x22 gives
// 0x22|0x10|0x01 = 0x33, and stray stored bits are masked off.
AttribResult fromNative(AttribError error, const NativeAttrib &n)
{
    AttribResult r;
    r.error = error;
    if (r.error != AttribError::None)
        return r;
    r.ok = true;
    r.bits = n.stored & kStoredAttributeBits;
    if (n.isDir)
        r.bits |= faDirectory;
    if (n.readOnly)
        r.bits |= faReadOnly;
    return r;
}
} // namespace

AttribResult ReadAttributes(const QString &path)
{
    NativeAttrib n;
    const AttribError e = nativeRead(path, n);
    return fromNative(e, n);
}

AttribResult ReadAttributes(const QFileDevice &open)
{
    NativeAttrib n;
    const AttribError e = nativeRead(open, n);
    return fromNative(e, n);
}

AttribError WriteAttributes(const QString &path, quint32 bits)
{
    // The folder and normal bits fall away under the mask; read-only travels as its own flag.
    return nativeWrite(path, (bits & faReadOnly) != 0, bits & kStoredAttributeBits);
}

bool AttributesFullySupported(const QString &path)
{
    return nativeStoredBitsSupported(path);
}

} // namespace exam
