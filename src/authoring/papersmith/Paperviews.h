/*
 * Adapts Qt tree widgets to the paper model's TPaperTree and TPaperList interfaces.
 * TTreeWidgetView hands out node ids that are indexes into FNodes, and also stores each id in the
 * item's UserRole+1 data so an item can be mapped back to its id. The root is the node without a
 * parent, and grades sit below it. TListWidgetView fills a three-column list and keeps each
 * caption under UserRole+2, so an in-place rename can be compared with the old name. Setup
 * prepares a list widget's columns and selection once, before any item is added.
 */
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
    explicit TTreeWidgetView(QTreeWidget *tree) : FWidget(tree) {}
    void Clear() override
    {
        FWidget->clear();
        // FNodes is emptied together with the widget, because clear deletes the items it points
        // to.
        FNodes.clear();
    }
    TNodeId AddNode(TNodeId parent, const QString &text, int image, int) override
    {
        // An unknown parent id, such as kNoNode, makes a top-level item.
        auto *item = parent >= 0 && parent < TNodeId(FNodes.size()) ? new QTreeWidgetItem(FNodes[parent])
                                                                    : new QTreeWidgetItem(FWidget);
        item->setText(0, text);
        item->setData(0, Qt::UserRole, image);
        // The stored id equals the index the item is pushed at, so IdOf and FNodes agree; for
        // example, the third node added gets id 2.
        item->setData(0, Qt::UserRole + 1, int(FNodes.size()));
        FNodes.push_back(item);
        return TNodeId(FNodes.size() - 1);
    }
    void Expand(TNodeId node) override
    {
        if (Valid(node))
            FNodes[node]->setExpanded(true);
    }
    void Select(TNodeId node) override
    {
        if (Valid(node))
            FWidget->setCurrentItem(FNodes[node]);
    }
    TNodeId Selected() const override { return IdOf(FWidget->currentItem()); }
    TNodeId Parent(TNodeId node) const override
    {
        // A top-level item's parent() is null, so the root's parent is kNoNode.
        return Valid(node) ? IdOf(FNodes[node]->parent()) : kNoNode;
    }
    QString Text(TNodeId node) const override { return Valid(node) ? FNodes[node]->text(0) : QString(); }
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
        // The search runs in creation order and skips top-level items. The first node with a
        // parent and matching text is returned.
        for (size_t i = 0; i < FNodes.size(); ++i)
            if (FNodes[i]->parent() && FNodes[i]->text(0) == name)
                return TNodeId(i);
        return kNoNode;
    }

private:
    bool Valid(TNodeId n) const { return n >= 0 && n < TNodeId(FNodes.size()); }
    QTreeWidget *FWidget;
    std::vector<QTreeWidgetItem *> FNodes;
};

class TListWidgetView : public TPaperList
{
public:
    explicit TListWidgetView(QTreeWidget *list) : FWidget(list) {}
    void Clear() override { FWidget->clear(); }
    void AddItem(const QString &caption, const QString &sizeText, const QString &dateText, int image) override
    {
        // Filled before it joins the list, so no change is reported for it.
        auto *item = new QTreeWidgetItem(QStringList{caption, sizeText, dateText});
        // The size column is right-aligned, matching the header alignment set in Setup.
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, Qt::UserRole, image);
        item->setData(0, Qt::UserRole + 2, caption); // the name before an edit in place
        FWidget->addTopLevelItem(item);
    }
    static void Setup(QTreeWidget *list)
    {
        list->setColumnCount(3);
        list->setHeaderLabels(
            {QStringLiteral("试卷名称"), QStringLiteral("大小"), QStringLiteral("修改日期")});
        list->setColumnWidth(0, 133);
        list->setColumnWidth(1, 86);
        list->setColumnWidth(2, 103);
        list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        list->setRootIsDecorated(false);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setAllColumnsShowFocus(true);
    }

private:
    QTreeWidget *FWidget;
};

} // namespace exam
