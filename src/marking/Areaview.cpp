#include "Areaview.h"

#include "Enumfile.h"
#include "Fileattrib.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

// The release's own limits: past them it stops and marks the area damaged.
constexpr int kEntryLimit = 20000;
// Longest name of one part and of a whole path the view vouches for.
constexpr qsizetype kPartBytes = 255;
constexpr qsizetype kPathBytes = 4000;

// Splits a stored folder or name the way the release does; false where the release
// refuses the entry, or where a part reads as nothing (a lone lead byte is dropped, so the
// entry lands on another path on disk than its bytes say): not plain.
bool splitStored(QByteArrayView stored, QStringList &parts, bool isName)
{
    bool dropped = false;
    return SplitStoredPath(stored, parts, isName, &dropped) && !dropped;
}

bool isRecycled(const QString &part)
{
    return part.compare(u"Recycled", Qt::CaseInsensitive) == 0;
}

bool isMarker(const QString &part)
{
    return part.compare(QLatin1String(kMarkerFileName), Qt::CaseInsensitive) == 0;
}

} // namespace

void TAreaView::Clear()
{
    FNodes.clear();
}

bool TAreaView::Build(QByteArrayView bytes, qsizetype start, const QString &folder)
{
    Clear();
#ifdef Q_OS_WIN
    // Windows names follow rules the view does not model (case, reserved names, trailing
    // dots): the release on disk decides there.
    Q_UNUSED(bytes);
    Q_UNUSED(start);
    Q_UNUSED(folder);
    return false;
#else
    const qint64 length = bytes.size();
    const qsizetype folderBytes = QFile::encodeName(folder).size();
    qint64 pos = std::max<qsizetype>(start, 0);
    qint64 released = 0;
    int entries = 0;
    // Every folder on the way to an entry exists afterwards; false when a file is in the way.
    auto makeParents = [&](const QStringList &parts, qsizetype count) {
        QString path;
        for (qsizetype i = 0; i < count; ++i) {
            path += (i ? u"/"_s : QString()) + parts.at(i);
            const auto it = FNodes.constFind(path);
            if (it == FNodes.cend())
                FNodes.insert(path, TNode{true, faDirectory, {}, false});
            else if (!it->Folder)
                return false;
        }
        return true;
    };
    while (pos < length) {
        TAreaEntryHeader e;
        if (!ReadAreaEntryHeader(bytes, pos, e))
            return false; // cut short: the release reports a damaged area
        const quint32 attributes = e.Attributes;
        const qint64 size = e.Size;
        released += size;
        if (++entries > kEntryLimit || released > kPackLimit)
            return false;
        QStringList parts, nameParts;
        if (!splitStored(e.Dir, parts, false) || !splitStored(e.Name, nameParts, true))
            return false;
        if (isRecycled(nameParts.first()) || std::any_of(parts.cbegin(), parts.cend(), isRecycled))
            return false; // refused by the release
        parts += nameParts;
        // The folder marker is a file the release refuses to replace and cannot make a
        // folder of.
        if (isMarker(parts.first()))
            return false;
        const QString path = parts.join(u'/');
        if (folderBytes + 1 + QFile::encodeName(path).size() > kPathBytes)
            return false;
        for (const QString &part : std::as_const(parts))
            if (QFile::encodeName(part).size() > kPartBytes)
                return false;
        if (!makeParents(parts, parts.size() - 1))
            return false;
        const auto it = FNodes.find(path);
        if (attributes & faDirectory) {
            // A folder entry over a folder made for an earlier file is fine; over a file
            // or a second folder entry it is not plain.
            if (it != FNodes.end() && (!it->Folder || it->Explicit))
                return false;
            FNodes.insert(
                path,
                TNode{true, (attributes & (faReadOnly | kStoredAttributeBits)) | faDirectory, {}, true});
        } else {
            if (it != FNodes.end() || size > length - pos)
                return false;
            // A fresh file reads as archive; other bits are written after it.
            FNodes.insert(path, TNode{false, attributes & (faReadOnly | kStoredAttributeBits),
                                      bytes.sliced(pos, size), true});
        }
        pos += size;
    }
    return true;
#endif
}

bool TAreaView::Answerable(const QString &relative) const
{
    if (relative.isEmpty() || relative.contains(QChar(0)))
        return false;
    const QStringList parts = relative.split(u'/');
    for (const QString &part : parts)
        if (part.isEmpty() || part == u"." || part == u".." || QFile::encodeName(part).size() > kPartBytes)
            return false;
    // The folder marker is the system's file, written with the student folder's path in it.
    return !(parts.size() == 1 && isMarker(parts.first()));
}

const TAreaView::TNode *TAreaView::Find(const QString &relative) const
{
    const auto it = FNodes.constFind(relative);
    return it == FNodes.cend() ? nullptr : &*it;
}

} // namespace exam
