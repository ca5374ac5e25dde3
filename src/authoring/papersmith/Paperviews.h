#pragma once
// The paper set's tree and list (Paperview.h) over the window's tree and list widgets.
#include "Paperview.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <vector>

namespace exam
{

class TTreeWidgetView : public TPaperTree
{
public:
    explicit TTreeWidgetView(QTreeWidget *tree) : w(tree) {}
    void Clear() override
    {
        w->clear();
        nodes.clear();
    }
    TNodeId AddNode(TNodeId parent, const QString &text, int image, int) override
    {
        auto *item = parent >= 0 && parent < TNodeId(nodes.size()) ? new QTreeWidgetItem(nodes[parent])
                                                                   : new QTreeWidgetItem(w);
        item->setText(0, text);
        item->setData(0, Qt::UserRole, image);
        item->setData(0, Qt::UserRole + 1, int(nodes.size()));
        nodes.push_back(item);
        return TNodeId(nodes.size() - 1);
    }
    void Expand(TNodeId node) override
    {
        if (valid(node))
            nodes[node]->setExpanded(true);
    }
    void Select(TNodeId node) override
    {
        if (valid(node))
            w->setCurrentItem(nodes[node]);
    }
    TNodeId Selected() const override { return IdOf(w->currentItem()); }
    TNodeId Parent(TNodeId node) const override
    {
        return valid(node) ? IdOf(nodes[node]->parent()) : kNoNode;
    }
    QString Text(TNodeId node) const override { return valid(node) ? nodes[node]->text(0) : QString(); }
    TNodeId IdOf(QTreeWidgetItem *item) const
    {
        return item ? TNodeId(item->data(0, Qt::UserRole + 1).toInt()) : kNoNode;
    }
    // The selected node is a grade (not the root).
    bool GradeSelected() const
    {
        const TNodeId n = Selected();
        return n != kNoNode && Parent(n) != kNoNode;
    }
    QString SelectedGrade() const { return GradeSelected() ? Text(Selected()) : QString(); }
    // The grade node of that name below the root.
    TNodeId FindGrade(const QString &name) const
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]->parent() && nodes[i]->text(0) == name)
                return TNodeId(i);
        return kNoNode;
    }

private:
    bool valid(TNodeId n) const { return n >= 0 && n < TNodeId(nodes.size()); }
    QTreeWidget *w;
    std::vector<QTreeWidgetItem *> nodes;
};

class TListWidgetView : public TPaperList
{
public:
    explicit TListWidgetView(QTreeWidget *list) : w(list) {}
    void Clear() override { w->clear(); }
    void AddItem(const QString &caption, const QString &sizeText, const QString &dateText, int image) override
    {
        // Filled before it joins the list, so no change is reported for it.
        auto *item = new QTreeWidgetItem(QStringList{caption, sizeText, dateText});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, Qt::UserRole, image);
        item->setData(0, Qt::UserRole + 2, caption); // the name before an edit in place
        w->addTopLevelItem(item);
    }
    static void Setup(QTreeWidget *w)
    {
        w->setColumnCount(3);
        w->setHeaderLabels({QStringLiteral("试卷名称"), QStringLiteral("大小"), QStringLiteral("修改日期")});
        w->setColumnWidth(0, 133);
        w->setColumnWidth(1, 86);
        w->setColumnWidth(2, 103);
        w->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        w->setRootIsDecorated(false);
        w->setSelectionBehavior(QAbstractItemView::SelectRows);
        w->setAllColumnsShowFocus(true);
    }

private:
    QTreeWidget *w;
};

} // namespace exam
