#pragma once
// Packs a folder's files into the attached-file area of a paper and releases them again,
// and marks the folders the system made so that it only ever deletes its own.
// Area entries: dir length, dir (GBK, parts joined by "\"), name length, name, attributes,
// size, content; integers 4 bytes little-endian.
// Packing takes two passes: Scan lists the folder (names, sizes, attributes) and checks the
// 64 MiB limit from the sizes before any content is read; Pack then reads every file once,
// straight into its place in the area.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class QFileInfo;

namespace exam
{

class TPrompter;
enum class MsgIcon;

constexpr qint64 kPackLimit = 64 * 1024 * 1024;

class TEnumFile
{
public:
    enum Error { NoError = 0, Unreadable = 1, TooLarge = 2, Failed = 3 };

    struct TEntry {
        QByteArray Dir;  // GBK, "\" between parts
        QByteArray Name; // GBK
        quint32 Attributes = 0;
        QByteArray Content; // filled by ParseFileArea; a scan only lists the size
        qint64 Size = 0;    // content bytes
    };

    // Where the last Scan and Pack spent their time (the benchmarks print the parts).
    struct TTimes {
        qint64 ListingNs = 0;   // Scan: listing, attributes, opening each file once
        qint64 ReadingNs = 0;   // Pack: the files read into the area
        qint64 PreparingNs = 0; // Release: the folder emptied, made and marked
        qint64 WritingNs = 0;   // Release: the folders and files written
    };

    explicit TEnumFile(bool showMessages, TPrompter *sink = nullptr);

    // Lists the folder's entries (no content is read); false when the folder is over the
    // limit or after an unexpected failure.
    bool Scan(const QString &folder);
    // Bytes the listed entries take in the area; after Pack, the bytes it wrote.
    qint64 PackedSize() const { return packedSize; }
    int ErrorCode() const { return errorCode; }
    const QList<TEntry> &Entries() const { return entries; }
    // Writes every entry at buffer[offset], each file read straight into its place, and
    // frees the list; the buffer ends up exactly offset + PackedSize() bytes long. A file
    // that changed size since the scan is packed as it reads now (the buffer follows); one
    // that became unreadable is packed empty (ErrorCode 1); one that grew past the limit
    // empties the area (ErrorCode 2, false).
    bool Pack(QByteArray &buffer, qsizetype offset);
    // The same into dest, which holds exactly PackedSize bytes: a file that changed size or
    // became unreadable since the scan cannot be placed, and the pack fails (ErrorCode 3, or
    // 2 for a file grown past the limit).
    bool Pack(char *dest);
    const TTimes &Times() const { return times; }
    // Prepares the folder and writes the entries found in bytes[start, size) into it.
    bool Release(const QString &folder, QByteArrayView bytes, qsizetype start = 0);
    // The last Release met an entry cut short by the end of the bytes.
    bool Truncated() const { return truncated; }
    // The last Release skipped entries that would have been written outside the folder.
    int Refused() const { return refused; }

    bool ShowMessages;

private:
    struct TTarget;
    // Keeps the error code and, when messages are shown, shows its message.
    void fail(int code, const QString &text, const QString &caption, MsgIcon icon);
    // Stops a scan or pack whose area would pass kPackLimit: says so and keeps nothing.
    bool stopTooLarge();
    void reportUnreadable(const QString &path);
    // Fills the attributes and, for a file, the size of `e` and whether it opens; false when
    // the file would pass kPackLimit.
    bool listEntry(const QFileInfo &item, const QString &source, bool isDir, TEntry &e, QString &readFrom);
    bool packInto(TTarget &target);

    TPrompter *sink;
    QString top; // the scanned folder, with a trailing '/'
    QList<TEntry> entries;
    QStringList sources; // per entry: the file to read; empty for folders and unreadable files
    TTimes times;
    qint64 packedSize = 0;
    int errorCode = NoError;
    bool truncated = false;
    int refused = 0;
};

// Splits a stored folder or name (GBK, "\" or "/" between parts) into its parts as text,
// as the release places it; false where the release refuses it: absolute, a drive letter,
// a NUL byte, a part that is "." or ".." as bytes or once read as text, a name that is not
// one part. A part that reads as nothing is left out, and *dropped says so.
bool SplitStoredPath(QByteArrayView stored, QStringList &parts, bool isName, bool *dropped = nullptr);

// The entries of an attached-file area without writing anything; stops at the first
// entry that runs past the end of the bytes and sets *truncated.
QList<TEnumFile::TEntry> ParseFileArea(QByteArrayView bytes, qsizetype start, bool *truncated = nullptr);

// The header of one entry of an attached-file area, as views into the area; its content follows.
struct TAreaEntryHeader {
    QByteArrayView Dir;  // GBK, "\" between parts
    QByteArrayView Name; // GBK
    quint32 Attributes = 0;
    qint64 Size = 0;
};
// Reads the header of the entry at pos and moves pos past it; false when the area ends
// inside it.
bool ReadAreaEntryHeader(QByteArrayView bytes, qint64 &pos, TAreaEntryHeader &e);

// One entry of an attached-file area where it lies in the bytes (nothing copied; valid
// while the bytes are).
struct TAreaEntryView {
    QByteArrayView Dir;  // GBK, "\" between parts
    QByteArrayView Name; // GBK
    quint32 Attributes = 0;
    QByteArrayView Content;
};
// The same walk as ParseFileArea, as views into the bytes.
QList<TAreaEntryView> ViewFileArea(QByteArrayView bytes, qsizetype start, bool *truncated = nullptr);

// The marker file of a folder made by the system and its fixed 17-byte text.
inline constexpr char kMarkerFileName[] = "guid.dat";
QByteArray MarkerText();
// The marker file's content for a folder at that path.
QByteArray MarkerContent(const QString &folder);

bool IsMarkedFolder(const QString &folder);
void MarkFolder(const QString &folder);
// Deletes the folder if it exists, creates it again and marks it.
bool PrepareFolder(const QString &folder, TPrompter *sink = nullptr);
// Deletes the folder when it carries the marker; otherwise leaves it alone and returns false.
bool ClearMarkedFolder(const QString &folder, TPrompter *sink = nullptr);

} // namespace exam
