#pragma once
// Shared state of one open compound file: the FAT, mini-FAT and directory held in memory,
// the sectors changed by the current call (written back before the call returns), and the
// open element objects. Used by Compoundfile.cpp, Cfbload.cpp, Cfbsectors.cpp, Cfbtree.cpp.
#include "Cfbformat_p.h"
#include "Compoundfile.h"

#include <QFile>

#include <set>
#include <unordered_map>
#include <vector>

namespace exam
{

struct TCfbEntry {
    QString name;
    quint8 type = cfb::etUnused;
    quint8 color = cfb::cBlack;
    quint32 left = cfb::kNoStream;
    quint32 right = cfb::kNoStream;
    quint32 child = cfb::kNoStream; // root of the tree of a storage's elements
    char clsid[16] = {};
    quint32 state = 0;
    quint64 created = 0;
    quint64 modified = 0;
    quint32 start = cfb::kEndOfChain;
    quint64 size = 0;
    // Kept in memory only.
    quint32 parent = cfb::kNoStream; // parent node in the sibling tree
    quint32 owner = cfb::kNoStream;  // storage that holds the element
    std::vector<quint32> chain;      // sectors (or mini sectors) of a stream
};

struct TCfbFile {
    QFile file;
    bool open = false;
    bool writable = false;
    bool broken = false;      // a write failed half-way: refuse further changes
    bool treeRebuilt = false; // a directory tree read from the file had to be rebuilt
    bool deferred = false;    // tables, directory and header written by flush() only
    int majorVersion = 3;
    int shift = 9;
    quint32 ss = 512;        // sector size
    quint64 fileSectors = 0; // sectors the file holds after the header
    quint32 highSector = 0;  // one past the highest sector in use
    std::vector<quint32> fat;
    std::vector<quint32> fatSectors;   // where each FAT sector lives (the DIFAT)
    std::vector<quint32> difatSectors; // DIFAT sectors beyond the header
    std::vector<quint32> miniFat;
    std::vector<quint32> miniFatChain;
    std::vector<quint32> dirChain;
    std::vector<TCfbEntry> entries; // entries[0] is the root; its chain is the mini stream
    quint32 freeHint = 0;
    quint32 miniFreeHint = 0;
    quint32 entryHint = 1;

    std::set<quint32> dirtyFat;     // FAT sector ordinals
    std::set<quint32> dirtyMiniFat; // mini-FAT sector ordinals
    std::set<quint32> dirtyDir;     // directory sector ordinals
    bool dirtyHeader = false;
    bool dirtyDifat = false;

    std::unordered_map<quint32, std::weak_ptr<TCfbStorage>> openStorages;
    std::unordered_map<quint32, std::weak_ptr<TCfbStream>> openStreams;

    quint32 perSector() const { return ss / 4; }
    quint32 entriesPerSector() const { return ss / cfb::kDirEntrySize; }
    quint64 sectorPos(quint32 s) const { return (quint64(s) + 1) << shift; }
    bool isMini(quint64 size) const { return size < cfb::kMiniCutoff; }

    // Cfbload.cpp: load() reads the structure in stages, each checked before the next.
    struct TLoadState;
    CfbError load();
    CfbError loadHeader(TLoadState &st);
    CfbError loadAllocation(TLoadState &st);
    CfbError loadDirectory(TLoadState &st);
    CfbError loadMiniStream(TLoadState &st);
    CfbError loadTree(TLoadState &st);
    void settleAfterLoad(const TLoadState &st);
    CfbError initNew();

    // Cfbsectors.cpp
    bool readAt(quint64 pos, char *data, qint64 len);
    bool writeAt(quint64 pos, const char *data, qint64 len);
    CfbError chainIo(const std::vector<quint32> &chain, bool mini, quint64 offset, char *data, qint64 len,
                     bool write);
    void setFat(quint32 s, quint32 next);
    void setMiniFat(quint32 m, quint32 next);
    CfbError allocSector(quint32 &out);
    CfbError allocMini(quint32 &out);
    CfbError resizeChain(std::vector<quint32> &chain, bool mini, quint64 units);
    void freeChain(std::vector<quint32> &chain, bool mini);
    CfbError streamRead(quint32 id, quint64 offset, char *data, qint64 len, qint64 &done);
    CfbError streamWrite(quint32 id, quint64 offset, const char *data, qint64 len);
    CfbError streamSetSize(quint32 id, quint64 size, quint64 zeroFrom, quint64 zeroTo);
    CfbError streamReplace(quint32 id, const char *data, qint64 len);
    CfbError flush();
    // A deferred call's end: sectors in use past the file's end read as zeros until flush
    // sizes the file.
    void noteSectors();
    // The file header as it stands now, into a zeroed sector-sized buffer.
    void putHeader(char *h) const;

    // Cfbtree.cpp: each storage's elements form a red-black tree ordered by name.
    static int compareNames(const QString &a, const QString &b);
    quint32 find(quint32 storage, const QString &name) const;
    void insert(quint32 storage, quint32 id);
    void remove(quint32 storage, quint32 id);
    std::vector<quint32> children(quint32 storage) const;
    void rebuild(quint32 storage, const std::vector<quint32> &sorted);
    bool treeValid(quint32 storage, const std::vector<quint32> &inorder) const;
    void markDir(quint32 id);
    CfbError allocEntry(quint32 &out);
    void freeEntry(quint32 id);

    // Compoundfile.cpp
    bool isOpenBelow(quint32 id) const;
};

quint64 CfbNow();

} // namespace exam
