#pragma once
// TExportDlg "导出成绩": one text file per class below the chosen folder, with the
// checked columns.
#include "Examdb.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace exam
{

class TExportDlg : public QDialog
{
    Q_OBJECT
public:
    TExportDlg(TExamDb &db, QWidget *parent = nullptr);
    QLineEdit *FolderEdit;
    QListWidget *ColumnList;
    QPushButton *ExportBtn, *CloseBtn;
    void Export();

private:
    TExamDb &m_db;
};

} // namespace exam
