/*
 * A dialog for choosing a paper-set file, browsing its grades in a tree and its papers in a list,
 * and copying the selected papers into a destination grade. The constructor wires the tree and
 * list widgets to two view adapters, and TImporter fills these adapters when OpenSource loads a
 * file. Changing the tree's current item refills the list through the importer's source. Import
 * collects the selected list rows and passes their names to the importer, with a callback that
 * moves a progress dialog forward and reports a cancel. UpdateButtons enables the import button
 * only while a grade node and at least one paper are selected.
 */
#include "Import.h"

#include "Filedialog.h"
#include "Installroot.h"
#include "Newpapermuster.h"
#include "Stdbox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>

namespace exam
{

using namespace Qt::StringLiterals;

// The widgets are created before FTreeView and FListView store their pointers, and FImporter takes
// the addresses of both views. The class must therefore keep the widgets and views declared before
// FImporter.
TImportDlg::TImportDlg(TPaperMuster &destination, const QString &destinationGrade, QWidget *parent)
    : QDialog(parent), FPathEdit(nullptr), FTree(new QTreeWidget), FList(new QTreeWidget),
      FImportButton(nullptr), FTreeView(FTree), FListView(FList),
      FImporter(this, destination, &FTreeView, &FListView), FDestinationGrade(destinationGrade)
{
    QWidget *page =
        DialogFrame(this, u"请选择要导入的试卷"_s, u"常规"_s, &FImportButton, u"导入(&I)"_s, u"关闭(&C)"_s);
    // DialogFrame connects the button to accept. This removes that connection, so the button runs
    // Import instead and the dialog stays open for further imports.
    disconnect(FImportButton, nullptr, this, nullptr);
    connect(FImportButton, &QPushButton::clicked, this, &TImportDlg::Import);
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(u"请选择试卷集文件"_s), 0, 0);
    FPathEdit = new QLineEdit(page);
    FPathEdit->setReadOnly(true);
    FPathEdit->setMinimumWidth(300);
    grid->addWidget(FPathEdit, 0, 1);
    auto *open = new QPushButton(u"打开文件"_s, page);
    grid->addWidget(open, 0, 2);
    grid->addWidget(new QLabel(u"请选择试卷"_s), 1, 0);
    FTree->setHeaderLabel(u"试卷集"_s);
    TListWidgetView::Setup(FList);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setMinimumSize(150, 220);
    FList->setMinimumSize(330, 220);
    grid->addWidget(FTree, 2, 0);
    grid->addWidget(FList, 2, 1, 1, 2);
    connect(open, &QPushButton::clicked, this, [this] {
        const QString path =
            GetOpenFileName(this, QString(), DefaultFolder(u"试卷集"_s), u"试卷集文件(*.TX *.tx)"_s);
        if (!path.isEmpty())
            OpenSource(path);
    });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] {
        FImporter.Source().RefreshList();
        UpdateButtons();
    });
    connect(FList, &QTreeWidget::itemSelectionChanged, this, &TImportDlg::UpdateButtons);
    UpdateButtons();
}

// The import's messages are errors or information.
void TImportDlg::Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon)
{
    // Any icon other than Error, such as a warning, is shown as Information.
    TBoxPrompter(this).Show(parent, text, caption, icon == MsgIcon::Error ? icon : MsgIcon::Information);
}

TButton TImportDlg::Ask(QWidget *parent, const QString &text, const QString &caption, TButton defaultButton)
{
    return TBoxPrompter(this).Ask(parent, text, caption, defaultButton);
}

void TImportDlg::UpdateButtons()
{
    // GradeSelected is false for the root node, so an empty selection or the root keeps the button
    // disabled.
    FImportButton->setEnabled(!FList->selectedItems().isEmpty() && FTreeView.GradeSelected());
}

void TImportDlg::OpenSource(const QString &path)
{
    FPathEdit->clear();
    FTree->clear();
    FList->clear();
    // If the open fails, the source file is closed and the path box stays empty, so nothing from a
    // half-opened file remains on screen.
    if (FImporter.OpenSource(path))
        FPathEdit->setText(path);
    else
        FImporter.Source().CloseFile();
    UpdateButtons();
}

void TImportDlg::Import()
{
    QStringList papers;
    QList<QTreeWidgetItem *> items;
    // Rows are walked in order so that papers[i] and items[i] refer to the same row, which the
    // callback needs when it deselects items[i].
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (FList->topLevelItem(i)->isSelected()) {
            papers << FList->topLevelItem(i)->text(0);
            items << FList->topLevelItem(i);
        }
    if (papers.isEmpty() || !FTreeView.GradeSelected())
        return;
    QProgressDialog progress(u"导入试卷"_s, u"取消"_s, 0, int(papers.size()), this);
    progress.setWindowTitle(u"导入试卷"_s);
    progress.setMinimumDuration(500);
    // The callback deselects and reports each paper by its index, and returns false once Cancel
    // has been pressed.
    FImporter.Import(FTreeView.SelectedGrade(), papers, FDestinationGrade, [&](int i) {
        items[i]->setSelected(false);
        progress.setValue(i);
        return !progress.wasCanceled();
    });
    // Setting the maximum lets the progress dialog close even when the import stopped early.
    progress.setValue(int(papers.size()));
    UpdateButtons();
}

} // namespace exam
