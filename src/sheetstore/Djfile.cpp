#include "Djfile.h"

#include "Durable.h"
#include "Forcedirectories.h"
#include "Named.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QtEndian>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace exam
{

namespace
{

// A school, grade or class name becomes one folder name. Names come from the answer
// sheet a client sent, so they must not be able to climb out of the root.
bool IsFolderPart(const QString &name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QChar(0)))
        return false;
    return IsValidName(name);
}

constexpr qint64 kChunk = 64 * 1024;

// The text the teacher reads for a system error number.
QString SystemText(int error)
{
    if (error == ENOSPC)
        return QStringLiteral("磁盘已满");
    return error != 0 ? qt_error_string(error) : QString();
}

// The parts of every commit's time, in the order of TDJBatch::TTimes.
enum TCommitPart { cpTemporaries, cpCheck, cpJournal, cpOverwrite, cpFlush, cpRemove, cpRename, cpCount };
std::array<std::atomic<qint64>, cpCount> commitTimes{};

// Adds the time since the last lap to `to`.
struct TLap {
    QElapsedTimer clock;
    TLap() { clock.start(); }
    void operator()(std::atomic<qint64> &to)
    {
        to += clock.nsecsElapsed();
        clock.start();
    }
};

#ifdef Q_OS_UNIX

std::atomic<int> flushMode{int(TDJBatch::TFlush::FileSystem)};

// The stamp of an open file.
std::optional<TSheetStamp> stampOf(int fd)
{
    TSheetStamp s;
#ifdef Q_OS_LINUX
    struct statx x;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &x) == 0) {
        s.device = (quint64(x.stx_dev_major) << 32) | x.stx_dev_minor;
        s.inode = x.stx_ino;
        s.size = qint64(x.stx_size);
        s.modifiedNs = qint64(x.stx_mtime.tv_sec) * 1000000000 + x.stx_mtime.tv_nsec;
        if (x.stx_mask & STATX_BTIME)
            s.bornNs = qint64(x.stx_btime.tv_sec) * 1000000000 + x.stx_btime.tv_nsec + 1;
        return s;
    }
#endif
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// A file opened for the journal's work; closed when it goes.
struct TFd {
    int fd = -1;
    TFd() = default;
    explicit TFd(int f) : fd(f) {}
    TFd(TFd &&o) noexcept : fd(std::exchange(o.fd, -1)) {}
    TFd &operator=(TFd &&o) noexcept
    {
        std::swap(fd, o.fd);
        return *this;
    }
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TFd openFile(const QString &path, int flags)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return TFd(fd);
}

// Runs `io` (pread or pwrite) until `length` bytes at `offset` are through: a short
// transfer goes on where it stopped, an interrupted one is tried again.
template <typename Bytes, typename Io>
bool allAt(Io io, int fd, Bytes *at, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t n = io(fd, at, size_t(length), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        length -= n;
        offset += n;
    }
    return true;
}

bool readAt(int fd, char *into, qint64 length, qint64 offset)
{
    return allAt(::pread, fd, into, length, offset);
}

bool writeAt(int fd, const char *from, qint64 length, qint64 offset)
{
    return allAt(::pwrite, fd, from, length, offset);
}

bool syncData(int fd)
{
    int rc;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool lockFile(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// The journal: "EXAMJRN1", the number of sheets, then per sheet its file name (in the
// journal's folder), its stamp (device, inode, size, birth) and its ranges (offset, length,
// the old bytes, the new bytes); last the SHA-256 of everything before. Little-endian.
constexpr char kJournalMagic[8] = {'E', 'X', 'A', 'M', 'J', 'R', 'N', '1'};
constexpr int kDigest = 32;

struct TJournalRange {
    qint64 offset = 0;
    QByteArray before, after;
};
struct TJournalSheet {
    QByteArray name;
    TSheetStamp stamp;
    QList<TJournalRange> ranges;
};

void put64(QByteArray &out, quint64 v)
{
    char b[8];
    qToLittleEndian<quint64>(v, b);
    out.append(b, 8);
}
void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

QByteArray encodeJournal(const QList<TJournalSheet> &sheets)
{
    QByteArray out(kJournalMagic, sizeof kJournalMagic);
    put32(out, quint32(sheets.size()));
    for (const TJournalSheet &s : sheets) {
        put32(out, quint32(s.name.size()));
        out += s.name;
        put64(out, s.stamp.device);
        put64(out, s.stamp.inode);
        put64(out, quint64(s.stamp.size));
        put64(out, quint64(s.stamp.bornNs));
        put32(out, quint32(s.ranges.size()));
        for (const TJournalRange &r : s.ranges) {
            put64(out, quint64(r.offset));
            put32(out, quint32(r.before.size()));
            out += r.before;
            out += r.after;
        }
    }
    out += QCryptographicHash::hash(out, QCryptographicHash::Sha256);
    return out;
}

// Nothing when the journal is incomplete or damaged.
std::optional<QList<TJournalSheet>> decodeJournal(const QByteArray &bytes)
{
    if (bytes.size() < qsizetype(sizeof kJournalMagic) + 4 + kDigest ||
        std::memcmp(bytes.constData(), kJournalMagic, sizeof kJournalMagic) != 0)
        return std::nullopt;
    const QByteArrayView body(bytes.constData(), bytes.size() - kDigest);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.right(kDigest))
        return std::nullopt;
    qsizetype pos = sizeof kJournalMagic;
    bool ok = true;
    auto take = [&](qsizetype n) -> const char * {
        if (!ok || n < 0 || body.size() - pos < n) {
            ok = false;
            return nullptr;
        }
        const char *p = body.data() + pos;
        pos += n;
        return p;
    };
    auto get32 = [&]() -> quint32 {
        const char *p = take(4);
        return p ? qFromLittleEndian<quint32>(p) : 0;
    };
    auto get64 = [&]() -> quint64 {
        const char *p = take(8);
        return p ? qFromLittleEndian<quint64>(p) : 0;
    };
    QList<TJournalSheet> sheets;
    const quint32 count = get32();
    for (quint32 i = 0; ok && i < count; ++i) {
        TJournalSheet s;
        const quint32 nameLength = get32();
        if (const char *p = take(nameLength))
            s.name = QByteArray(p, nameLength);
        s.stamp.device = get64();
        s.stamp.inode = get64();
        s.stamp.size = qint64(get64());
        s.stamp.bornNs = qint64(get64());
        const quint32 ranges = get32();
        for (quint32 r = 0; ok && r < ranges; ++r) {
            TJournalRange range;
            range.offset = qint64(get64());
            const quint32 length = get32();
            if (const char *p = take(length))
                range.before = QByteArray(p, length);
            if (const char *p = take(length))
                range.after = QByteArray(p, length);
            if (range.offset < 0)
                ok = false;
            s.ranges.append(range);
        }
        sheets.append(s);
    }
    if (!ok || pos != body.size())
        return std::nullopt;
    return sheets;
}

// Gives each sheet of the journal that is still the file it names its old bytes back and
// flushes it. A sheet replaced since (another file, or bytes that are neither the old nor
// the new ones) is left alone. False when a sheet could not be written.
bool rollBack(const QString &folder, const QList<TJournalSheet> &sheets)
{
    bool ok = true;
    for (const TJournalSheet &s : sheets) {
        if (s.name.isEmpty() || s.name.contains('/'))
            continue;
        TFd fd = openFile(folder + u'/' + QFile::decodeName(s.name), O_RDWR);
        if (fd.fd < 0)
            continue; // gone: replaced or removed since
        const std::optional<TSheetStamp> now = stampOf(fd.fd);
        if (!now || !now->SameFile(s.stamp))
            continue;
        bool ours = true;
        QByteArray current;
        for (const TJournalRange &r : s.ranges) {
            current.resize(r.before.size());
            if (!readAt(fd.fd, current.data(), current.size(), r.offset)) {
                ours = false;
                break;
            }
            for (qsizetype i = 0; i < current.size() && ours; ++i)
                ours = current[i] == r.before[i] || current[i] == r.after[i];
            if (!ours)
                break;
        }
        if (!ours)
            continue;
        bool written = true;
        for (const TJournalRange &r : s.ranges)
            written = writeAt(fd.fd, r.before.constData(), r.before.size(), r.offset) && written;
        ok = written && syncData(fd.fd) && ok;
    }
    return ok;
}

#endif

} // namespace

bool TDJFile::SetRoot(const QString &path)
{
    QString root = QDir::toNativeSeparators(path);
    if (!root.endsWith(QDir::separator()))
        root += QDir::separator();
    FRoot = root;
    return ForceDirectories(root) && QFileInfo(root).isDir();
}

QString TDJFile::SheetPath(const TSeatKey &key) const
{
    if (FRoot.isEmpty() || !IsFolderPart(key.school) || !IsFolderPart(key.grade) ||
        !IsFolderPart(key.className))
        return {};
    const QChar sep = QDir::separator();
    return FRoot + key.school + sep + key.grade + sep + key.className + sep + QString::number(key.seat) +
           QStringLiteral(".DJF");
}

bool TDJFile::Save(const TSeatKey &key, const QByteArray &data)
{
    return SaveParts(key, {QByteArrayView(data)});
}

bool TDJFile::SaveParts(const TSeatKey &key, const QList<QByteArrayView> &parts)
{
    FLastError.clear();
    const QString path = SheetPath(key);
    if (path.isEmpty())
        return fail(QStringLiteral("学校、年级或班级名称不能用作文件夹名"));
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    if (!ForceDirectories(folder) || !QFileInfo(folder).isDir())
        return fail(SystemText(errno));
    RemoveLeftovers(folder);
    if (!Recover(folder))
        return fail(QStringLiteral("未完成的阅卷写入无法还原"));

    QTemporaryFile tmp(folder + QDir::separator() + QString::number(key.seat) +
                       QStringLiteral(".DJF.XXXXXX"));
    tmp.setAutoRemove(true); // removed unless it became the sheet
    errno = 0;
    if (!tmp.open())
        return fail(SystemText(errno));
    // A temporary file is private to its owner; a sheet is readable like any other file.
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    qint64 total = 0;
    for (const QByteArrayView part : parts) {
        qint64 written = 0;
        while (written < part.size()) {
            qint64 n = qMin(kChunk, part.size() - written);
            if (FWriteLimit >= 0) {
                if (total + n > FWriteLimit)
                    n = FWriteLimit - total;
                if (n <= 0)
                    return fail(SystemText(ENOSPC)); // simulated full disk
            }
            if (!WriteAll(tmp, part.data() + written, n))
                return fail(LastDurableError());
            written += n;
            total += n;
        }
    }
    if (!SyncFile(tmp))
        return fail(LastDurableError());
    const QString tmpName = tmp.fileName();
    tmp.close();
    if (FBeforeRename)
        FBeforeRename();
    if (!ReplaceFile(tmpName, path))
        return fail(LastDurableError());
    tmp.setAutoRemove(false);
    return SyncFolder(folder) || fail(LastDurableError());
}

bool TDJFile::fail(const QString &why)
{
    FLastError = why.isEmpty() ? QStringLiteral("写入错误") : why;
    return false;
}

void TDJFile::RemoveLeftovers(const QString &folder) const
{
    // Also the journal a class batch killed before it was complete left under its
    // temporary name: no sheet was overwritten under it.
    static const QRegularExpression pattern(
        QStringLiteral("^(-?[0-9]+\\.DJF|marking\\.journal)\\.[A-Za-z0-9]{6}$"));
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.DJF.*"), JournalName() + QStringLiteral(".*")},
                                   QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : files) {
        if (pattern.match(f.fileName()).hasMatch() && f.lastModified().toMSecsSinceEpoch() < FOpened)
            QFile::remove(f.absoluteFilePath());
    }
}

bool TDJFile::Delete(const TSeatKey &key)
{
    const QString path = SheetPath(key);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    Recover(QFileInfo(path).absolutePath());
    return QFile::remove(path);
}

std::optional<QString> TDJFile::KeepAside(const TSeatKey &key, const QString &keepFolder)
{
    const QString path = SheetPath(key);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
    // The sheet is kept as it is, never half overwritten.
    if (!Recover(QFileInfo(path).absolutePath()))
        return std::nullopt;
    const QString keep = QDir::cleanPath(keepFolder);
    if (keep.isEmpty() || QDir::isAbsolutePath(keep) || keep == QLatin1String("..") ||
        keep.startsWith(QLatin1String("../")))
        return std::nullopt;
    const QString relative = path.mid(FRoot.size());
    for (int n = 1; n < 1000; ++n) {
        const QString target = FRoot +
                               QDir::toNativeSeparators(n == 1 ? keep : keep + u'-' + QString::number(n)) +
                               QDir::separator() + relative;
        if (QFileInfo::exists(target))
            continue;
        const QString folder = QFileInfo(target).absolutePath();
        if (!ForceDirectories(folder) || !QFileInfo(folder).isDir())
            return std::nullopt;
        // A rename never replaces an existing file; one that appeared meanwhile makes
        // the next folder be tried.
        if (!QFile::rename(path, target)) {
            if (QFileInfo::exists(target))
                continue;
            return std::nullopt;
        }
        SyncFolder(folder);
        SyncFolder(QFileInfo(path).absolutePath());
        return target;
    }
    return std::nullopt;
}

std::optional<qint64> TDJFile::GetSize(const TSeatKey &key) const
{
    const QString path = SheetPath(key);
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}

std::optional<QByteArray> TDJFile::Load(const TSeatKey &key) const
{
    QByteArray data;
    if (!ReadSheet(key, data))
        return std::nullopt;
    return data;
}

bool TDJFile::ReadSheet(const TSeatKey &key, QByteArray &into, TSheetStamp *stamp) const
{
    const QString path = SheetPath(key);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    if (!Recover(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
#ifdef Q_OS_UNIX
    const std::optional<TSheetStamp> s = stampOf(f.handle());
    if (!s)
        return false;
    const qint64 length = s->size;
    if (stamp)
        *stamp = *s;
#else
    const qint64 length = f.size();
    if (stamp)
        *stamp = {};
#endif
    into.resize(length);
    qint64 done = 0;
    while (done < length) {
        const qint64 n = f.read(into.data() + done, length - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done != length || f.error() != QFileDevice::NoError) {
        into.clear();
        return false;
    }
    return true;
}

bool TDJFile::Recover(const QString &folder) const
{
#ifdef Q_OS_UNIX
    const QString journal = folder + u'/' + JournalName();
    for (int attempt = 0; attempt < 8; ++attempt) {
        TFd fd = openFile(journal, O_RDWR);
        if (fd.fd < 0)
            return errno == ENOENT || errno == ENOTDIR;
        // A writer holds the lock from before the journal has its name until it is
        // removed: a live commit is waited for, not rolled back.
        if (!lockFile(fd.fd))
            return false;
        struct stat held, named;
        if (::fstat(fd.fd, &held) != 0)
            return false;
        if (::stat(QFile::encodeName(journal).constData(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev)
            continue; // removed by its writer meanwhile; look again
        QByteArray bytes(qsizetype(held.st_size), Qt::Uninitialized);
        if (!readAt(fd.fd, bytes.data(), bytes.size(), 0))
            return false;
        // A damaged journal was never complete on the disk, and no sheet is overwritten
        // before it is: there is nothing to roll back.
        if (const auto sheets = decodeJournal(bytes); sheets && !rollBack(folder, *sheets))
            return false;
        if (::unlink(QFile::encodeName(journal).constData()) != 0 && errno != ENOENT)
            return false;
        return SyncFolder(folder);
    }
    return false;
#else
    Q_UNUSED(folder);
    return true;
#endif
}

void TDJBatch::SetFlush(TFlush how)
{
#ifdef Q_OS_UNIX
    flushMode = int(how);
#else
    Q_UNUSED(how);
#endif
}

bool TDJBatch::Stage(const TSeatKey &key, const QByteArray &data, const TSheetBase *base)
{
    if (FNext == 0)
        FStored.clear(); // the outcome of the commit before
    const QString path = FStore.SheetPath(key);
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!ForceDirectories(folder) || !QFileInfo(folder).isDir())
        return false;
    if (!FCleaned.contains(folder)) {
        FStore.RemoveLeftovers(folder);
        if (!FStore.Recover(folder))
            return false;
        FCleaned.append(folder);
    }
#ifdef Q_OS_UNIX
    // In place when the stored sheet is still the one the new sheet was made from.
    if (base && base->stamp.IsValid() && base->stamp.size == data.size() &&
        base->head.size() <= data.size() && FStore.WriteLimitForTest() < 0) {
        TFd fd = openFile(path, O_RDONLY);
        const std::optional<TSheetStamp> now = fd.fd >= 0 ? stampOf(fd.fd) : std::nullopt;
        if (now && *now == base->stamp) {
            TPatch patch{path, folder, *now, {}, FNext};
            // Ranges of differing bytes; gaps shorter than a range's own bookkeeping are
            // taken along.
            constexpr qsizetype kJoin = 16;
            const char *before = base->head.data();
            const char *after = data.constData();
            const qsizetype n = base->head.size();
            for (qsizetype i = 0; i < n;) {
                if (before[i] == after[i]) {
                    ++i;
                    continue;
                }
                qsizetype end = i + 1, same = 0;
                for (qsizetype j = end; j < n && same < kJoin; ++j) {
                    if (before[j] == after[j]) {
                        ++same;
                    } else {
                        same = 0;
                        end = j + 1;
                    }
                }
                patch.ranges.append({i, QByteArray(before + i, end - i), QByteArray(after + i, end - i)});
                i = end;
            }
            FPatches.append(patch);
            ++FNext;
            return true;
        }
    }
#endif
    QTemporaryFile tmp(folder + QDir::separator() + QString::number(key.seat) +
                       QStringLiteral(".DJF.XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open())
        return false;
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    const qint64 limit = FStore.WriteLimitForTest();
    const qint64 size = limit >= 0 ? std::min<qint64>(limit, data.size()) : data.size();
    if (!WriteAll(tmp, data.constData(), size) || size != data.size() || !tmp.flush())
        return false;
#ifdef Q_OS_LINUX
    // Start the write-back now; Commit waits for it once for the whole class.
    ::sync_file_range(tmp.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    tmp.setAutoRemove(false);
    FStaged.append({tmp.fileName(), path, folder, FNext++});
    return true;
}

TDJBatch::TTimes TDJBatch::Times()
{
    TTimes t;
    qint64 *const parts[cpCount] = {&t.Temporaries, &t.Check, &t.Journal, &t.Overwrite, &t.Flush, &t.Remove, &t.Rename};
    for (int i = 0; i < cpCount; ++i)
        *parts[i] = commitTimes[i];
    return t;
}

bool TDJBatch::Commit()
{
    FStored = QList<bool>(FNext, false);
    FNext = 0;
    TLap lap;
    // Every temporary is on the disk before any sheet is replaced.
    for (const TStaged &s : std::as_const(FStaged)) {
        QFile file(s.temporary);
        if (!file.open(QIODevice::ReadWrite) || !SyncFile(file)) {
            Drop();
            return false;
        }
    }
    lap(commitTimes[cpTemporaries]);
    int done = 0;
    // The sheets overwritten in place, one journal per folder.
    QMap<QString, QList<TPatch>> byFolder;
    for (const TPatch &p : std::as_const(FPatches))
        byFolder[p.folder].append(p);
    FPatches.clear();
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        if (!commitPatches(it.key(), it.value(), done)) {
            FCleaned.clear(); // a journal may be left: the next Stage there rolls it back
            Drop();
            return false;
        }
    }
    lap = TLap();
    QSet<QString> folders;
    while (!FStaged.isEmpty()) {
        if (FRenameLimit >= 0 && done == FRenameLimit)
            return false; // a crash here: the rest stay temporaries, their sheets old
        const TStaged s = FStaged.takeFirst();
        if (!ReplaceFile(s.temporary, s.sheet)) {
            QFile::remove(s.temporary);
            Drop();
            return false;
        }
        FStored[s.index] = true;
        ++done;
        folders.insert(s.folder);
    }
    bool ok = true;
    for (const QString &folder : std::as_const(folders))
        ok = SyncFolder(folder) && ok;
    lap(commitTimes[cpRename]);
    return ok;
}

bool TDJBatch::commitPatches(const QString &folder, const QList<TPatch> &patches, int &done)
{
#ifdef Q_OS_UNIX
    // Each sheet is opened and checked again: one the console replaced or changed since
    // Stage is left as it is (its marking is not stored).
    struct TOpen {
        const TPatch *patch;
        TFd fd;
    };
    TLap lap;
    std::vector<TOpen> open;
    QList<TJournalSheet> entries;
    QByteArray current;
    for (const TPatch &p : patches) {
        TFd fd = openFile(p.sheet, O_RDWR);
        if (fd.fd < 0)
            continue;
        const std::optional<TSheetStamp> now = stampOf(fd.fd);
        if (!now || !(*now == p.stamp))
            continue;
        bool same = true;
        for (const TRange &r : p.ranges) {
            current.resize(r.before.size());
            if (!readAt(fd.fd, current.data(), current.size(), r.offset) || current != r.before) {
                same = false;
                break;
            }
        }
        if (!same)
            continue;
        TJournalSheet entry{QFile::encodeName(QFileInfo(p.sheet).fileName()), p.stamp, {}};
        for (const TRange &r : p.ranges)
            entry.ranges.append({r.offset, r.before, r.after});
        entries.append(entry);
        open.push_back({&p, std::move(fd)});
    }
    lap(commitTimes[cpCheck]);
    if (open.empty())
        return true;

    // The journal is complete and on the disk under its own name, and locked against
    // readers that would roll it back, before any sheet is touched.
    const QString journal = folder + u'/' + TDJFile::JournalName();
    QTemporaryFile tmp(journal + QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open())
        return false;
    TFd lock(::dup(tmp.handle()));
    if (lock.fd < 0 || !lockFile(lock.fd))
        return false;
    // The journal and its folder are flushed file by file even when the sheets are flushed
    // with the whole file system: measured on a disk shared with other writers, flushing
    // everything costs more than the two flushes of the journal's own data.
    const QByteArray bytes = encodeJournal(entries);
    if (!WriteAll(tmp, bytes.constData(), bytes.size()) || !SyncFile(tmp))
        return false;
    if (::link(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(journal).constData()) != 0)
        return false; // a journal is there already: never replaced
    tmp.remove();
    if (!SyncFolder(folder)) {
        ::unlink(QFile::encodeName(journal).constData());
        return false;
    }
    tmp.close();
    lap(commitTimes[cpJournal]);

    // Overwrite, then flush; a failure rolls the sheets back from the journal.
    auto undo = [&] {
        if (rollBack(folder, entries) && ::unlink(QFile::encodeName(journal).constData()) == 0)
            SyncFolder(folder);
        return false;
    };
    for (const TOpen &o : open) {
        if (FRenameLimit >= 0 && done == FRenameLimit)
            return false; // a crash here: the journal stays, the next reader rolls back
        for (const TRange &r : o.patch->ranges)
            if (!writeAt(o.fd.fd, r.after.constData(), r.after.size(), r.offset))
                return undo();
        ++done;
    }
    if (FRenameLimit >= 0 && done == FRenameLimit)
        return false;
    lap(commitTimes[cpOverwrite]);
    bool flushed = true;
    if (flushMode == int(TFlush::FileSystem)) {
        flushed = ::syncfs(open.front().fd.fd) == 0;
    } else {
        for (const TOpen &o : open)
            flushed = flushed && syncData(o.fd.fd);
    }
    if (!flushed)
        return undo();
    lap(commitTimes[cpFlush]);
    // The commit point: without the journal the new bytes stay.
    if (::unlink(QFile::encodeName(journal).constData()) != 0)
        return undo();
    for (const TOpen &o : open)
        FStored[o.patch->index] = true;
    const bool synced = SyncFolder(folder);
    lap(commitTimes[cpRemove]);
    return synced;
#else
    Q_UNUSED(folder);
    Q_UNUSED(patches);
    Q_UNUSED(done);
    return false;
#endif
}

void TDJBatch::Drop()
{
    for (const TStaged &s : std::as_const(FStaged))
        QFile::remove(s.temporary);
    FStaged.clear();
    FPatches.clear();
    FNext = 0;
}

} // namespace exam
