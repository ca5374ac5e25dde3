#include "Enumfile.h"
#include "Deldir.h"
#include "Fileattrib.h"
#include "Forcedirectories.h"
#include "Gbk.h"
#include "Messages.h"
#include "Pages.h"
#include "Paperlayout_p.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <new>

namespace exam
{

using namespace layout;

namespace
{

const QLatin1Char kSep('/');

QString withSeparator(const QString &folder)
{
    QString f = QDir::fromNativeSeparators(folder);
    if (!f.endsWith(kSep))
        f += kSep;
    return f;
}

// Entries are listed in name order (case-insensitive first), the order an NTFS folder
// lists its content, so that a pack after a release gives the same bytes again.
QFileInfoList listFolder(const QString &dir)
{
    QFileInfoList items = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(items.begin(), items.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QString na = a.fileName(), nb = b.fileName();
        const int c = na.compare(nb, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : na < nb;
    });
    return items;
}

bool isInside(const QString &canonical, const QString &rootCanonical)
{
    return !canonical.isEmpty() && (canonical == rootCanonical || canonical.startsWith(rootCanonical + kSep));
}

} // namespace

QByteArray MarkerText()
{
    static const QByteArray text = QByteArrayLiteral("VOZurudi-ExamDir!");
    static_assert(sizeof("VOZurudi-ExamDir!") - 1 == 17);
    return text;
}

TEnumFile::TEnumFile(bool showMessages, TPrompter *sink) : ShowMessages(showMessages), sink(sink) {}

namespace
{

// What one listed item of a folder becomes: skipped, or packed from `source` as a folder or a
// file. A link is never followed into a folder; a link to a file inside the packed folder is
// packed as that file, any other link is skipped. Pipes, sockets and devices hold no file
// content; "Recycled" folders and the marker file at the top are never packed.
struct TPackItem {
    bool pack = false;
    bool isDir = false;
    QString source;
};

TPackItem packItem(const QFileInfo &item, bool atTop, const QString &rootCanonical)
{
    TPackItem p{true, item.isDir(), item.absoluteFilePath()};
    if (item.isSymLink()) {
        const QFileInfo target(item.canonicalFilePath());
        if (p.isDir || !target.isFile() || !isInside(target.canonicalFilePath(), rootCanonical))
            return {};
        p.source = target.absoluteFilePath();
        p.isDir = false;
    } else if (!p.isDir && !item.isFile()) {
        return {};
    }
    const QString name = item.fileName();
    if (p.isDir && name == QLatin1String("Recycled"))
        return {};
    if (!p.isDir && atTop && name == QLatin1String(kMarkerFileName))
        return {};
    return p;
}

} // namespace

void TEnumFile::fail(int code, const QString &text, const QString &caption, MsgIcon icon)
{
    errorCode = code;
    if (ShowMessages)
        Report(sink, text, caption, icon);
}

bool TEnumFile::stopTooLarge()
{
    fail(TooLarge,
         QStringLiteral("“") + QDir::toNativeSeparators(top) +
             QStringLiteral("”所指定的内容超过64M,请删除部分内容后再试！"),
         QStringLiteral("提示"), MsgIcon::Information);
    entries.clear();
    sources.clear();
    packedSize = 0;
    return false;
}

void TEnumFile::reportUnreadable(const QString &path)
{
    fail(Unreadable,
         QStringLiteral("文件“") + QDir::toNativeSeparators(path) +
             QStringLiteral("”保存失败，\r\n若该文件已被打开，请关闭后再试！"),
         QStringLiteral("考试系统"), MsgIcon::Error);
}

bool TEnumFile::listEntry(const QFileInfo &item, const QString &source, bool isDir, TEntry &e,
                          QString &readFrom)
{
    if (isDir) {
        const AttribResult attr = ReadAttributes(source);
        e.Attributes = (attr.ok ? attr.bits : quint32(faDirectory)) | faDirectory;
        return true;
    }
    // Opened once here, so that an unreadable file is reported in listing order, as the
    // student sees the folder; its entry stays empty. The attributes come from the open
    // file when it opens.
    QFile probe(source);
    const bool opened = probe.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const AttribResult attr = opened ? ReadAttributes(probe) : ReadAttributes(source);
    e.Attributes = attr.ok ? attr.bits : quint32(faArchive);
    // The limit is checked from the listed size before anything is read.
    const qint64 size = opened ? probe.size() : item.isSymLink() ? QFileInfo(source).size() : item.size();
    if (packedSize + kEntryFixed + e.Dir.size() + e.Name.size() + size > kPackLimit)
        return false;
    if (!opened) {
        reportUnreadable(item.absoluteFilePath());
        return true;
    }
    e.Size = size;
    readFrom = source;
    return true;
}

bool TEnumFile::Scan(const QString &folder)
{
    entries.clear();
    sources.clear();
    packedSize = 0;
    errorCode = NoError;
    times = {};
    QElapsedTimer clock;
    clock.start();
    top = withSeparator(folder);
    const QString rootCanonical = QFileInfo(top).canonicalFilePath();
    try {
        // Depth first without recursion: each frame is one folder being listed.
        struct Frame {
            QString path;   // on disk, with trailing '/'
            QByteArray dir; // relative directory in the area ("\" between parts)
            QFileInfoList items;
            qsizetype next = 0;
        };
        QList<Frame> stack;
        stack.append({top, QByteArray(), listFolder(top), 0});
        while (!stack.isEmpty()) {
            Frame &f = stack.last();
            if (f.next >= f.items.size()) {
                stack.removeLast();
                continue;
            }
            const QFileInfo item = f.items.at(f.next++);
            if (packedSize > kPackLimit)
                return stopTooLarge();
            const TPackItem p = packItem(item, stack.size() == 1, rootCanonical);
            if (!p.pack)
                continue;
            TEntry e;
            e.Dir = f.dir;
            e.Name = ToGbk(item.fileName());
            QString readFrom;
            if (!listEntry(item, p.source, p.isDir, e, readFrom))
                return stopTooLarge();
            packedSize += kEntryFixed + e.Dir.size() + e.Name.size() + e.Size;
            const QByteArray childDir = e.Dir.isEmpty() ? e.Name : e.Dir + '\\' + e.Name;
            entries.append(std::move(e));
            sources.append(readFrom);
            if (p.isDir) {
                const QString path = item.absoluteFilePath() + kSep;
                stack.append({path, childDir, listFolder(path), 0});
            }
        }
    } catch (const std::bad_alloc &) {
        entries.clear();
        sources.clear();
        packedSize = 0;
        errorCode = Failed;
        return false;
    }
    times.ListingNs = clock.nsecsElapsed();
    return true;
}

// Where a pack writes: a buffer that can follow a file whose size changed since the scan,
// or a fixed block of exactly the listed size.
struct TEnumFile::TTarget {
    QByteArray *buffer = nullptr;
    char *fixed = nullptr;
    qsizetype offset = 0;
    qint64 length = 0; // the area's current length

    char *at(qint64 pos) { return buffer ? buffer->data() + offset + pos : fixed + pos; }
    // The area becomes `newLength` bytes long; false for a fixed block.
    bool resize(qint64 newLength)
    {
        if (!buffer)
            return newLength == length;
        buffer->resize(offset + qsizetype(newLength));
        length = newLength;
        return true;
    }
};

namespace
{

enum class TReadResult { Read, Unreadable, TooLarge, CannotPlace };

} // namespace

bool TEnumFile::packInto(TTarget &target)
{
    QElapsedTimer clock;
    clock.start();
    qint64 pos = 0; // bytes of the area written so far
    // Reads the file into the area at pos, where `listed` bytes were reserved for it; the
    // area follows a file that is now shorter or longer. *got is what went in.
    auto readFile = [&](const QString &path, qint64 listed, qint64 *got) {
        *got = 0;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return target.resize(target.length - listed) ? TReadResult::Unreadable : TReadResult::CannotPlace;
        const qint64 room = f.size(); // differs from `listed` when it changed between the passes
        if (pos + room > kPackLimit)
            return TReadResult::TooLarge;
        if (!target.resize(target.length + room - listed))
            return TReadResult::CannotPlace;
        while (*got < room) {
            const qint64 n = f.read(target.at(pos + *got), room - *got);
            if (n < 0) { // packed empty, as a file that cannot be read
                *got = 0;
                return target.resize(target.length - room) ? TReadResult::Unreadable
                                                           : TReadResult::CannotPlace;
            }
            if (n == 0) { // shorter than it was a moment ago
                if (!target.resize(target.length - (room - *got)))
                    return TReadResult::CannotPlace;
                return TReadResult::Read;
            }
            *got += n;
        }
        // Still growing: what it holds now goes in, up to the limit.
        char more[65536];
        for (qint64 n; (n = f.read(more, sizeof more)) > 0;) {
            if (pos + *got + n > kPackLimit)
                return TReadResult::TooLarge;
            if (!target.resize(target.length + n))
                return TReadResult::CannotPlace;
            std::memcpy(target.at(pos + *got), more, size_t(n));
            *got += n;
        }
        return TReadResult::Read;
    };

    for (qsizetype i = 0; i < entries.size(); ++i) {
        TEntry &e = entries[i];
        char *p = target.at(pos);
        p = putI32(p, qint32(e.Dir.size()));
        p = putBytes(p, e.Dir.constData(), e.Dir.size());
        p = putI32(p, qint32(e.Name.size()));
        p = putBytes(p, e.Name.constData(), e.Name.size());
        p = putU32(p, e.Attributes);
        pos += kEntryFixed + e.Dir.size() + e.Name.size();
        const qint64 sizeAt = pos - 4;
        qint64 got = 0;
        if (!sources.at(i).isEmpty()) {
            switch (readFile(sources.at(i), e.Size, &got)) {
            case TReadResult::Read:
                break;
            case TReadResult::Unreadable:
                reportUnreadable(sources.at(i));
                break;
            case TReadResult::TooLarge:
                return stopTooLarge();
            case TReadResult::CannotPlace:
                errorCode = Failed;
                entries.clear();
                sources.clear();
                packedSize = 0;
                return false;
            }
        }
        putU32(target.at(sizeAt), quint32(got));
        pos += got;
    }
    entries.clear();
    sources.clear();
    packedSize = pos;
    times.ReadingNs = clock.nsecsElapsed();
    return true;
}

bool TEnumFile::Pack(QByteArray &buffer, qsizetype offset)
{
    TTarget target;
    target.buffer = &buffer;
    target.offset = offset;
    target.length = packedSize;
    try {
        // Every page of the area is about to be written once: large pages fault in faster.
        if (buffer.capacity() < offset + packedSize) {
            buffer.reserve(offset + qsizetype(packedSize));
            AdviseLargePages(buffer.data() + offset, packedSize);
        }
        buffer.resize(offset + qsizetype(packedSize));
        if (packInto(target))
            return true;
    } catch (const std::bad_alloc &) {
        errorCode = Failed;
        entries.clear();
        sources.clear();
        packedSize = 0;
    }
    buffer.resize(offset); // nothing of a failed pack stays
    return false;
}

bool TEnumFile::Pack(char *dest)
{
    TTarget target;
    target.fixed = dest;
    target.length = packedSize;
    return packInto(target);
}

bool ReadAreaEntryHeader(QByteArrayView bytes, qint64 &pos, TAreaEntryHeader &e)
{
    const qint64 length = bytes.size();
    auto readField = [&](QByteArrayView &out) {
        if (length - pos < 4)
            return false;
        const qint32 n = getI32(bytes.data() + pos);
        pos += 4;
        if (n < 0 || length - pos < n)
            return false;
        out = bytes.sliced(pos, n);
        pos += n;
        return true;
    };
    if (!readField(e.Dir) || !readField(e.Name) || length - pos < 8)
        return false;
    e.Attributes = getU32(bytes.data() + pos);
    e.Size = getU32(bytes.data() + pos + 4);
    pos += 8;
    return true;
}

namespace
{

// The folder one release writes into: which entries it takes, the folders and files it
// makes, and the folder attributes it sets last (so read-only folders take their content).
class TReleaseTarget
{
public:
    explicit TReleaseTarget(QString rootCanonical) : FRoot(std::move(rootCanonical)) {}

    // Splits the entry's folder and name; false when the entry is refused: a name that
    // could leave the folder, the marker file or a "Recycled" folder (which clearing
    // keeps: the student folder must stay the system's, and clearing it remove all), or a
    // path through a link that leads outside.
    bool Accept(const TAreaEntryHeader &e, QStringList &dirParts, QStringList &nameParts)
    {
        // Entries of one folder follow each other: its directory is split once.
        if (!FLastDirValid || e.Dir != QByteArrayView(FLastDir)) {
            FLastDir = e.Dir.toByteArray();
            FLastDirParts.clear();
            FLastDirValid = true;
            FLastDirSafe = SplitStoredPath(e.Dir, FLastDirParts, false);
        }
        if (!FLastDirSafe)
            return false;
        dirParts = FLastDirParts;
        auto isRecycled = [](const QString &part) {
            return part.compare(u"Recycled", Qt::CaseInsensitive) == 0;
        };
        return SplitStoredPath(e.Name, nameParts, true) &&
               !(dirParts.isEmpty() &&
                 nameParts.first().compare(QLatin1String(kMarkerFileName), Qt::CaseInsensitive) == 0) &&
               std::none_of(dirParts.begin(), dirParts.end(), isRecycled) && !isRecycled(nameParts.first()) &&
               staysInside(dirParts, nameParts.first());
    }

    // False when the folder could not be made.
    bool MakeFolder(const QStringList &dirParts, const QString &name, quint32 attributes)
    {
        const QString dirKey = dirParts.join(kSep);
        const QString target = targetOf(dirKey, name);
        if (!QFileInfo(target).isDir() && !ForceDirectories(target, std::chrono::milliseconds(0)))
            return false;
        if (!QFileInfo(target).isSymLink())
            FSafeDirs.insert(dirKey.isEmpty() ? name : dirKey + kSep + name);
        if (attributes != faDirectory) {
            FFolders.append(target);
            FFolderBits.append(attributes);
        }
        return true;
    }

    // False when the file could not be written and does not exist.
    bool WriteFile(const QStringList &dirParts, const QString &name, QByteArrayView content,
                   quint32 attributes)
    {
        const QString dirKey = dirParts.join(kSep);
        const QString target = targetOf(dirKey, name);
        const QFileInfo existing(target);
        if (existing.exists() && !existing.isSymLink())
            WriteAttributes(target, 0); // a read-only file is replaced too
        if (!FSafeDirs.contains(dirKey) &&
            ForceDirectories(QFileInfo(target).absolutePath(), std::chrono::milliseconds(0)) &&
            !QFileInfo(QFileInfo(target).absolutePath()).isSymLink())
            FSafeDirs.insert(dirKey);
        // Unbuffered: the content goes from the received bytes to the file in one write.
        QFile file(target);
        bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        if (written)
            written = file.write(content.data(), content.size()) == content.size();
        file.close();
        if (!written && !QFileInfo::exists(target))
            return false;
        // A fresh file already reads as archive only.
        if (attributes != faArchive)
            WriteAttributes(target, attributes);
        return true;
    }

    // Sets the folders' attributes, innermost first.
    void Finish()
    {
        for (qsizetype i = FFolders.size() - 1; i >= 0; --i)
            WriteAttributes(FFolders.at(i), FFolderBits.at(i));
    }

private:
    QString targetOf(const QString &dirKey, const QString &name) const
    {
        return FRoot + kSep + (dirKey.isEmpty() ? QString() : dirKey + kSep) + name;
    }

    // An existing part of the target path must stay inside the folder, also through
    // links. Folders this release made or checked are remembered (the release never
    // makes links).
    bool staysInside(const QStringList &dirParts, const QString &name) const
    {
        const bool dirKnown = FSafeDirs.contains(dirParts.join(kSep));
        QString path = FRoot;
        const QStringList parts = dirKnown ? QStringList{name} : dirParts + QStringList{name};
        if (dirKnown && !dirParts.isEmpty())
            path += kSep + dirParts.join(kSep);
        for (const QString &part : parts) {
            path += kSep + part;
            const QFileInfo info(path);
            if (!info.exists() && !info.isSymLink())
                return true; // everything below is created by the release itself
            if (info.isSymLink() && !isInside(info.canonicalFilePath(), FRoot))
                return false;
        }
        return true;
    }

    QString FRoot;
    QByteArray FLastDir;
    QStringList FLastDirParts;
    bool FLastDirValid = false;
    bool FLastDirSafe = false;
    QSet<QString> FSafeDirs{QString()};
    QStringList FFolders;
    QList<quint32> FFolderBits;
};

} // namespace

bool TEnumFile::Release(const QString &folder, QByteArrayView bytes, qsizetype start)
{
    truncated = false;
    refused = 0;
    times = {};
    QElapsedTimer clock;
    clock.start();
    const QString top = withSeparator(folder);
    const bool prepared = !folder.isEmpty() && PrepareFolder(top, sink);
    times.PreparingNs = clock.nsecsElapsed();
    clock.restart();
    if (!prepared) {
        Report(sink,
               QStringLiteral("文件夹“") + QDir::toNativeSeparators(top) +
                   QStringLiteral("”建立错误,无法释放文件！"),
               QStringLiteral("提示"), MsgIcon::Error);
        return false;
    }
    if (bytes.data() == nullptr)
        return false;
    auto failed = [&]() {
        Report(sink, QStringLiteral("文件释放失败，请稍后再试！"), QStringLiteral("提示"), MsgIcon::Error);
        return false;
    };

    TReleaseTarget target(QFileInfo(top).canonicalFilePath());
    const qint64 length = bytes.size();
    qint64 pos = std::max<qsizetype>(start, 0);
    bool ok = true;
    constexpr int kReleaseEntryLimit = 20000;
    qint64 released = 0;
    int releasedEntries = 0;
    while (pos < length) {
        TAreaEntryHeader e;
        if (!ReadAreaEntryHeader(bytes, pos, e)) {
            truncated = true;
            ok = false;
            break;
        }
        // A release stops at the packer's own limits: more content or entries than a pack
        // can hold marks the area as damaged (a 2 MB sheet must not fill the disk).
        released += e.Size;
        if (++releasedEntries > kReleaseEntryLimit || released > kPackLimit) {
            truncated = true;
            ok = false;
            break;
        }
        QStringList dirParts, nameParts;
        if (!target.Accept(e, dirParts, nameParts)) {
            ++refused;
        } else if (e.Attributes & faDirectory) {
            if (!target.MakeFolder(dirParts, nameParts.first(), e.Attributes))
                return failed();
        } else if (e.Size <= length - pos) {
            if (!target.WriteFile(dirParts, nameParts.first(), bytes.sliced(pos, e.Size), e.Attributes))
                return failed();
        } else {
            truncated = true; // content cut short: not written
        }
        pos += e.Size;
    }
    target.Finish();
    times.WritingNs = clock.nsecsElapsed();
    if (refused > 0)
        return failed();
    return ok;
}

bool SplitStoredPath(QByteArrayView stored, QStringList &parts, bool isName, bool *dropped)
{
    if (dropped)
        *dropped = false;
    if (stored.contains('\0') || stored.contains(':'))
        return false;
    if (stored.startsWith('\\') || stored.startsWith('/'))
        return false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= stored.size(); ++i) {
        if (i < stored.size() && stored[i] != '\\' && stored[i] != '/')
            continue;
        const QByteArrayView part = stored.sliced(start, i - start);
        start = i + 1;
        if (part.isEmpty())
            continue;
        if (part == "." || part == "..")
            return false;
        // The text is checked as well: a lone lead byte at the end of a part reads as
        // nothing, so "..\x81" would become ".." once read.
        const QString text = FromGbk(part);
        if (text.isEmpty()) {
            if (dropped)
                *dropped = true;
            continue;
        }
        if (text == u"." || text == u".." || text.contains(u'/') || text.contains(u'\\'))
            return false;
        parts.append(text);
    }
    return !isName || parts.size() == 1;
}

QList<TAreaEntryView> ViewFileArea(QByteArrayView bytes, qsizetype start, bool *truncated)
{
    QList<TAreaEntryView> out;
    const qint64 length = bytes.size();
    qint64 pos = std::max<qsizetype>(start, 0);
    bool cut = false;
    while (pos < length) {
        TAreaEntryHeader e;
        if (!ReadAreaEntryHeader(bytes, pos, e) || e.Size > length - pos) {
            cut = true;
            break;
        }
        out.append({e.Dir, e.Name, e.Attributes, bytes.sliced(pos, e.Size)});
        pos += e.Size;
    }
    if (truncated)
        *truncated = cut;
    return out;
}

QList<TEnumFile::TEntry> ParseFileArea(QByteArrayView bytes, qsizetype start, bool *truncated)
{
    QList<TEnumFile::TEntry> out;
    for (const TAreaEntryView &v : ViewFileArea(bytes, start, truncated))
        out.append({v.Dir.toByteArray(), v.Name.toByteArray(), v.Attributes, v.Content.toByteArray(),
                    v.Content.size()});
    return out;
}

// ---- marker ----

namespace
{

QString markerPath(const QString &folder)
{
    return withSeparator(folder) + QLatin1String(kMarkerFileName);
}

} // namespace

QByteArray MarkerContent(const QString &folder)
{
    const QString absolute = withSeparator(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    return ToGbk(QDir::toNativeSeparators(absolute)) + "\r\n" + MarkerText() + "\r\n";
}

bool IsMarkedFolder(const QString &folder)
{
    QFile f(markerPath(folder));
    const qint64 expected = MarkerContent(folder).size();
    if (!f.open(QIODevice::ReadOnly) || f.size() != expected)
        return false;
    return f.read(expected + 1) == MarkerContent(folder);
}

void MarkFolder(const QString &folder)
{
    const QString path = markerPath(folder);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        WriteAttributes(path, 0);
        QFile::remove(path);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(MarkerContent(folder));
    f.close();
    WriteAttributes(path, faHidden);
}

bool PrepareFolder(const QString &folder, TPrompter *sink)
{
    if (QFileInfo(folder).isDir())
        DeleteFolder(folder, sink);
    if (!QFileInfo(folder).isDir() && !ForceDirectories(folder))
        return false;
    MarkFolder(folder);
    return true;
}

bool ClearMarkedFolder(const QString &folder, TPrompter *sink)
{
    if (!IsMarkedFolder(folder))
        return false;
    DeleteFolder(folder, sink);
    return true;
}

} // namespace exam
