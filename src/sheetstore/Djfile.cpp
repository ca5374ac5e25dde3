#include "Djfile.h"

#include "Durable.h"
#include "Forcedirectories.h"
#include "Named.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>

#ifdef Q_OS_LINUX
#include <fcntl.h>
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
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+\\.DJF\\.[A-Za-z0-9]{6}$"));
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.DJF.*")}, QDir::Files | QDir::Hidden | QDir::System);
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
    return QFile::remove(path);
}

std::optional<QString> TDJFile::KeepAside(const TSeatKey &key, const QString &keepFolder)
{
    const QString path = SheetPath(key);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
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
    const QString path = SheetPath(key);
    if (path.isEmpty())
        return std::nullopt;
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

bool TDJBatch::Stage(const TSeatKey &key, const QByteArray &data)
{
    const QString path = FStore.SheetPath(key);
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!ForceDirectories(folder) || !QFileInfo(folder).isDir())
        return false;
    if (!FCleaned.contains(folder)) {
        FStore.RemoveLeftovers(folder);
        FCleaned.append(folder);
    }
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
    FStaged.append({tmp.fileName(), path, folder});
    return true;
}

bool TDJBatch::Commit()
{
    // Every temporary is on the disk before any sheet is replaced.
    for (const TStaged &s : std::as_const(FStaged)) {
        QFile file(s.temporary);
        if (!file.open(QIODevice::ReadWrite) || !SyncFile(file)) {
            Drop();
            return false;
        }
    }
    QSet<QString> folders;
    int renamed = 0;
    while (!FStaged.isEmpty()) {
        if (FRenameLimit >= 0 && renamed == FRenameLimit)
            return false; // a crash here: the rest stay temporaries, their sheets old
        const TStaged s = FStaged.takeFirst();
        if (!ReplaceFile(s.temporary, s.sheet)) {
            QFile::remove(s.temporary);
            Drop();
            return false;
        }
        ++renamed;
        folders.insert(s.folder);
    }
    bool ok = true;
    for (const QString &folder : std::as_const(folders))
        ok = SyncFolder(folder) && ok;
    return ok;
}

void TDJBatch::Drop()
{
    for (const TStaged &s : std::as_const(FStaged))
        QFile::remove(s.temporary);
    FStaged.clear();
}

} // namespace exam
