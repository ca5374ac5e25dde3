#include "Enumfile.h"
#include "Deldir.h"
#include "Fileattrib.h"
#include "Forcedirectories.h"
#include "Gbk.h"
#include "Messages.h"
#include "Paperlayout_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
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

bool readWhole(const QString &path, QByteArray &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return f.error() == QFileDevice::NoError;
}

} // namespace

QByteArray MarkerText()
{
    static const QByteArray text = QByteArrayLiteral("VOZurudi-ExamDir!");
    static_assert(sizeof("VOZurudi-ExamDir!") - 1 == 17);
    return text;
}

TEnumFile::TEnumFile(bool showMessages, TMessageSink *sink) : ShowMessages(showMessages), sink(sink) {}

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

bool TEnumFile::stopTooLarge(const QString &top)
{
    errorCode = TooLarge;
    if (ShowMessages)
        Report(sink,
               QStringLiteral("“") + QDir::toNativeSeparators(top) +
                   QStringLiteral("”所指定的内容超过64M,请删除部分内容后再试！"),
               QStringLiteral("提示"), MsgIcon::Information);
    entries.clear();
    packedSize = 0;
    return false;
}

bool TEnumFile::readEntry(const QFileInfo &item, const QString &source, bool isDir, TEntry &e)
{
    const AttribResult attr = ReadAttributes(source);
    e.Attributes = attr.ok ? attr.bits : (isDir ? quint32(faDirectory) : quint32(faArchive));
    if (isDir) {
        e.Attributes |= faDirectory;
        return true;
    }
    // The limit is checked before a file is read, so memory stays bounded.
    const qint64 size = item.isSymLink() ? QFileInfo(source).size() : item.size();
    if (packedSize + kEntryFixed + e.Dir.size() + e.Name.size() + size > kPackLimit)
        return false;
    if (!readWhole(source, e.Content)) {
        e.Content.clear();
        errorCode = Unreadable;
        if (ShowMessages)
            Report(sink,
                   QStringLiteral("文件“") + QDir::toNativeSeparators(item.absoluteFilePath()) +
                       QStringLiteral("”保存失败，\r\n若该文件已被打开，请关闭后再试！"),
                   QStringLiteral("考试系统"), MsgIcon::Error);
    }
    return true;
}

bool TEnumFile::Scan(const QString &folder)
{
    entries.clear();
    packedSize = 0;
    errorCode = NoError;
    const QString top = withSeparator(folder);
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
                return stopTooLarge(top);
            const TPackItem p = packItem(item, stack.size() == 1, rootCanonical);
            if (!p.pack)
                continue;
            TEntry e;
            e.Dir = f.dir;
            e.Name = ToGbk(item.fileName());
            if (!readEntry(item, p.source, p.isDir, e))
                return stopTooLarge(top);
            packedSize += kEntryFixed + e.Dir.size() + e.Name.size() + e.Content.size();
            if (packedSize > kPackLimit) // a file that grew while it was read
                return stopTooLarge(top);
            const QByteArray childDir = e.Dir.isEmpty() ? e.Name : e.Dir + '\\' + e.Name;
            entries.append(std::move(e));
            if (p.isDir) {
                const QString path = item.absoluteFilePath() + kSep;
                stack.append({path, childDir, listFolder(path), 0});
            }
        }
    } catch (const std::bad_alloc &) {
        entries.clear();
        packedSize = 0;
        errorCode = Failed;
        return false;
    }
    return true;
}

void TEnumFile::Pack(char *dest)
{
    for (TEntry &e : entries) {
        dest = putI32(dest, qint32(e.Dir.size()));
        dest = putBytes(dest, e.Dir.constData(), e.Dir.size());
        dest = putI32(dest, qint32(e.Name.size()));
        dest = putBytes(dest, e.Name.constData(), e.Name.size());
        dest = putU32(dest, e.Attributes);
        dest = putU32(dest, quint32(e.Content.size()));
        dest = putBytes(dest, e.Content.constData(), e.Content.size());
        e.Content = QByteArray(); // free as we go: the paper buffer already holds it
    }
    entries.clear();
}

namespace
{

// Splits a stored directory or name into parts; false when it could leave the folder:
// absolute, a drive letter, a "." or ".." part, a NUL byte.
bool safeParts(QByteArrayView stored, QStringList &parts, bool isName)
{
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
        parts.append(FromGbk(part));
    }
    if (isName && parts.size() != 1)
        return false;
    return true;
}

// One entry's header in the attached-file area; its content follows it.
struct TAreaEntry {
    QByteArray dir;  // GBK, "\" between parts
    QByteArray name; // GBK
    quint32 attributes = 0;
    qint64 size = 0;
};

// Reads the header of the entry at pos and moves pos past it; false when the area ends
// inside it.
bool readEntryHeader(QByteArrayView bytes, qint64 &pos, TAreaEntry &e)
{
    const qint64 length = bytes.size();
    auto readField = [&](QByteArray &out) {
        if (length - pos < 4)
            return false;
        const qint32 n = getI32(bytes.data() + pos);
        pos += 4;
        if (n < 0 || length - pos < n)
            return false;
        out = bytes.sliced(pos, n).toByteArray();
        pos += n;
        return true;
    };
    if (!readField(e.dir) || !readField(e.name) || length - pos < 8)
        return false;
    e.attributes = getU32(bytes.data() + pos);
    e.size = getU32(bytes.data() + pos + 4);
    pos += 8;
    return true;
}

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
    bool Accept(const TAreaEntry &e, QStringList &dirParts, QStringList &nameParts) const
    {
        auto isRecycled = [](const QString &part) {
            return part.compare(u"Recycled", Qt::CaseInsensitive) == 0;
        };
        return safeParts(e.dir, dirParts, false) && safeParts(e.name, nameParts, true) &&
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
        QFile file(target);
        bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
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
    QSet<QString> FSafeDirs{QString()};
    QStringList FFolders;
    QList<quint32> FFolderBits;
};

} // namespace

bool TEnumFile::Release(const QString &folder, QByteArrayView bytes, qsizetype start)
{
    truncated = false;
    refused = 0;
    const QString top = withSeparator(folder);
    if (folder.isEmpty() || !PrepareFolder(top, sink)) {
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
        TAreaEntry e;
        if (!readEntryHeader(bytes, pos, e)) {
            truncated = true;
            ok = false;
            break;
        }
        // A release stops at the packer's own limits: more content or entries than a pack
        // can hold marks the area as damaged (a 2 MB sheet must not fill the disk).
        released += e.size;
        if (++releasedEntries > kReleaseEntryLimit || released > kPackLimit) {
            truncated = true;
            ok = false;
            break;
        }
        QStringList dirParts, nameParts;
        if (!target.Accept(e, dirParts, nameParts)) {
            ++refused;
        } else if (e.attributes & faDirectory) {
            if (!target.MakeFolder(dirParts, nameParts.first(), e.attributes))
                return failed();
        } else if (e.size <= length - pos) {
            if (!target.WriteFile(dirParts, nameParts.first(), bytes.sliced(pos, e.size), e.attributes))
                return failed();
        } else {
            truncated = true; // content cut short: not written
        }
        pos += e.size;
    }
    target.Finish();
    if (refused > 0)
        return failed();
    return ok;
}

QList<TEnumFile::TEntry> ParseFileArea(QByteArrayView bytes, qsizetype start, bool *truncated)
{
    QList<TEnumFile::TEntry> out;
    const qint64 length = bytes.size();
    qint64 pos = std::max<qsizetype>(start, 0);
    bool cut = false;
    auto readField = [&](QByteArray &field) {
        if (length - pos < 4)
            return false;
        const qint32 n = getI32(bytes.data() + pos);
        if (n < 0 || length - pos - 4 < n)
            return false;
        field = bytes.sliced(pos + 4, n).toByteArray();
        pos += 4 + n;
        return true;
    };
    while (pos < length) {
        TEnumFile::TEntry e;
        if (!readField(e.Dir) || !readField(e.Name) || length - pos < 8) {
            cut = true;
            break;
        }
        e.Attributes = getU32(bytes.data() + pos);
        const qint64 size = getU32(bytes.data() + pos + 4);
        pos += 8;
        if (size > length - pos) {
            cut = true;
            break;
        }
        e.Content = bytes.sliced(pos, size).toByteArray();
        pos += size;
        out.append(std::move(e));
    }
    if (truncated)
        *truncated = cut;
    return out;
}

// ---- marker ----

namespace
{

QString markerPath(const QString &folder)
{
    return withSeparator(folder) + QLatin1String(kMarkerFileName);
}

QByteArray markerContent(const QString &folder)
{
    const QString absolute = withSeparator(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    return ToGbk(QDir::toNativeSeparators(absolute)) + "\r\n" + MarkerText() + "\r\n";
}

} // namespace

bool IsMarkedFolder(const QString &folder)
{
    QFile f(markerPath(folder));
    const qint64 expected = markerContent(folder).size();
    if (!f.open(QIODevice::ReadOnly) || f.size() != expected)
        return false;
    return f.read(expected + 1) == markerContent(folder);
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
    f.write(markerContent(folder));
    f.close();
    WriteAttributes(path, faHidden);
}

bool PrepareFolder(const QString &folder, TMessageSink *sink)
{
    if (QFileInfo(folder).isDir())
        DeleteFolder(folder, sink);
    if (!QFileInfo(folder).isDir() && !ForceDirectories(folder))
        return false;
    MarkFolder(folder);
    return true;
}

bool ClearMarkedFolder(const QString &folder, TMessageSink *sink)
{
    if (!IsMarkedFolder(folder))
        return false;
    DeleteFolder(folder, sink);
    return true;
}

} // namespace exam
