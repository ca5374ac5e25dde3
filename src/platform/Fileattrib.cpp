#include "Fileattrib.h"
#include "Fileattrib_p.h"

#include <QFileInfo>

namespace exam {

AttribResult ReadAttributes(const QString &path)
{
    AttribResult r;
    NativeAttrib n;
    r.error = nativeRead(path, n);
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

AttribError WriteAttributes(const QString &path, quint32 bits)
{
    return nativeWrite(path, (bits & faReadOnly) != 0, bits & kStoredAttributeBits);
}

bool AttributesFullySupported(const QString &path)
{
    return nativeStoredBitsSupported(path);
}

} // namespace exam
