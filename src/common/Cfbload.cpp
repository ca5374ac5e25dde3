// Reading a compound file's structure: header, DIFAT, FAT, directory, mini-FAT and every
// stream's chain, each checked against the file before it is used. Every chain is walked
// with a record of the sectors already taken, so loops and shared sectors are found; the
// directory tree is walked with explicit stacks, never by recursion.
#include "Cfbfile_p.h"
#include "Commondebug.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace exam
{

using namespace cfb;

namespace
{

// Walks a chain through table, taking each unit in owned; fails on a unit out of range,
// a marker instead of a unit, or a unit that is already taken (a loop or a shared unit).
bool walkChain(quint32 start, const std::vector<quint32> &table, quint64 limit, std::vector<char> &owned,
               std::vector<quint32> &out)
{
    out.clear();
    quint32 s = start;
    while (s != kEndOfChain) {
        if (s >= table.size() || s >= limit || owned[s])
            return false;
        owned[s] = 1;
        out.push_back(s);
        s = table[s];
    }
    return true;
}

} // namespace

// What the stages of load() hand on to each other.
struct TCfbFile::TLoadState {
    char h[kHeaderSize];
    quint32 numFat = 0, numMiniFat = 0, numDifat = 0;
    std::vector<char> buf;              // one sector
    std::vector<char> taken, miniTaken; // sectors and mini sectors already in a chain
    quint64 miniUnits = 0;              // mini sectors the root's data holds
    std::vector<char> reached;          // directory entries the trees reach
};

CfbError TCfbFile::load()
{
    TLoadState st;
    using TStage = CfbError (TCfbFile::*)(TLoadState &);
    static const std::pair<const char *, TStage> kStages[] = {
        {"header", &TCfbFile::loadHeader},
        {"allocation tables", &TCfbFile::loadAllocation},
        {"directory", &TCfbFile::loadDirectory},
        {"mini stream", &TCfbFile::loadMiniStream},
        {"directory tree", &TCfbFile::loadTree}};
    for (const auto &[name, stage] : kStages)
        if (const CfbError e = (this->*stage)(st); e != CfbError::None) {
            qCDebug(lcCfb) << "compound file refused at its" << name << "- error" << int(e);
            return e;
        }
    settleAfterLoad(st);
    return CfbError::None;
}

// The header: signature, byte order, version with its sector size, and counts that fit the file.
CfbError TCfbFile::loadHeader(TLoadState &st)
{
    const qint64 length = file.size();
    if (length < kHeaderSize)
        return CfbError::Corrupt;
    char *h = st.h;
    if (!readAt(0, h, kHeaderSize))
        return CfbError::Io;
    if (std::memcmp(h + hSignature, kSignature, sizeof kSignature) != 0)
        return CfbError::Corrupt;
    majorVersion = get16(h + hMajorVersion);
    if (get16(h + hByteOrder) != kByteOrderMark)
        return CfbError::Corrupt;
    shift = get16(h + hSectorShift);
    if (!((majorVersion == 3 && shift == 9) || (majorVersion == 4 && shift == 12)))
        return CfbError::Corrupt;
    if (get16(h + hMiniSectorShift) != kMiniSectorShift || get32(h + hMiniCutoff) != kMiniCutoff)
        return CfbError::Corrupt;
    ss = 1u << shift;
    if (quint64(length) < ss)
        return CfbError::Corrupt;
    fileSectors = (quint64(length) - ss + ss - 1) / ss;

    st.numFat = get32(h + hNumFatSectors);
    st.numMiniFat = get32(h + hNumMiniFat);
    st.numDifat = get32(h + hNumDifat);
    if (st.numFat == 0 || st.numFat > fileSectors || st.numMiniFat > fileSectors || st.numDifat > fileSectors)
        return CfbError::Corrupt;
    return CfbError::None;
}

// The allocation tables: the DIFAT (109 entries in the header, then a chain of DIFAT
// sectors) and the FAT sectors it names.
CfbError TCfbFile::loadAllocation(TLoadState &st)
{
    // DIFAT: 109 entries in the header, then a chain of DIFAT sectors.
    const quint32 n = perSector();
    fatSectors.clear();
    fatSectors.reserve(st.numFat);
    for (int i = 0; i < kHeaderDifatCount && fatSectors.size() < st.numFat; ++i)
        fatSectors.push_back(get32(st.h + hDifat + 4 * i));
    std::vector<char> owned(fileSectors, 0);
    std::vector<char> &buf = st.buf;
    buf.assign(ss, 0);
    quint32 d = get32(st.h + hFirstDifat);
    difatSectors.clear();
    while (fatSectors.size() < st.numFat) {
        if (d >= fileSectors || owned[d] || difatSectors.size() >= st.numDifat)
            return CfbError::Corrupt;
        owned[d] = 1;
        difatSectors.push_back(d);
        if (!readAt(sectorPos(d), buf.data(), ss))
            return CfbError::Corrupt;
        for (quint32 i = 0; i + 1 < n && fatSectors.size() < st.numFat; ++i)
            fatSectors.push_back(get32(buf.data() + 4 * i));
        d = get32(buf.data() + 4 * (n - 1));
    }

    // FAT.
    fat.assign(quint64(st.numFat) * n, kFreeSect);
    for (quint32 k = 0; k < st.numFat; ++k) {
        const quint32 s = fatSectors[k];
        if (s >= fileSectors || owned[s])
            return CfbError::Corrupt;
        owned[s] = 1;
        if (!readAt(sectorPos(s), buf.data(), ss))
            return CfbError::Corrupt;
        for (quint32 i = 0; i < n; ++i)
            fat[quint64(k) * n + i] = get32(buf.data() + 4 * i);
    }
    st.taken.assign(fat.size(), 0);
    for (quint64 s = 0; s < fileSectors && s < fat.size(); ++s)
        st.taken[s] = owned[s];
    return CfbError::None;
}

// The directory's chain and every entry in it.
CfbError TCfbFile::loadDirectory(TLoadState &st)
{
    // Directory.
    if (!walkChain(get32(st.h + hFirstDirSector), fat, fileSectors, st.taken, dirChain) || dirChain.empty())
        return CfbError::Corrupt;
    const quint32 epc = entriesPerSector();
    entries.assign(dirChain.size() * epc, TCfbEntry());
    for (size_t k = 0; k < dirChain.size(); ++k) {
        if (!readAt(sectorPos(dirChain[k]), st.buf.data(), ss))
            return CfbError::Corrupt;
        for (quint32 i = 0; i < epc; ++i) {
            const char *p = st.buf.data() + i * kDirEntrySize;
            TCfbEntry &e = entries[k * epc + i];
            e.type = quint8(p[dType]);
            if (e.type == etUnused)
                continue;
            if (e.type != etStorage && e.type != etStream && e.type != etRoot)
                return CfbError::Corrupt;
            const quint16 nameBytes = get16(p + dNameLength);
            if (nameBytes == 0 || nameBytes % 2 != 0 || nameBytes > 64)
                return CfbError::Corrupt;
            const int chars = nameBytes / 2 - 1;
            if (get16(p + dName + 2 * chars) != 0)
                return CfbError::Corrupt;
            e.name.resize(chars);
            for (int c = 0; c < chars; ++c)
                e.name[c] = QChar(get16(p + dName + 2 * c));
            e.color = quint8(p[dColor]);
            e.left = get32(p + dLeft);
            e.right = get32(p + dRight);
            e.child = get32(p + dChild);
            std::memcpy(e.clsid, p + dClsid, 16);
            e.state = get32(p + dState);
            e.created = get64(p + dCreated);
            e.modified = get64(p + dModified);
            e.start = get32(p + dStart);
            e.size = get64(p + dSize);
            if (majorVersion == 3)
                e.size &= 0xFFFFFFFFu; // the high half is undefined in version 3
            if (e.type == etStorage) {
                e.start = kEndOfChain; // storages hold no data; some writers leave a size
                e.size = 0;
            }
        }
    }
    if (entries[0].type != etRoot)
        return CfbError::Corrupt;
    return CfbError::None;
}

CfbError TCfbFile::loadMiniStream(TLoadState &st)
{
    // Mini stream (the root's data) and mini-FAT.
    TCfbEntry &root = entries[0];
    if (root.size > 0) {
        if (!walkChain(root.start, fat, fileSectors, st.taken, root.chain) ||
            quint64(root.chain.size()) * ss < root.size)
            return CfbError::Corrupt;
    } else {
        root.start = kEndOfChain;
    }
    if (st.numMiniFat > 0) {
        if (!walkChain(get32(st.h + hFirstMiniFat), fat, fileSectors, st.taken, miniFatChain) ||
            miniFatChain.size() < st.numMiniFat)
            return CfbError::Corrupt;
        miniFatChain.resize(st.numMiniFat);
    } else {
        miniFatChain.clear();
    }
    const quint32 n = perSector();
    miniFat.assign(miniFatChain.size() * n, kFreeSect);
    for (size_t k = 0; k < miniFatChain.size(); ++k) {
        if (!readAt(sectorPos(miniFatChain[k]), st.buf.data(), ss))
            return CfbError::Corrupt;
        for (quint32 i = 0; i < n; ++i)
            miniFat[k * n + i] = get32(st.buf.data() + 4 * i);
    }
    st.miniUnits = root.size / kMiniSectorSize;
    st.miniTaken.assign(miniFat.size(), 0);
    return CfbError::None;
}

CfbError TCfbFile::loadTree(TLoadState &st)
{
    // Directory tree: each storage's elements, without recursion; every entry is reached
    // at most once, so cycles, shared nodes and a second root are errors.
    std::vector<char> &reached = st.reached;
    reached.assign(entries.size(), 0);
    reached[0] = 1;
    std::vector<quint32> storages{0};
    std::vector<quint32> stack;
    while (!storages.empty()) {
        const quint32 s = storages.back();
        storages.pop_back();
        std::vector<quint32> inorder;
        stack.clear();
        quint32 cur = entries[s].child;
        auto enter = [&](quint32 id, quint32 parent) {
            if (id >= entries.size() || reached[id] || entries[id].type == etUnused ||
                entries[id].type == etRoot)
                return false;
            reached[id] = 1;
            entries[id].parent = parent;
            entries[id].owner = s;
            return true;
        };
        if (cur != kNoStream && !enter(cur, kNoStream))
            return CfbError::Corrupt;
        while (cur != kNoStream || !stack.empty()) {
            while (cur != kNoStream) {
                stack.push_back(cur);
                const quint32 l = entries[cur].left;
                if (l != kNoStream && !enter(l, cur))
                    return CfbError::Corrupt;
                cur = l;
            }
            cur = stack.back();
            stack.pop_back();
            inorder.push_back(cur);
            const quint32 r = entries[cur].right;
            if (r != kNoStream && !enter(r, cur))
                return CfbError::Corrupt;
            cur = r;
        }
        for (size_t i = 1; i < inorder.size(); ++i) {
            if (compareNames(entries[inorder[i - 1]].name, entries[inorder[i]].name) == 0)
                return CfbError::Corrupt; // two elements of one name
        }
        if (!treeValid(s, inorder)) {
            std::sort(inorder.begin(), inorder.end(), [this](quint32 a, quint32 b) {
                return compareNames(entries[a].name, entries[b].name) < 0;
            });
            for (size_t i = 1; i < inorder.size(); ++i)
                if (compareNames(entries[inorder[i - 1]].name, entries[inorder[i]].name) == 0)
                    return CfbError::Corrupt;
            rebuild(s, inorder); // kept in memory; written only when the file changes
            treeRebuilt = true;
        }
        for (quint32 id : inorder) {
            TCfbEntry &e = entries[id];
            if (e.type == etStorage) {
                storages.push_back(id);
                continue;
            }
            if (e.size == 0) {
                e.start = kEndOfChain;
                continue;
            }
            bool ok;
            if (isMini(e.size))
                ok = walkChain(e.start, miniFat, st.miniUnits, st.miniTaken, e.chain) &&
                     quint64(e.chain.size()) * kMiniSectorSize >= e.size;
            else
                ok = walkChain(e.start, fat, fileSectors, st.taken, e.chain) &&
                     quint64(e.chain.size()) * ss >= e.size;
            if (!ok)
                return CfbError::Corrupt;
        }
    }
    return CfbError::None;
}

// After a successful load: entries no tree reaches are hidden, the tables' own sectors
// marked, and the allocation hints reset.
void TCfbFile::settleAfterLoad(const TLoadState &st)
{
    // Unreached entries are left as they are (their space is not reused).
    for (size_t i = 1; i < entries.size(); ++i)
        if (!st.reached[i] && entries[i].type != etUnused)
            entries[i].type = quint8(0x80 | entries[i].type); // hidden from lookups and reuse

    // The FAT's own sectors are never handed out for data, whatever their entries say.
    for (quint32 s : fatSectors)
        if (s < fat.size() && fat[s] != kFatSect)
            setFat(s, kFatSect);
    for (quint32 s : difatSectors)
        if (s < fat.size() && fat[s] != kDifSect)
            setFat(s, kDifSect);
    // Entries beyond the end of the file (real files have them) do not make the file grow.
    highSector = 0;
    for (quint64 s = std::min<quint64>(fat.size(), fileSectors); s > 0; --s)
        if (fat[s - 1] != kFreeSect) {
            highSector = quint32(s);
            break;
        }
    freeHint = 0;
    miniFreeHint = 0;
    entryHint = 1;
}

CfbError TCfbFile::initNew()
{
    majorVersion = 3;
    shift = 9;
    ss = 512;
    fileSectors = 0;
    fat.assign(perSector(), kFreeSect);
    fat[0] = kFatSect;
    fatSectors = {0};
    difatSectors.clear();
    miniFat.clear();
    miniFatChain.clear();
    highSector = 1;
    freeHint = 1;
    miniFreeHint = 0;
    entryHint = 1;
    quint32 d = 0;
    if (CfbError e = allocSector(d); e != CfbError::None)
        return e;
    dirChain = {d};
    entries.assign(entriesPerSector(), TCfbEntry());
    TCfbEntry &root = entries[0];
    root.type = etRoot;
    root.name = QStringLiteral("Root Entry");
    root.color = cBlack;
    for (quint32 i = 0; i < entries.size(); ++i)
        markDir(i);
    dirtyFat.insert(0);
    dirtyHeader = true;
    return flush();
}

} // namespace exam
