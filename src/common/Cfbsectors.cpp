// Sectors of a compound file: allocation from the FAT and the mini-FAT (freed sectors are
// taken again first), chains, stream data, and writing back the sectors a call changed.
#include "Cfbfile_p.h"

#include "Durable.h"

#include <algorithm>
#include <cstring>

namespace exam
{

using namespace cfb;

bool TCfbFile::readAt(quint64 pos, char *data, qint64 len)
{
    if (!file.seek(qint64(pos)))
        return false;
    qint64 got = file.read(data, len);
    if (got < 0)
        return false;
    if (got < len) {
        // Only the last, partly written sector of a file may end early: it reads as zeros.
        if (pos + len > ((fileSectors + 1) << shift))
            return false;
        std::memset(data + got, 0, size_t(len - got));
    }
    return true;
}

namespace
{
qint64 gFailFrom = 0; // test hook: writes from this one on fail (0: never)
qint64 gWrites = 0;
} // namespace

void SetCfbWriteFailure(qint64 n)
{
    gFailFrom = n;
    gWrites = 0;
}

bool TCfbFile::writeAt(quint64 pos, const char *data, qint64 len)
{
    if (gFailFrom > 0 && ++gWrites >= gFailFrom) {
        broken = true;
        return false;
    }
    if (!WriteAllAt(file, qint64(pos), data, len)) {
        broken = true;
        return false;
    }
    return true;
}

CfbError TCfbFile::chainIo(const std::vector<quint32> &chain, bool mini, quint64 offset, char *data,
                           qint64 len, bool write)
{
    const int unitShift = mini ? kMiniSectorShift : shift;
    const quint64 unit = quint64(1) << unitShift;
    while (len > 0) {
        const quint64 idx = offset >> unitShift;
        const quint64 within = offset & (unit - 1);
        if (idx >= chain.size())
            return CfbError::Corrupt;
        // Take a run of consecutive units in one go.
        quint64 run = 1;
        while (idx + run < chain.size() && chain[idx + run] == chain[idx] + run &&
               run * unit - within < quint64(len))
            ++run;
        const qint64 n = qint64(std::min<quint64>(quint64(len), run * unit - within));
        if (mini) {
            const quint64 pos = (quint64(chain[idx]) << kMiniSectorShift) + within;
            if (CfbError e = chainIo(entries[0].chain, false, pos, data, n, write); e != CfbError::None)
                return e;
        } else {
            const quint64 pos = sectorPos(chain[idx]) + within;
            if (!(write ? writeAt(pos, data, n) : readAt(pos, data, n)))
                return write ? CfbError::Io : CfbError::Corrupt;
        }
        data += n;
        offset += quint64(n);
        len -= n;
    }
    return CfbError::None;
}

namespace
{
// Marks a table or directory sector as changed. Sectors are mostly taken in ascending
// order, 128 entries to a sector: the common case (the same or the next sector) is
// settled at the set's end without a search.
void markDirty(std::set<quint32> &dirty, quint32 k)
{
    if (!dirty.empty()) {
        const quint32 last = *dirty.rbegin();
        if (last == k)
            return;
        if (last < k) {
            dirty.emplace_hint(dirty.end(), k);
            return;
        }
    }
    dirty.insert(k);
}
} // namespace

void TCfbFile::setFat(quint32 s, quint32 next)
{
    fat[s] = next;
    markDirty(dirtyFat, s / perSector());
    if (next == kFreeSect)
        freeHint = std::min(freeHint, s);
    else if (s >= highSector)
        highSector = s + 1;
}

void TCfbFile::setMiniFat(quint32 m, quint32 next)
{
    miniFat[m] = next;
    markDirty(dirtyMiniFat, m / perSector());
    if (next == kFreeSect)
        miniFreeHint = std::min(miniFreeHint, m);
}

CfbError TCfbFile::allocSector(quint32 &out)
{
    for (;;) {
        while (freeHint < fat.size() && fat[freeHint] != kFreeSect)
            ++freeHint;
        if (freeHint < fat.size())
            break;
        // The FAT is full: a new FAT sector takes the first sector it describes.
        const quint64 first = fat.size();
        if (first + perSector() >= kMaxRegSect)
            return CfbError::TooLarge;
        fat.resize(first + perSector(), kFreeSect);
        setFat(quint32(first), kFatSect);
        fatSectors.push_back(quint32(first));
        dirtyHeader = true;
        dirtyDifat = true;
        const quint64 capacity = kHeaderDifatCount + quint64(difatSectors.size()) * (perSector() - 1);
        if (fatSectors.size() > capacity) {
            quint32 d = 0;
            if (CfbError e = allocSector(d); e != CfbError::None)
                return e;
            setFat(d, kDifSect);
            difatSectors.push_back(d);
        }
    }
    out = freeHint++;
    setFat(out, kEndOfChain);
    return CfbError::None;
}

CfbError TCfbFile::allocMini(quint32 &out)
{
    while (miniFreeHint < miniFat.size() && miniFat[miniFreeHint] != kFreeSect)
        ++miniFreeHint;
    if (miniFreeHint >= miniFat.size()) {
        // One more mini-FAT sector.
        quint32 s = 0;
        if (CfbError e = allocSector(s); e != CfbError::None)
            return e;
        if (!miniFatChain.empty())
            setFat(miniFatChain.back(), s);
        miniFatChain.push_back(s);
        miniFat.resize(miniFat.size() + perSector(), kFreeSect);
        dirtyMiniFat.insert(quint32(miniFatChain.size() - 1));
        dirtyHeader = true;
    }
    out = miniFreeHint++;
    setMiniFat(out, kEndOfChain);
    // Grow the mini stream (the root's data) to hold the new mini sector.
    TCfbEntry &root = entries[0];
    const quint64 need = (quint64(out) + 1) * kMiniSectorSize;
    if (root.size < need) {
        root.size = need;
        const quint64 sectors = (need + ss - 1) / ss;
        if (root.chain.size() < sectors) {
            if (CfbError e = resizeChain(root.chain, false, sectors); e != CfbError::None)
                return e;
            root.start = root.chain.front();
        }
        markDir(0);
    }
    return CfbError::None;
}

CfbError TCfbFile::resizeChain(std::vector<quint32> &chain, bool mini, quint64 units)
{
    if (units < chain.size()) {
        for (size_t i = units; i < chain.size(); ++i)
            mini ? setMiniFat(chain[i], kFreeSect) : setFat(chain[i], kFreeSect);
        chain.resize(units);
        if (!chain.empty())
            mini ? setMiniFat(chain.back(), kEndOfChain) : setFat(chain.back(), kEndOfChain);
        return CfbError::None;
    }
    chain.reserve(units);
    while (chain.size() < units) {
        quint32 u = 0;
        if (CfbError e = mini ? allocMini(u) : allocSector(u); e != CfbError::None)
            return e;
        if (!chain.empty())
            mini ? setMiniFat(chain.back(), u) : setFat(chain.back(), u);
        chain.push_back(u);
    }
    return CfbError::None;
}

void TCfbFile::freeChain(std::vector<quint32> &chain, bool mini)
{
    resizeChain(chain, mini, 0);
}

CfbError TCfbFile::streamRead(quint32 id, quint64 offset, char *data, qint64 len, qint64 &done)
{
    done = 0;
    const TCfbEntry &e = entries[id];
    if (len <= 0 || offset >= e.size)
        return CfbError::None;
    const qint64 n = qint64(std::min<quint64>(quint64(len), e.size - offset));
    if (CfbError err = chainIo(e.chain, isMini(e.size), offset, data, n, false); err != CfbError::None)
        return err;
    done = n;
    return CfbError::None;
}

namespace
{
constexpr qint64 kZeroChunk = 64 * 1024;
}

CfbError TCfbFile::streamSetSize(quint32 id, quint64 size, quint64 zeroFrom, quint64 zeroTo)
{
    if (majorVersion == 3 && size > 0xFFFFFFFFull)
        return CfbError::TooLarge;
    TCfbEntry &e = entries[id];
    const quint64 old = e.size;
    const bool oldMini = isMini(old);
    const bool newMini = isMini(size);
    const auto units = [&](bool mini) {
        const quint64 unit = mini ? kMiniSectorSize : ss;
        return (size + unit - 1) / unit;
    };
    if (oldMini == newMini) {
        if (CfbError err = resizeChain(e.chain, newMini, units(newMini)); err != CfbError::None)
            return err;
    } else {
        // The stream moves between the mini stream and regular sectors: carry its content.
        const quint64 keep = std::min(old, size);
        QByteArray content(qsizetype(keep), Qt::Uninitialized);
        if (CfbError err = chainIo(e.chain, oldMini, 0, content.data(), qint64(keep), false);
            err != CfbError::None)
            return err;
        freeChain(e.chain, oldMini);
        if (CfbError err = resizeChain(e.chain, newMini, units(newMini)); err != CfbError::None)
            return err;
        if (CfbError err = chainIo(e.chain, newMini, 0, content.data(), qint64(keep), true);
            err != CfbError::None)
            return err;
    }
    TCfbEntry &f = entries[id]; // allocating may have grown the directory
    f.size = size;
    f.start = f.chain.empty() ? kEndOfChain : f.chain.front();
    markDir(id);
    if (zeroTo > zeroFrom) {
        const QByteArray zeros(qsizetype(std::min<quint64>(zeroTo - zeroFrom, kZeroChunk)), '\0');
        for (quint64 pos = zeroFrom; pos < zeroTo;) {
            const qint64 n = qint64(std::min<quint64>(zeroTo - pos, quint64(zeros.size())));
            if (CfbError err = chainIo(f.chain, newMini, pos, const_cast<char *>(zeros.constData()), n, true);
                err != CfbError::None)
                return err;
            pos += quint64(n);
        }
    }
    return CfbError::None;
}

CfbError TCfbFile::streamWrite(quint32 id, quint64 offset, const char *data, qint64 len)
{
    if (len <= 0)
        return CfbError::None;
    const quint64 end = offset + quint64(len);
    const quint64 old = entries[id].size;
    if (end > old) {
        if (CfbError err = streamSetSize(id, end, old, std::min(offset, end)); err != CfbError::None)
            return err;
    }
    const TCfbEntry &e = entries[id];
    return chainIo(e.chain, isMini(e.size), offset, const_cast<char *>(data), len, true);
}

CfbError TCfbFile::streamReplace(quint32 id, const char *data, qint64 len)
{
    if (len < 0 || (majorVersion == 3 && quint64(len) > 0xFFFFFFFFull))
        return CfbError::TooLarge;
    const bool newMini = isMini(quint64(len));
    const quint64 unit = newMini ? kMiniSectorSize : ss;
    // 1. The new bytes go into sectors that are free on disk; the entry keeps its old chain.
    std::vector<quint32> fresh;
    if (CfbError e = resizeChain(fresh, newMini, (quint64(len) + unit - 1) / unit); e != CfbError::None) {
        freeChain(fresh, newMini);
        return e;
    }
    if (CfbError e = chainIo(fresh, newMini, 0, const_cast<char *>(data), len, true); e != CfbError::None)
        return e;
    // 2. Their FAT entries (and a grown FAT, mini FAT or mini stream) are written and synced:
    //    a kill from here on leaves unused sectors at worst, never mixed content.
    if (CfbError e = flush(); e != CfbError::None)
        return e;
    if (!SyncFile(file)) {
        broken = true;
        return CfbError::Io;
    }
    // 3. The switch: start and size of the entry in one directory-sector write, synced.
    TCfbEntry &en = entries[id];
    std::vector<quint32> old = std::move(en.chain);
    const bool oldMini = isMini(en.size);
    en.chain = std::move(fresh);
    en.size = quint64(len);
    en.start = en.chain.empty() ? kEndOfChain : en.chain.front();
    markDir(id);
    if (CfbError e = flush(); e != CfbError::None)
        return e;
    if (!SyncFile(file)) {
        broken = true;
        return CfbError::Io;
    }
    // 4. The old chain is free again (written by the caller's flush).
    freeChain(old, oldMini);
    return CfbError::None;
}

namespace
{

// One directory entry in its on-disk form; an unused entry has only the empty links.
void putEntry(char *p, const TCfbEntry &e)
{
    put32(p + dLeft, kNoStream);
    put32(p + dRight, kNoStream);
    put32(p + dChild, kNoStream);
    if (e.type == etUnused)
        return;
    for (int c = 0; c < e.name.size(); ++c)
        put16(p + dName + 2 * c, e.name[c].unicode());
    put16(p + dNameLength, quint16((e.name.size() + 1) * 2));
    p[dType] = char(e.type & 0x7F);
    p[dColor] = char(e.color);
    put32(p + dLeft, e.left);
    put32(p + dRight, e.right);
    put32(p + dChild, e.child);
    std::memcpy(p + dClsid, e.clsid, 16);
    put32(p + dState, e.state);
    put64(p + dCreated, e.created);
    put64(p + dModified, e.modified);
    put32(p + dStart, (e.type & 0x7F) == etStorage ? 0 : e.start);
    put64(p + dSize, e.size);
}

} // namespace

void TCfbFile::putHeader(char *h) const
{
    std::memcpy(h + hSignature, kSignature, sizeof kSignature);
    put16(h + hMinorVersion, kMinorVersion);
    put16(h + hMajorVersion, quint16(majorVersion));
    put16(h + hByteOrder, kByteOrderMark);
    put16(h + hSectorShift, quint16(shift));
    put16(h + hMiniSectorShift, kMiniSectorShift);
    put32(h + hNumDirSectors, majorVersion == 3 ? 0 : quint32(dirChain.size()));
    put32(h + hNumFatSectors, quint32(fatSectors.size()));
    put32(h + hFirstDirSector, dirChain.front());
    put32(h + hMiniCutoff, kMiniCutoff);
    put32(h + hFirstMiniFat, miniFatChain.empty() ? kEndOfChain : miniFatChain.front());
    put32(h + hNumMiniFat, quint32(miniFatChain.size()));
    put32(h + hFirstDifat, difatSectors.empty() ? kEndOfChain : difatSectors.front());
    put32(h + hNumDifat, quint32(difatSectors.size()));
    for (int i = 0; i < kHeaderDifatCount; ++i)
        put32(h + hDifat + 4 * i, size_t(i) < fatSectors.size() ? fatSectors[i] : kFreeSect);
}

void TCfbFile::noteSectors()
{
    const quint64 need = sectorPos(highSector);
    if (need > ((fileSectors + 1) << shift))
        fileSectors = (need >> shift) - 1;
}

namespace
{
// Gathers sectors bound for the file and writes each run of consecutive sectors with one
// write (at most kMaxRun bytes at a time).
class TSectorRuns
{
public:
    explicit TSectorRuns(TCfbFile &file) : f(file) {}
    // A zeroed sector-sized buffer for the sector at file position pos; false when an
    // earlier run could not be written.
    char *at(quint64 pos)
    {
        if (!buf.empty() && (pos != start + buf.size() || buf.size() >= kMaxRun) && !write())
            return nullptr;
        if (buf.empty())
            start = pos;
        buf.resize(buf.size() + f.ss);
        return buf.data() + buf.size() - f.ss;
    }
    bool write()
    {
        const bool ok = buf.empty() || f.writeAt(start, buf.data(), qint64(buf.size()));
        buf.clear();
        return ok;
    }

private:
    static constexpr size_t kMaxRun = 4 << 20;
    TCfbFile &f;
    std::vector<char> buf;
    quint64 start = 0;
};
} // namespace

CfbError TCfbFile::flush()
{
    const quint32 n = perSector();
    TSectorRuns runs(*this);
    // The changed sectors of an allocation table: its sector k lives at sector where[k].
    auto writeTable = [&](std::set<quint32> &dirty, const std::vector<quint32> &table,
                          const std::vector<quint32> &where) {
        for (quint32 k : dirty) {
            char *buf = runs.at(sectorPos(where[k]));
            if (!buf)
                return false;
            for (quint32 i = 0; i < n; ++i)
                put32(buf + 4 * i, table[quint64(k) * n + i]);
        }
        dirty.clear();
        return true;
    };
    if (!writeTable(dirtyFat, fat, fatSectors) || !writeTable(dirtyMiniFat, miniFat, miniFatChain))
        return CfbError::Io;
    const quint32 epc = entriesPerSector();
    for (quint32 k : dirtyDir) {
        char *buf = runs.at(sectorPos(dirChain[k]));
        if (!buf)
            return CfbError::Io;
        for (quint32 i = 0; i < epc; ++i)
            putEntry(buf + i * kDirEntrySize, entries[quint64(k) * epc + i]);
    }
    dirtyDir.clear();
    if (dirtyDifat) {
        for (size_t k = 0; k < difatSectors.size(); ++k) {
            char *buf = runs.at(sectorPos(difatSectors[k]));
            if (!buf)
                return CfbError::Io;
            for (quint32 i = 0; i + 1 < n; ++i) {
                const quint64 f = kHeaderDifatCount + k * (n - 1) + i;
                put32(buf + 4 * i, f < fatSectors.size() ? fatSectors[f] : kFreeSect);
            }
            put32(buf + 4 * (n - 1), k + 1 < difatSectors.size() ? difatSectors[k + 1] : kEndOfChain);
        }
        dirtyDifat = false;
    }
    if (!runs.write())
        return CfbError::Io;
    if (dirtyHeader) {
        std::vector<char> h(ss, 0);
        putHeader(h.data());
        if (!writeAt(0, h.data(), majorVersion == 3 ? kHeaderSize : qint64(ss)))
            return CfbError::Io;
        dirtyHeader = false;
    }
    // Every sector in use lies inside the file, written or not.
    const qint64 need = qint64(sectorPos(highSector));
    if (file.size() < need && !file.resize(need)) {
        broken = true;
        return CfbError::Io;
    }
    if (quint64(need) > ((fileSectors + 1) << shift))
        fileSectors = (quint64(need) >> shift) - 1;
    if (!file.flush()) {
        broken = true;
        return CfbError::Io;
    }
    return CfbError::None;
}

} // namespace exam
