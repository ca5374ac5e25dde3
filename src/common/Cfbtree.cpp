// The directory: each storage's elements form a red-black tree ordered as the format
// orders names (shorter names first, then by upper-cased UTF-16 code units). Insertion and
// removal touch O(log n) entries, so only those directory sectors are written back.
#include "Cfbfile_p.h"

namespace exam
{

using namespace cfb;

// Names are ordered by length first, so "ZZ" sorts before "AAA". Names of equal length are
// compared one UTF-16 unit at a time after QChar::toUpper, so "abc" and "ABC" compare as equal and
// find returns either for the other.
int TCfbFile::compareNames(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].toUpper().unicode();
        const char16_t y = b[i].toUpper().unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// With epc entries to a directory sector, entry id lives in sector id / epc. At 4 entries a
// sector, entry 9 marks sector 2, and flush later rewrites that sector whole.
void TCfbFile::markDir(quint32 id)
{
    dirtyDir.insert(id / entriesPerSector());
}

// Walks down the storage's tree, going left or right by compareNames. Returns kNoStream for an
// empty storage or a name that is absent. The search is only as good as the tree's ordering.
quint32 TCfbFile::find(quint32 storage, const QString &name) const
{
    quint32 cur = entries[storage].child;
    while (cur != kNoStream) {
        const int c = compareNames(name, entries[cur].name);
        if (c == 0)
            return cur;
        cur = c < 0 ? entries[cur].left : entries[cur].right;
    }
    return kNoStream;
}

// In-order walk with an explicit stack, so ids come out in compareNames order. Depth does not grow
// the call stack, even for a tree that has degenerated into a list.
std::vector<quint32> TCfbFile::children(quint32 storage) const
{
    std::vector<quint32> out;
    std::vector<quint32> stack;
    quint32 cur = entries[storage].child;
    while (cur != kNoStream || !stack.empty()) {
        while (cur != kNoStream) {
            stack.push_back(cur);
            cur = entries[cur].left;
        }
        cur = stack.back();
        stack.pop_back();
        out.push_back(cur);
        cur = entries[cur].right;
    }
    return out;
}

// inorder is expected to be children(storage). Strictly ascending names also rule out two names
// that differ only in case.
bool TCfbFile::treeValid(quint32 storage, const std::vector<quint32> &inorder) const
{
    for (size_t i = 1; i < inorder.size(); ++i)
        if (compareNames(entries[inorder[i - 1]].name, entries[inorder[i]].name) >= 0)
            return false;
    const quint32 root = entries[storage].child;
    if (root == kNoStream)
        return true;
    if (entries[root].color != cBlack)
        return false;
    // Black count from the root to every missing child must be equal; no red node has a red parent.
    std::vector<std::pair<quint32, int>> stack{{root, 1}};
    int height = -1;
    while (!stack.empty()) {
        const auto [id, blacks] = stack.back();
        stack.pop_back();
        const TCfbEntry &e = entries[id];
        if (e.color != cRed && e.color != cBlack)
            return false;
        for (quint32 c : {e.left, e.right}) {
            if (c == kNoStream) {
                if (height < 0)
                    height = blacks;
                else if (height != blacks)
                    return false;
                continue;
            }
            const TCfbEntry &ce = entries[c];
            if (e.color == cRed && ce.color == cRed)
                return false;
            stack.push_back({c, blacks + (ce.color == cBlack ? 1 : 0)});
        }
    }
    return true;
}

// Each range takes its midpoint as the subtree root, and depthMax is the depth of the deepest
// level. For n=5, 2<=5 and 4<=5 give depthMax 2, and 8>5 stops; 7!=5 so the tree is not full.
// Ranges [0,5) then [3,5), [3,4), [0,2), [0,1) place ids 2, 4, 3, 1, 0, and ids 3 and 0 at depth 2
// turn red. For n=3 the tree is full and every node is black.
void TCfbFile::rebuild(quint32 storage, const std::vector<quint32> &sorted)
{
    // A tree with every level full but the last; the last level red when it is not full.
    const size_t n = sorted.size();
    int depthMax = 0;
    while ((size_t(2) << depthMax) <= n)
        ++depthMax;
    const bool full = (size_t(2) << depthMax) - 1 == n;
    struct Range {
        size_t lo, hi; // [lo, hi)
        quint32 parent;
        bool isLeft;
        int depth;
    };
    // The child link is cleared first so that the range with no parent, popped first, sets the new
    // root.
    entries[storage].child = kNoStream;
    markDir(storage);
    std::vector<Range> stack;
    if (n > 0)
        stack.push_back({0, n, kNoStream, false, 0});
    while (!stack.empty()) {
        const Range r = stack.back();
        stack.pop_back();
        const size_t mid = (r.lo + r.hi) / 2;
        const quint32 id = sorted[mid];
        TCfbEntry &e = entries[id];
        // Old links are stale: a node that gets no child here must read kNoStream.
        e.left = e.right = kNoStream;
        e.parent = r.parent;
        e.color = (r.depth == depthMax && !full) ? cRed : cBlack;
        markDir(id);
        if (r.parent == kNoStream)
            entries[storage].child = id;
        else if (r.isLeft)
            entries[r.parent].left = id;
        else
            entries[r.parent].right = id;
        if (mid > r.lo)
            stack.push_back({r.lo, mid, id, true, r.depth + 1});
        if (mid + 1 < r.hi)
            stack.push_back({mid + 1, r.hi, id, false, r.depth + 1});
    }
}

namespace
{

// Red-black operations over the entries of one storage (nil = kNoStream, which is black).
struct Tree {
    // Every change to a link or a color goes through f.markDir, so only the touched directory
    // sectors are written. Parent links are not part of putEntry's on-disk form, so changing them
    // marks nothing.
    TCfbFile &f;
    quint32 storage;

    TCfbEntry &E(quint32 id) { return f.entries[id]; }
    quint32 root() { return f.entries[storage].child; }
    quint32 L(quint32 id) { return E(id).left; }
    quint32 R(quint32 id) { return E(id).right; }
    quint32 P(quint32 id) { return E(id).parent; }
    // nil counts as black, so the balancing loops below can test colors without checking for nil.
    bool red(quint32 id) { return id != kNoStream && E(id).color == cRed; }
    void setRoot(quint32 id)
    {
        f.entries[storage].child = id;
        f.markDir(storage);
        if (id != kNoStream)
            E(id).parent = kNoStream;
    }
    void setL(quint32 id, quint32 v)
    {
        E(id).left = v;
        f.markDir(id);
        if (v != kNoStream)
            E(v).parent = id;
    }
    void setR(quint32 id, quint32 v)
    {
        E(id).right = v;
        f.markDir(id);
        if (v != kNoStream)
            E(v).parent = id;
    }
    // Nil is never recolored, and an unchanged color dirties no sector.
    void setColor(quint32 id, quint8 c)
    {
        if (id != kNoStream && E(id).color != c) {
            E(id).color = c;
            f.markDir(id);
        }
    }
    // Puts v where u is under u's parent.
    void replace(quint32 u, quint32 v)
    {
        const quint32 p = P(u);
        if (p == kNoStream)
            setRoot(v);
        else if (L(p) == u)
            setL(p, v);
        else
            setR(p, v);
        if (v != kNoStream)
            E(v).parent = p;
    }
    // The child on one side (`left`: the left one) and its setter: the balancing below is
    // written once for a side and its mirror.
    quint32 C(quint32 id, bool left) { return left ? L(id) : R(id); }
    void setC(quint32 id, bool left, quint32 v) { left ? setL(id, v) : setR(id, v); }
    // Rotates x down to the side `left` (true: a left rotation), its other child up.
    void rotate(quint32 x, bool left)
    {
        const quint32 y = C(x, !left);
        setC(x, !left, C(y, left));
        replace(x, y);
        setC(y, left, x);
    }

    // Equal names would descend to the right. CreateChild and RenameElement look the name up
    // before inserting.
    void insert(quint32 z)
    {
        quint32 y = kNoStream;
        quint32 x = root();
        bool left = false;
        while (x != kNoStream) {
            y = x;
            left = TCfbFile::compareNames(E(z).name, E(x).name) < 0;
            x = left ? L(x) : R(x);
        }
        // The new node is red, so no path gains a black node; only a red parent can break the
        // rules, and the loop below repairs that.
        E(z).left = E(z).right = kNoStream;
        E(z).color = cRed;
        f.markDir(z);
        if (y == kNoStream)
            setRoot(z);
        else if (left)
            setL(y, z);
        else
            setR(y, z);
        // A red parent is never the root, because the root is black, so g exists. A red uncle
        // means recolor and move z up two levels. Otherwise, an inner z is first rotated to the
        // outer side, then a recolor and a rotation at g end the loop.
        while (red(P(z))) {
            quint32 p = P(z);
            const quint32 g = P(p);
            const bool left = p == L(g); // the parent's side under the grandparent
            const quint32 u = C(g, !left);
            if (red(u)) {
                setColor(p, cBlack);
                setColor(u, cBlack);
                setColor(g, cRed);
                z = g;
                continue;
            }
            if (z == C(p, !left)) {
                z = p;
                rotate(z, left);
                p = P(z);
            }
            setColor(p, cBlack);
            setColor(g, cRed);
            rotate(g, !left);
        }
        // Recoloring in the red-uncle case can leave the root red.
        setColor(root(), cBlack);
    }

    // y is the node that actually leaves its place: z itself, or z's in-order successor. x moves
    // into that place and may be nil. xp is tracked on its own because nil has no parent field.
    void remove(quint32 z)
    {
        quint32 y = z;
        quint8 yColor = E(y).color;
        quint32 x;
        quint32 xp;
        if (L(z) == kNoStream) {
            x = R(z);
            xp = P(z);
            replace(z, x);
        } else if (R(z) == kNoStream) {
            x = L(z);
            xp = P(z);
            replace(z, x);
        } else {
            // The successor is the leftmost node of the right subtree, so it has no left child.
            y = R(z);
            while (L(y) != kNoStream)
                y = L(y);
            yColor = E(y).color;
            x = R(y);
            // When the successor is z's right child, x stays below y.
            if (P(y) == z) {
                xp = y;
            } else {
                xp = P(y);
                replace(y, x);
                setR(y, R(z));
            }
            replace(z, y);
            setL(y, L(z));
            setColor(y, E(z).color);
        }
        // z leaves the tree with no links, so a later freeEntry or insert starts from nothing
        // stale.
        E(z).left = E(z).right = E(z).parent = kNoStream;
        // Taking out a red node leaves every black count as it was.
        if (yColor != cBlack)
            return;
        // x carries one extra black. A red sibling is rotated away first. A sibling with two black
        // children is made red and the problem moves up. Otherwise the sibling's far child is made
        // red if needed, and a final rotation absorbs the extra black and ends the loop.
        while (x != root() && !red(x)) {
            const bool left = x == L(xp); // x's side under its parent; w is its sibling
            quint32 w = C(xp, !left);
            if (red(w)) {
                setColor(w, cBlack);
                setColor(xp, cRed);
                rotate(xp, left);
                w = C(xp, !left);
            }
            if (!red(L(w)) && !red(R(w))) {
                setColor(w, cRed);
                x = xp;
                xp = P(x);
            } else {
                if (!red(C(w, !left))) {
                    setColor(C(w, left), cBlack);
                    setColor(w, cRed);
                    rotate(w, !left);
                    w = C(xp, !left);
                }
                setColor(w, E(xp).color);
                setColor(xp, cBlack);
                setColor(C(w, !left), cBlack);
                rotate(xp, left);
                x = root();
                xp = kNoStream;
            }
        }
        // A red x that stops the loop takes the missing black here.
        setColor(x, cBlack);
    }
};

} // namespace

// owner is set before linking; isOpenBelow and VerifyDirectory read it.
void TCfbFile::insert(quint32 storage, quint32 id)
{
    entries[id].owner = storage;
    Tree{*this, storage}.insert(id);
}

void TCfbFile::remove(quint32 storage, quint32 id)
{
    Tree{*this, storage}.remove(id);
}

// Reuses the first unused slot at or after entryHint. When there is none, one more directory
// sector is linked to the end of dirChain, and the entries grow by a sector's worth.
CfbError TCfbFile::allocEntry(quint32 &out)
{
    while (entryHint < entries.size() && entries[entryHint].type != etUnused)
        ++entryHint;
    if (entryHint >= entries.size()) {
        quint32 s = 0;
        if (CfbError e = allocSector(s); e != CfbError::None)
            return e;
        setFat(dirChain.back(), s);
        dirChain.push_back(s);
        const size_t first = entries.size();
        entries.resize(first + entriesPerSector());
        markDir(quint32(first));
        // Only version 4 headers store the directory sector count (putHeader writes 0 for version
        // 3).
        dirtyHeader = dirtyHeader || majorVersion == 4;
    }
    out = entryHint++;
    // Clears whatever fields the slot held before.
    entries[out] = TCfbEntry();
    markDir(out);
    return CfbError::None;
}

// Lowering the hint lets allocEntry reuse the lowest freed slot first.
void TCfbFile::freeEntry(quint32 id)
{
    entries[id] = TCfbEntry();
    markDir(id);
    entryHint = std::min(entryHint, id);
}

} // namespace exam
