#pragma once
// Packs a folder's files into the attached-file area of a paper and releases them again,
// and marks the folders the system made so that it only ever deletes its own.
// Area entries: dir length, dir (GBK, parts joined by "\"), name length, name, attributes,
// size, content; integers 4 bytes little-endian.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class QFileInfo;

namespace exam
{

class TMessageSink;

constexpr qint64 kPackLimit = 64 * 1024 * 1024;

class TEnumFile
{
public:
    enum Error { NoError = 0, Unreadable = 1, TooLarge = 2, Failed = 3 };

    struct TEntry {
        QByteArray Dir;  // GBK, "\" between parts
        QByteArray Name; // GBK
        quint32 Attributes = 0;
        QByteArray Content;
    };

    explicit TEnumFile(bool showMessages, TMessageSink *sink = nullptr);

    // Collects the folder's entries; false after an unexpected failure.
    bool Scan(const QString &folder);
    qint64 PackedSize() const { return packedSize; }
    int ErrorCode() const { return errorCode; }
    const QList<TEntry> &Entries() const { return entries; }
    // Writes every entry at dest (PackedSize bytes) and frees them.
    void Pack(char *dest);
    // Prepares the folder and writes the entries found in bytes[start, size) into it.
    bool Release(const QString &folder, QByteArrayView bytes, qsizetype start = 0);
    // The last Release met an entry cut short by the end of the bytes.
    bool Truncated() const { return truncated; }
    // The last Release skipped entries that would have been written outside the folder.
    int Refused() const { return refused; }

    bool ShowMessages;

private:
    // Stops a scan whose area would pass kPackLimit: says so and keeps nothing.
    bool stopTooLarge(const QString &top);
    // Fills the attributes and, for a file, the content of `e`; false when the file would pass
    // kPackLimit (nothing is read then).
    bool readEntry(const QFileInfo &item, const QString &source, bool isDir, TEntry &e);

    TMessageSink *sink;
    QList<TEntry> entries;
    qint64 packedSize = 0;
    int errorCode = NoError;
    bool truncated = false;
    int refused = 0;
};

// The entries of an attached-file area without writing anything; stops at the first
// entry that runs past the end of the bytes and sets *truncated.
QList<TEnumFile::TEntry> ParseFileArea(QByteArrayView bytes, qsizetype start, bool *truncated = nullptr);

// The marker file of a folder made by the system and its fixed 17-byte text.
inline constexpr char kMarkerFileName[] = "guid.dat";
QByteArray MarkerText();

bool IsMarkedFolder(const QString &folder);
void MarkFolder(const QString &folder);
// Deletes the folder if it exists, creates it again and marks it.
bool PrepareFolder(const QString &folder, TMessageSink *sink = nullptr);
// Deletes the folder when it carries the marker; otherwise leaves it alone and returns false.
bool ClearMarkedFolder(const QString &folder, TMessageSink *sink = nullptr);

} // namespace exam
