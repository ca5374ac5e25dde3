#pragma once
// TImportDlg "请选择要导入的试卷": copies papers of another paper-set file into the grade
// selected in the authoring window.
#include "Authoring.h"
#include "Paperviews.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace exam
{

class TImportDlg : public QDialog, private TAuthorUi
{
    Q_OBJECT
public:
    TImportDlg(TPaperMuster &destination, const QString &destinationGrade, QWidget *parent = nullptr);
    // "打开文件" with a chosen path.
    void OpenSource(const QString &path);
    void Import();

private:
    void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) override;
    TButton Ask(QWidget *parent, const QString &text, const QString &caption, TButton defaultButton) override;
    using TPrompter::Ask;
    using TPrompter::Show;
    void UpdateButtons();

    QLineEdit *FPathEdit;
    QTreeWidget *FTree;
    QTreeWidget *FList;
    QPushButton *FImportButton;

    TTreeWidgetView FTreeView;
    TListWidgetView FListView;
    TImporter FImporter;
    QString FDestinationGrade;
};

} // namespace exam
