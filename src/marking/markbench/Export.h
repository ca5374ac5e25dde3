#pragma once
// TExportDlg "导出成绩": one text file per class below the chosen folder, with the
// checked columns; or, with the same columns and the marks of every question, one .xlsx
// workbook (a worksheet per class) or one UTF-8 CSV file per class.
#include "Examdb.h"
#include "Scores.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace exam
{

class TDJFile;

class TExportDlg : public QDialog
{
    Q_OBJECT
public:
    // `store`: the sheets the question marks of the spreadsheet export come from (null: none).
    TExportDlg(TExamDb &db, const TDJFile *store = nullptr, QWidget *parent = nullptr);
    void Export();
    // The workbook into `file`; the CSV files below the chosen folder.
    void ExportXlsx(const QString &file);
    void ExportCsvFiles();

private:
    QList<TScoreColumn> checkedColumns() const;
    void report(const TExportResult &r, const QString &done);
    TExamDb &FDb;
    const TDJFile *FStore;

    QLineEdit *FolderEdit;
    QListWidget *ColumnList;
    QPushButton *ExportBtn, *XlsxBtn, *CsvBtn, *CloseBtn;
};

} // namespace exam
