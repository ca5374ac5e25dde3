#pragma once
// What a paper set shows in its owner's window, without widgets: a tree (root node = the
// file, one node per grade) and a list (grades or papers with size and date texts). The
// authoring and console windows implement these over their tree and list views; the
// in-memory versions below serve tools and tests.
#include <QList>
#include <QString>

namespace exam {

using TNodeId = int;
constexpr TNodeId kNoNode = -1;

// Images of the views: 0 grade (storage), 1 paper-set root, 2 paper (stream).
enum PaperImage { piGrade = 0, piRoot = 1, piPaper = 2 };

class TPaperTree
{
public:
    virtual ~TPaperTree() = default;
    virtual void Clear() = 0;
    // parent kNoNode adds a top-level node.
    virtual TNodeId AddNode(TNodeId parent, const QString &text, int image, int selectedImage) = 0;
    virtual void Expand(TNodeId node) = 0;
    virtual void Select(TNodeId node) = 0;
    virtual TNodeId Selected() const = 0;
    virtual TNodeId Parent(TNodeId node) const = 0;
    virtual QString Text(TNodeId node) const = 0;
};

class TPaperList
{
public:
    virtual ~TPaperList() = default;
    virtual void Clear() = 0;
    virtual void AddItem(const QString &caption, const QString &sizeText, const QString &dateText, int image) = 0;
};

class TMemoryTree : public TPaperTree
{
public:
    struct Node {
        TNodeId parent;
        QString text;
        int image;
        int selectedImage;
        bool expanded = false;
    };
    void Clear() override
    {
        nodes.clear();
        selected = kNoNode;
    }
    TNodeId AddNode(TNodeId parent, const QString &text, int image, int selectedImage) override
    {
        nodes.append({parent, text, image, selectedImage});
        return TNodeId(nodes.size() - 1);
    }
    void Expand(TNodeId node) override
    {
        if (valid(node))
            nodes[node].expanded = true;
    }
    void Select(TNodeId node) override { selected = valid(node) ? node : kNoNode; }
    TNodeId Selected() const override { return selected; }
    TNodeId Parent(TNodeId node) const override { return valid(node) ? nodes[node].parent : kNoNode; }
    QString Text(TNodeId node) const override { return valid(node) ? nodes[node].text : QString(); }
    // The node with that text below parent, or kNoNode.
    TNodeId Find(TNodeId parent, const QString &text) const
    {
        for (qsizetype i = 0; i < nodes.size(); ++i)
            if (nodes[i].parent == parent && nodes[i].text == text)
                return TNodeId(i);
        return kNoNode;
    }
    QList<Node> nodes;
    TNodeId selected = kNoNode;

private:
    bool valid(TNodeId node) const { return node >= 0 && node < nodes.size(); }
};

class TMemoryList : public TPaperList
{
public:
    struct Item {
        QString caption;
        QString sizeText;
        QString dateText;
        int image;
    };
    void Clear() override { items.clear(); }
    void AddItem(const QString &caption, const QString &sizeText, const QString &dateText, int image) override
    {
        items.append({caption, sizeText, dateText, image});
    }
    QList<Item> items;
};

} // namespace exam
