// Files, storages and streams of the compound-file store: opening and locking, the one
// open object per element, and the element operations (each written back before it returns).
#include "Compoundfile.h"

#include "Cfbfile_p.h"
#include "Filelock.h"
#include "Gbk.h"

#include <QDateTime>

#include <limits>

namespace exam
{

using namespace cfb;

// Short English text for each code; a value outside the enum yields an empty string.
QString CfbErrorText(CfbError error)
{
    switch (error) {
    case CfbError::None:
        return QStringLiteral("ok");
    case CfbError::NotFound:
        return QStringLiteral("not found");
    case CfbError::Exists:
        return QStringLiteral("already exists");
    case CfbError::InvalidName:
        return QStringLiteral("invalid element name");
    case CfbError::InUse:
        return QStringLiteral("element is open");
    case CfbError::Locked:
        return QStringLiteral("file is open elsewhere");
    case CfbError::ReadOnly:
        return QStringLiteral("file is open for reading only");
    case CfbError::WrongKind:
        return QStringLiteral("wrong element kind");
    case CfbError::Corrupt:
        return QStringLiteral("damaged compound file");
    case CfbError::Io:
        return QStringLiteral("read or write error");
    case CfbError::Closed:
        return QStringLiteral("file is closed");
    case CfbError::TooLarge:
        return QStringLiteral("too large");
    }
    return QString();
}

QString CfbNameFromGbk(QByteArrayView gbk)
{
    return FromGbk(gbk);
}

QByteArray CfbNameToGbk(const QString &name)
{
    return ToGbk(name);
}

// The added constant is the gap between 1601 and 1970 in milliseconds, and ×10000 turns
// milliseconds into 100-ns units. At the Unix epoch the result is 116444736000000000.
quint64 CfbNow()
{
    // FILETIME: 100-ns intervals since 1601-01-01 UTC.
    return (quint64(QDateTime::currentMSecsSinceEpoch()) + 11644473600000ull) * 10000ull;
}

namespace
{

// A null pointer means the caller does not want the error.
void setError(CfbError *out, CfbError e)
{
    if (out)
        *out = e;
}

// Rejects empty names, names longer than kMaxNameChars, and names containing '/', '\\', ':', '!'
// or NUL.
bool validName(const QString &name)
{
    if (name.isEmpty() || name.size() > kMaxNameChars)
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c.unicode() == 0)
            return false;
    return true;
}

// Ends a changing call: writes back what changed; a failure leaves the file refusing changes.
CfbError finish(TCfbFile &f, CfbError e)
{
    // Deferred mode only widens fileSectors, so readAt still reads sectors that are allocated but
    // not yet written as zeros. Otherwise everything dirty is flushed even after a failed step;
    // the step's own error wins over the flush result.
    if (f.deferred) {
        f.noteSectors();
        return e;
    }
    const CfbError w = f.flush();
    return e != CfbError::None ? e : w;
}

// Whether the file takes changes: open, writable and not refusing after a failed write.
CfbError changeable(const TCfbFile &f)
{
    // A file refusing changes after a failed write reports Io rather than ReadOnly.
    if (!f.open)
        return CfbError::Closed;
    if (!f.writable || f.broken)
        return f.broken ? CfbError::Io : CfbError::ReadOnly;
    return CfbError::None;
}

// Whether an element named `name` can be made: the file takes changes and the name is valid.
CfbError canMake(const TCfbFile &f, const QString &name)
{
    if (CfbError e = changeable(f); e != CfbError::None)
        return e;
    return validName(name) ? CfbError::None : CfbError::InvalidName;
}

// A new element of `type` named `name` in the storage `parent`: a storage gets both its
// times, a stream its modification time (the paper list's 修改日期).
CfbError addEntry(TCfbFile &f, quint32 parent, const QString &name, quint8 type, quint32 &id)
{
    // Even a failed allocation goes through finish, so a FAT sector it already dirtied is written
    // back.
    if (CfbError e = f.allocEntry(id); e != CfbError::None)
        return finish(f, e);
    TCfbEntry &e = f.entries[id];
    e.name = name;
    e.type = type;
    e.modified = CfbNow();
    if (type == etStorage)
        e.created = e.modified;
    // A new element starts with no sector chain; a new stream keeps the default creation time.
    e.start = kEndOfChain;
    f.insert(parent, id);
    return CfbError::None;
}

// A stream's content changed: it is modified now.
void touch(TCfbFile &f, quint32 stream)
{
    f.entries[stream].modified = CfbNow();
    f.markDir(stream);
}

// Ends a change below the storage `parent`: a storage below the root is modified now.
CfbError finishBelow(TCfbFile &f, quint32 parent)
{
    // The root entry (id 0) keeps its times.
    if (parent != 0) {
        f.entries[parent].modified = CfbNow();
        f.markDir(parent);
    }
    return finish(f, CfbError::None);
}

// The element `name` of the storage `parent`, which must be of `type`.
CfbError findOfType(const TCfbFile &f, quint32 parent, const QString &name, quint8 type, quint32 &id)
{
    if (!f.open)
        return CfbError::Closed;
    id = f.find(parent, name);
    if (id == kNoStream)
        return CfbError::NotFound;
    return f.entries[id].type == type ? CfbError::None : CfbError::WrongKind;
}

// Forgets the open object of `id` once it is gone (called from its destructor).
template <class T> void forgetClosed(std::unordered_map<quint32, std::weak_ptr<T>> &open, quint32 id)
{
    // The destructor runs after the last strong reference is gone. If the slot holds a live object
    // made since then, it is kept.
    auto it = open.find(id);
    if (it != open.end() && it->second.expired())
        open.erase(it);
}

// The one open object of an element: the one still held, or a new one made by `make`.
template <class T, class Make>
std::shared_ptr<T> openOnce(std::unordered_map<quint32, std::weak_ptr<T>> &open, quint32 id, Make make)
{
    // open[id] creates an empty slot when there is none. A live object for id is returned as it
    // is, so opening the same element twice yields the same object.
    auto &slot = open[id];
    if (auto s = slot.lock())
        return s;
    std::shared_ptr<T> s(make());
    slot = s;
    return s;
}

} // namespace

// For each live open element, the walk follows owner links upward; reaching id means that element
// is id itself or lies below it. The guard stops after entries.size()+1 steps, so a loop in owner
// links still ends.
bool TCfbFile::isOpenBelow(quint32 id) const
{
    const auto below = [&](quint32 x) {
        for (size_t guard = 0; x != kNoStream && guard <= entries.size(); ++guard) {
            if (x == id)
                return true;
            x = entries[x].owner;
        }
        return false;
    };
    for (const auto &[k, w] : openStorages)
        if (!w.expired() && below(k))
            return true;
    for (const auto &[k, w] : openStreams)
        if (!w.expired() && below(k))
            return true;
    return false;
}

// ---- TCompoundFile

TCompoundFile::TCompoundFile() = default;

TCompoundFile::~TCompoundFile()
{
    Close();
}

// Close first, so a previously open file is flushed and unlocked before anything else.
CfbError TCompoundFile::Create(const QString &path)
{
    Close();
    auto f = std::make_shared<TCfbFile>();
    f->file.setFileName(path);
    if (!f->file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return CfbError::Io;
    // Lock before emptying: a file open elsewhere is left as it is.
    if (!LockFileExclusive(f->file))
        return CfbError::Locked;
    // Only a file that holds something is emptied: on ext4, cutting a file to nothing marks it
    // so that closing it writes all its pages out at once, which would make the close of a
    // new file written in bulk wait for the whole file.
    if (f->file.size() != 0 && !f->file.resize(0))
        return CfbError::Io;
    // Set before initNew, which builds the empty structure for a writable file.
    f->writable = true;
    return Adopt(f, f->initNew());
}

// Tests existence first because opening ReadWrite would create a missing file; a missing path
// reports NotFound instead.
CfbError TCompoundFile::Open(const QString &path, Mode mode)
{
    Close();
    auto f = std::make_shared<TCfbFile>();
    f->file.setFileName(path);
    if (!f->file.exists())
        return CfbError::NotFound;
    const bool write = mode == Mode::ReadWrite;
    if (!f->file.open((write ? QIODevice::ReadWrite : QIODevice::ReadOnly) | QIODevice::Unbuffered))
        return CfbError::Io;
    if (!LockFileExclusive(f->file))
        return CfbError::Locked;
    f->writable = write;
    // A tree rebuilt while loading is written only with the first change.
    return Adopt(f, f->load());
}

// On failure the lock is released and f is dropped, which closes its file; FFile is set only on
// success, so IsOpen stays false.
CfbError TCompoundFile::Adopt(const std::shared_ptr<TCfbFile> &f, CfbError ready)
{
    if (ready != CfbError::None) {
        UnlockFile(f->file);
        return ready;
    }
    f->open = true;
    FFile = f;
    return CfbError::None;
}

// The flush result is ignored here. open is cleared before the reset, so storages and streams that
// still share the TCfbFile see it as closed.
void TCompoundFile::Close()
{
    if (!FFile)
        return;
    if (FFile->open && FFile->writable && !FFile->broken)
        FFile->flush();
    FFile->open = false;
    UnlockFile(FFile->file);
    FFile->file.close();
    FFile.reset();
}

// Turning deferral off writes everything collected so far.
CfbError TCompoundFile::SetDeferred(bool on)
{
    if (!FFile)
        return CfbError::Closed;
    if (const CfbError e = changeable(*FFile); e != CfbError::None)
        return e;
    FFile->deferred = on;
    return on ? CfbError::None : FFile->flush();
}

CfbError TCompoundFile::Flush()
{
    if (!FFile)
        return CfbError::Closed;
    if (const CfbError e = changeable(*FFile); e != CfbError::None)
        return e;
    return FFile->flush();
}

bool TCompoundFile::IsOpen() const
{
    return FFile && FFile->open;
}

bool TCompoundFile::IsWritable() const
{
    return IsOpen() && FFile->writable;
}

std::shared_ptr<TCfbStorage> TCompoundFile::Root()
{
    if (!IsOpen())
        return nullptr;
    // Entry 0 is the root storage.
    return openOnce(FFile->openStorages, 0, [this] { return new TCfbStorage(FFile, 0); });
}

// A tree rebuilt during load counts as damage even though the memory copy was repaired. Each
// storage is checked iteratively for red-black rules and ordering, then each child's owner and its
// children's parent links.
CfbError TCompoundFile::VerifyDirectory() const
{
    if (!IsOpen())
        return CfbError::Closed;
    if (FFile->treeRebuilt)
        return CfbError::Corrupt;
    std::vector<quint32> storages{0};
    while (!storages.empty()) {
        const quint32 s = storages.back();
        storages.pop_back();
        const std::vector<quint32> ids = FFile->children(s);
        if (!FFile->treeValid(s, ids))
            return CfbError::Corrupt;
        for (quint32 id : ids) {
            const TCfbEntry &e = FFile->entries[id];
            if (e.owner != s || (e.left != kNoStream && FFile->entries[e.left].parent != id) ||
                (e.right != kNoStream && FFile->entries[e.right].parent != id))
                return CfbError::Corrupt;
            if (e.type == etStorage)
                storages.push_back(id);
        }
    }
    return CfbError::None;
}

// ---- TCfbElementHandle

const TCfbEntry *TCfbElementHandle::OpenEntry() const
{
    // Null once the file is closed; the callers below return empty or zero then.
    return FFile->open ? &FFile->entries[FId] : nullptr;
}

QString TCfbElementHandle::Name() const
{
    const TCfbEntry *e = OpenEntry();
    return e ? e->name : QString();
}

// ---- TCfbStorage

TCfbStorage::~TCfbStorage()
{
    forgetClosed(FFile->openStorages, FId);
}

quint64 TCfbStorage::ModifiedTime() const
{
    const TCfbEntry *e = OpenEntry();
    return e ? e->modified : 0;
}

namespace
{
// Anything that is not a stream, the root included, is reported as a storage with size 0.
TCfbElement describe(const TCfbEntry &e)
{
    TCfbElement out;
    out.name = e.name;
    out.isStorage = e.type != etStream;
    out.size = out.isStorage ? 0 : e.size;
    out.created = e.created;
    out.modified = e.modified;
    return out;
}
} // namespace

// Elements come in the directory's name order.
QList<TCfbElement> TCfbStorage::Elements(CfbError *error) const
{
    QList<TCfbElement> out;
    if (!FFile->open) {
        setError(error, CfbError::Closed);
        return out;
    }
    const std::vector<quint32> ids = FFile->children(FId);
    out.reserve(qsizetype(ids.size()));
    for (quint32 id : ids)
        out.append(describe(FFile->entries[id]));
    setError(error, CfbError::None);
    return out;
}

bool TCfbStorage::Element(const QString &name, TCfbElement &out) const
{
    if (!FFile->open)
        return false;
    const quint32 id = FFile->find(FId, name);
    if (id == kNoStream)
        return false;
    out = describe(FFile->entries[id]);
    return true;
}

namespace
{

// The pointer argument only selects, by type, which map of open objects to use.
std::unordered_map<quint32, std::weak_ptr<TCfbStorage>> &openObjects(TCfbFile &f, const TCfbStorage *)
{
    return f.openStorages;
}

std::unordered_map<quint32, std::weak_ptr<TCfbStream>> &openObjects(TCfbFile &f, const TCfbStream *)
{
    return f.openStreams;
}

} // namespace

// The error is reported before any object is made; on error the result is null.
template <class T> std::shared_ptr<T> TCfbStorage::HandOut(CfbError e, quint32 id, CfbError *error)
{
    setError(error, e);
    if (e != CfbError::None)
        return nullptr;
    return openOnce(openObjects(*FFile, static_cast<const T *>(nullptr)), id,
                    [this, id] { return new T(FFile, id); });
}

template <class T>
std::shared_ptr<T> TCfbStorage::OpenChild(const QString &name, quint8 type, CfbError *error)
{
    quint32 id = 0;
    const CfbError e = findOfType(*FFile, FId, name, type, id);
    return HandOut<T>(e, id, error);
}

// An existing name is handed to reuse, which decides between reusing it and an error. If the
// write-back in finishBelow fails, no object is returned, though the entry already exists in
// memory.
template <class T, class Reuse>
std::shared_ptr<T> TCfbStorage::CreateChild(const QString &name, quint8 type, CfbError *error, Reuse reuse)
{
    TCfbFile &f = *FFile;
    if (CfbError e = canMake(f, name); e != CfbError::None)
        return setError(error, e), nullptr;
    quint32 id = f.find(FId, name);
    const CfbError made = id != kNoStream ? reuse(id) : addEntry(f, FId, name, type, id);
    if (made != CfbError::None)
        return setError(error, made), nullptr;
    return HandOut<T>(finishBelow(f, FId), id, error);
}

std::shared_ptr<TCfbStorage> TCfbStorage::OpenStorage(const QString &name, CfbError *error)
{
    return OpenChild<TCfbStorage>(name, etStorage, error);
}

std::shared_ptr<TCfbStorage> TCfbStorage::CreateStorage(const QString &name, CfbError *error)
{
    // An existing element of any kind makes storage creation fail with Exists.
    return CreateChild<TCfbStorage>(name, etStorage, error, [](quint32) { return CfbError::Exists; });
}

std::shared_ptr<TCfbStream> TCfbStorage::OpenStream(const QString &name, CfbError *error)
{
    return OpenChild<TCfbStream>(name, etStream, error);
}

std::shared_ptr<TCfbStream> TCfbStorage::CreateStream(const QString &name, CfbError *error)
{
    TCfbFile &f = *FFile;
    // An existing stream is emptied in place, keeping its entry and tree position. An existing
    // storage gives WrongKind, and an open stream gives InUse.
    return CreateChild<TCfbStream>(name, etStream, error, [&f](quint32 id) {
        if (f.entries[id].type != etStream)
            return CfbError::WrongKind;
        if (f.isOpenBelow(id))
            return CfbError::InUse;
        // Replaced by an empty stream of the same name.
        TCfbEntry &e = f.entries[id];
        // The old size decides whether the chain is released from the mini-FAT or the FAT.
        f.freeChain(e.chain, f.isMini(e.size));
        f.entries[id].size = 0;
        f.entries[id].start = kEndOfChain;
        f.entries[id].modified = CfbNow();
        f.markDir(id);
        return CfbError::None;
    });
}

// The element is unlinked from its parent's tree first. Its subtree is then walked: each storage's
// children are listed before freeEntry clears its links, and each stream's sectors are released.
CfbError TCfbStorage::DestroyElement(const QString &name)
{
    TCfbFile &f = *FFile;
    if (CfbError e = changeable(f); e != CfbError::None)
        return e;
    const quint32 id = f.find(FId, name);
    if (id == kNoStream)
        return CfbError::NotFound;
    if (f.isOpenBelow(id))
        return CfbError::InUse;
    f.remove(FId, id);
    // Everything below, without recursion.
    std::vector<quint32> todo{id};
    while (!todo.empty()) {
        const quint32 x = todo.back();
        todo.pop_back();
        TCfbEntry &e = f.entries[x];
        if (e.type == etStorage) {
            for (quint32 c : f.children(x))
                todo.push_back(c);
        } else {
            f.freeChain(e.chain, f.isMini(e.size));
        }
        f.freeEntry(x);
    }
    return finishBelow(f, FId);
}

// A rename that only changes case finds the same entry as other and is allowed. The entry is taken
// out and reinserted because its place in the order may change.
CfbError TCfbStorage::RenameElement(const QString &oldName, const QString &newName)
{
    TCfbFile &f = *FFile;
    if (CfbError e = canMake(f, newName); e != CfbError::None)
        return e;
    const quint32 id = f.find(FId, oldName);
    if (id == kNoStream)
        return CfbError::NotFound;
    const quint32 other = f.find(FId, newName);
    if (other != kNoStream && other != id)
        return CfbError::Exists;
    if (f.isOpenBelow(id))
        return CfbError::InUse;
    f.remove(FId, id);
    f.entries[id].name = newName;
    f.insert(FId, id);
    return finishBelow(f, FId);
}

// ---- TCfbStream

TCfbStream::~TCfbStream()
{
    forgetClosed(FFile->openStreams, FId);
}

quint64 TCfbStream::Size() const
{
    const TCfbEntry *e = OpenEntry();
    return e ? e->size : 0;
}

// Returns the bytes read: 0 at or past the end, -1 on error.
qint64 TCfbStream::Read(quint64 offset, char *data, qint64 len, CfbError *error)
{
    if (!FFile->open)
        return setError(error, CfbError::Closed), -1;
    qint64 done = 0;
    const CfbError e = FFile->streamRead(FId, offset, data, len, done);
    setError(error, e);
    return e == CfbError::None ? done : -1;
}

// Sizes above half the largest qsizetype are refused before allocating.
QByteArray TCfbStream::ReadAll(CfbError *error)
{
    if (!FFile->open)
        return setError(error, CfbError::Closed), QByteArray();
    const quint64 size = FFile->entries[FId].size;
    if (size > quint64(std::numeric_limits<qsizetype>::max() / 2))
        return setError(error, CfbError::TooLarge), QByteArray();
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    qint64 done = 0;
    const CfbError e = FFile->streamRead(FId, 0, out.data(), out.size(), done);
    setError(error, e);
    return e == CfbError::None ? out : QByteArray();
}

CfbError TCfbStream::Write(quint64 offset, const char *data, qint64 len)
{
    TCfbFile &f = *FFile;
    if (CfbError e = changeable(f); e != CfbError::None)
        return e;
    // The sum wrapping around below offset means the end is out of range.
    if (len < 0 || offset + quint64(len) < offset)
        return CfbError::TooLarge;
    const CfbError e = f.streamWrite(FId, offset, data, len);
    if (e == CfbError::None)
        touch(f, FId);
    return finish(f, e);
}

// The new time is set before streamReplace so its directory write carries it, and it is restored
// if the replace fails.
CfbError TCfbStream::Replace(const char *data, qint64 len)
{
    TCfbFile &f = *FFile;
    if (CfbError e = changeable(f); e != CfbError::None)
        return e;
    // The new time goes to disk in the same directory write as the new start and size.
    const quint64 before = f.entries[FId].modified;
    f.entries[FId].modified = CfbNow();
    const CfbError e = f.streamReplace(FId, data, len);
    if (e != CfbError::None)
        f.entries[FId].modified = before;
    return finish(f, e);
}

// Passing old and size as the range to zero means growth from 10 to 100 bytes zeroes bytes 10 to
// 99. Shrinking gives zeroTo below zeroFrom, so nothing is zeroed.
CfbError TCfbStream::SetSize(quint64 size)
{
    TCfbFile &f = *FFile;
    if (CfbError e = changeable(f); e != CfbError::None)
        return e;
    const quint64 old = f.entries[FId].size;
    if (size == old)
        return CfbError::None;
    const CfbError e = f.streamSetSize(FId, size, old, size);
    if (e == CfbError::None)
        touch(f, FId);
    return finish(f, e);
}

} // namespace exam
