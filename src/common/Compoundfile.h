#pragma once
// The compound-file store: files in the Compound File Binary format (structured storage)
// holding storages and streams. Writes version 3 (512-byte sectors, 64-byte mini sectors,
// streams below 4096 bytes in the mini stream), reads versions 3 and 4.
//
// Direct mode: every call that changes something has written it to the file when it returns.
// Share-exclusive: an open file holds an OS lock (a second open fails) and every element is
// open at most once; opening an open element again hands back the same object.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace exam
{

enum class CfbError {
    None,
    NotFound,    // no element of that name, or no such file
    Exists,      // an element of that name is already there
    InvalidName, // empty, longer than 31 UTF-16 characters, or holding / \ : !
    InUse,       // the element (or one below it) is open
    Locked,      // the file is open elsewhere
    ReadOnly,    // the file was opened for reading only
    WrongKind,   // a storage where a stream was asked for, or the other way round
    Corrupt,     // the file's structure is damaged
    Io,          // reading or writing the file failed
    Closed,      // the file has been closed
    TooLarge,    // a size beyond what the format can hold
};

QString CfbErrorText(CfbError error);

struct TCfbElement {
    QString name;
    bool isStorage = false;
    quint64 size = 0;     // streams
    quint64 created = 0;  // FILETIME, storages
    quint64 modified = 0; // FILETIME, storages and streams
};

struct TCfbFile;  // shared state of one open file
struct TCfbEntry; // a directory entry of it
class TCfbStream;
class TCompoundFile;

// What a storage and a stream share: the open file they belong to and their directory entry.
class TCfbElementHandle
{
public:
    TCfbElementHandle(const TCfbElementHandle &) = delete;
    TCfbElementHandle &operator=(const TCfbElementHandle &) = delete;

    QString Name() const;

protected:
    TCfbElementHandle(std::shared_ptr<TCfbFile> file, quint32 id) : FFile(std::move(file)), FId(id) {}
    ~TCfbElementHandle() = default;
    // The element's directory entry; null once the file is closed.
    const TCfbEntry *OpenEntry() const;

    std::shared_ptr<TCfbFile> FFile;
    quint32 FId;
};

class TCfbStorage : public TCfbElementHandle
{
public:
    ~TCfbStorage();

    quint64 ModifiedTime() const;

    // The elements in directory order: shorter names first, then by upper-cased UTF-16.
    QList<TCfbElement> Elements(CfbError *error = nullptr) const;
    bool Element(const QString &name, TCfbElement &out) const;

    std::shared_ptr<TCfbStorage> OpenStorage(const QString &name, CfbError *error = nullptr);
    // Fails with Exists when an element of that name is there.
    std::shared_ptr<TCfbStorage> CreateStorage(const QString &name, CfbError *error = nullptr);
    std::shared_ptr<TCfbStream> OpenStream(const QString &name, CfbError *error = nullptr);
    // An existing stream of that name becomes empty; a storage of that name makes it fail.
    std::shared_ptr<TCfbStream> CreateStream(const QString &name, CfbError *error = nullptr);
    // Removes a stream, or a storage with everything below it. Fails when anything in it is open.
    CfbError DestroyElement(const QString &name);
    CfbError RenameElement(const QString &oldName, const QString &newName);

private:
    friend class TCompoundFile;
    TCfbStorage(std::shared_ptr<TCfbFile> file, quint32 id) : TCfbElementHandle(std::move(file), id) {}
    // Opening and making the elements below, storages and streams alike (T). When an element
    // of that name is there, `reuse` says whether making takes it (None) or fails and why.
    template <class T> std::shared_ptr<T> OpenChild(const QString &name, quint8 type, CfbError *error);
    template <class T, class Reuse>
    std::shared_ptr<T> CreateChild(const QString &name, quint8 type, CfbError *error, Reuse reuse);
    // The one open object of the element `id` once opening or making it ended in `e`;
    // nothing, with `error` set, when that failed.
    template <class T> std::shared_ptr<T> HandOut(CfbError e, quint32 id, CfbError *error);
};

class TCfbStream : public TCfbElementHandle
{
public:
    ~TCfbStream();

    quint64 Size() const;
    // Reads up to len bytes from offset; returns the count read (0 at or past the end) or -1.
    qint64 Read(quint64 offset, char *data, qint64 len, CfbError *error = nullptr);
    QByteArray ReadAll(CfbError *error = nullptr);
    // Writes at offset, growing the stream (a gap reads as zero bytes).
    CfbError Write(quint64 offset, const char *data, qint64 len);
    CfbError SetSize(quint64 size);
    // Replaces the whole content so that a failure or a kill at any point leaves either the
    // old or the new content: the bytes and their FAT entries go into sectors free on disk,
    // the file is synced, the entry's start and size switch in one sector write, the file is
    // synced again, and only then is the old chain freed.
    CfbError Replace(const char *data, qint64 len);

private:
    friend class TCfbStorage;
    TCfbStream(std::shared_ptr<TCfbFile> file, quint32 id) : TCfbElementHandle(std::move(file), id) {}
};

class TCompoundFile
{
public:
    enum class Mode { Read, ReadWrite };

    TCompoundFile();
    ~TCompoundFile(); // closes
    TCompoundFile(const TCompoundFile &) = delete;
    TCompoundFile &operator=(const TCompoundFile &) = delete;

    // Creates the file, replacing an existing one, open for reading and writing.
    CfbError Create(const QString &path);
    CfbError Open(const QString &path, Mode mode);
    // Releases the lock; elements still held by callers fail with Closed afterwards.
    void Close();
    // Writing a file from scratch in bulk (a backup): the allocation tables, the directory
    // and the header stay in memory until Flush or Close and are then written once; the
    // streams' bytes go to the file at once, each run of consecutive sectors in one write.
    // Until then the file on disk does not open. Off: back to direct mode (flushes).
    CfbError SetDeferred(bool on);
    // Writes back what changed: the tables, the directory and the header.
    CfbError Flush();
    bool IsOpen() const;
    bool IsWritable() const;
    std::shared_ptr<TCfbStorage> Root();
    // Checks that every storage's directory tree is a valid red-black tree ordered by name,
    // and was one already in the file when it was opened (Corrupt otherwise).
    CfbError VerifyDirectory() const;

private:
    // Takes the locked file `f` as this one once its structure is made or read (`ready`);
    // when that failed, the lock is released.
    CfbError Adopt(const std::shared_ptr<TCfbFile> &f, CfbError ready);
    std::shared_ptr<TCfbFile> FFile;
};

// For tests: every write into a compound file from the n-th one on (counted from this call)
// fails as a full disk would; 0 turns the failures off.
void SetCfbWriteFailure(qint64 n);

// Names: GBK texts of the system to element names and back.
QString CfbNameFromGbk(QByteArrayView gbk);
QByteArray CfbNameToGbk(const QString &name);

} // namespace exam
