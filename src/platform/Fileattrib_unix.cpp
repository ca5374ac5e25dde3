// Linux: read-only is the absence of write permission bits, the folder bit comes from
// the file type, hidden/system/archive live in the extended attribute user.exam.attrib.
// A file without the attribute reports the archive bit, as a fresh file does on Windows.
#include "Fileattrib_p.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace exam {
namespace {

constexpr char kXattrName[] = "user.exam.attrib";

AttribError mapErrno(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return AttribError::NotFound;
    case EACCES:
    case EPERM:
        return AttribError::PermissionDenied;
    case ENOTSUP:
        return AttribError::Unsupported;
    default:
        return AttribError::Other;
    }
}

} // namespace

// Fills `out` from the file's status and its stored attribute, read by `getAttribute`
// (lgetxattr by path or fgetxattr on an open file).
template <typename GetAttribute>
AttribError fillAttributes(const struct stat &st, GetAttribute getAttribute, NativeAttrib &out)
{
    out.isDir = S_ISDIR(st.st_mode);
    out.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    char buf[16] = {};
    const ssize_t n = getAttribute(buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        out.stored = static_cast<quint32>(std::strtoul(buf, nullptr, 10)) & kStoredAttributeBits;
    } else {
        out.stored = out.isDir ? 0u : quint32(faArchive);
    }
    return AttribError::None;
}

AttribError nativeRead(const QString &path, NativeAttrib &out)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return mapErrno(errno);
    return fillAttributes(
        st, [&](char *buf, size_t size) { return ::lgetxattr(p.constData(), kXattrName, buf, size); }, out);
}

AttribError nativeRead(const QFileDevice &open, NativeAttrib &out)
{
    const int fd = open.handle();
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return fd < 0 ? AttribError::Other : mapErrno(errno);
    return fillAttributes(st, [&](char *buf, size_t size) { return ::fgetxattr(fd, kXattrName, buf, size); }, out);
}

AttribError nativeWrite(const QString &path, bool readOnly, quint32 stored)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return mapErrno(errno);
    if (S_ISLNK(st.st_mode))
        return AttribError::PermissionDenied; // never change what a link points to
    // User xattrs need write access: lift a read-only state for the moment of the write.
    const mode_t before = st.st_mode & 07777;
    if ((before & S_IWUSR) == 0 && ::chmod(p.constData(), before | S_IWUSR) != 0)
        return mapErrno(errno);
    const QByteArray value = QByteArray::number(stored & kStoredAttributeBits);
    AttribError result = AttribError::None;
    if (::setxattr(p.constData(), kXattrName, value.constData(), size_t(value.size()), 0) != 0)
        result = mapErrno(errno);
    mode_t mode = before;
    if (readOnly)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (::chmod(p.constData(), mode) != 0)
        return mapErrno(errno);
    // A file system without user xattrs keeps the read-only bit; the rest is best effort.
    return result == AttribError::Unsupported ? AttribError::None : result;
}

bool nativeStoredBitsSupported(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    char buf[16];
    if (::getxattr(p.constData(), kXattrName, buf, sizeof buf) >= 0)
        return true;
    return errno == ENODATA;
}

} // namespace exam
