/*
 * Lets the user choose a target folder and the score columns, then hands them to ExportScores,
 * ExportWorkbook or ExportCsv and reports the result. The folder edit holds native separators, and
 * each export turns the text back with fromNativeSeparators. The checked rows of ColumnList become
 * the column list by their row index.
 */
#include "Export.h"

#include "Filedialog.h"
#include "Installroot.h"
#include "Scores.h"
#include "Scoresheet.h"
#include "Stdbox.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

TExportDlg::TExportDlg(TExamDb &db, const TDJFile *store, QWidget *parent)
    : QDialog(parent), FDb(db), FStore(store)
{
    setObjectName(u"TExportDlg"_s);
    setWindowTitle(u"导出成绩"_s);
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);

    auto *where = new QWidget(tabs);
    auto *w = new QVBoxLayout(where);
    w->addWidget(new QLabel(u"成绩保存的位置"_s, where));
    auto *line = new QHBoxLayout;
    // The folder edit is read-only, so it changes only through the browse button.
    FolderEdit = new QLineEdit(QDir::toNativeSeparators(DefaultFolder(u"答卷备份"_s)), where);
    FolderEdit->setObjectName(u"FolderEdit"_s);
    FolderEdit->setReadOnly(true);
    auto *browse = new QPushButton(u"浏览(&B)..."_s, where);
    browse->setAutoDefault(false);
    line->addWidget(FolderEdit, 1);
    line->addWidget(browse);
    w->addLayout(line);
    w->addWidget(new QLabel(u"将以下格式保存学生成绩:"_s, where));
    w->addWidget(new QLabel(u"[保存成绩的位置]\\[学校]\\[年级]\\[班级].TXT"_s, where));
    auto *example = new QLabel(
        u"比如：“成绩保存位置”是“C:\\”，那么一中初一(1)班的成绩将保存在“C:\\一中\\初一\\1班.TXT”"_s, where);
    example->setWordWrap(true);
    w->addWidget(example);
    w->addStretch();
    tabs->addTab(where, u"成绩保存位置"_s);

    auto *columns = new QWidget(tabs);
    auto *c = new QVBoxLayout(columns);
    c->addWidget(new QLabel(u"请选择成绩构成"_s, columns));
    ColumnList = new QListWidget(columns);
    ColumnList->setObjectName(u"ColumnList"_s);
    // Row i stands for TScoreColumn(i), so the list has to keep exactly scColumnCount rows in enum
    // order; every column starts checked.
    for (int i = 0; i < scColumnCount; ++i) {
        auto *item = new QListWidgetItem(ScoreColumnCaption(TScoreColumn(i)), ColumnList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    c->addWidget(ColumnList);
    c->addWidget(new QLabel(u"正常情况下成绩要包括以下的列："_s, columns));
    c->addWidget(new QLabel(u"座号；姓名；成绩(总成绩)"_s, columns));
    tabs->addTab(columns, u"成绩构成"_s);
    layout->addWidget(tabs);

    auto *buttons = new QHBoxLayout;
    ExportBtn = new QPushButton(u"导出(&E)"_s, this);
    CloseBtn = new QPushButton(u"关闭(&C)"_s, this);
    XlsxBtn = new QPushButton(u"导出 Excel(&X)..."_s, this);
    CsvBtn = new QPushButton(u"导出 CSV(&V)"_s, this);
    ExportBtn->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ExportBtn);
    buttons->addWidget(XlsxBtn);
    buttons->addWidget(CsvBtn);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    // An empty result means the chooser was cancelled, and the folder stays as it was.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir =
            GetExistingDirectory(this, u"成绩保存的位置"_s, QDir::fromNativeSeparators(FolderEdit->text()));
        if (!dir.isEmpty())
            FolderEdit->setText(QDir::toNativeSeparators(dir));
    });
    connect(ExportBtn, &QPushButton::clicked, this, &TExportDlg::Export);
    connect(XlsxBtn, &QPushButton::clicked, this, [this] {
        QString file =
            GetSaveFileName(this, u"导出 Excel"_s,
                            QDir(QDir::fromNativeSeparators(FolderEdit->text())).filePath(u"成绩.xlsx"_s),
                            u"Excel 工作簿 (*.xlsx)"_s);
        if (file.isEmpty())
            return;
        // The suffix is added when it is missing, so a name typed without it still ends in .xlsx;
        // the case-insensitive check leaves a name ending in .XLSX as it is.
        if (!file.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
            file += u".xlsx"_s;
        ExportXlsx(file);
    });
    connect(CsvBtn, &QPushButton::clicked, this, &TExportDlg::ExportCsvFiles);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QList<TScoreColumn> TExportDlg::checkedColumns() const
{
    QList<TScoreColumn> columns;
    // Walking by index yields the columns in enum order, whatever order they were checked in.
    for (int i = 0; i < ColumnList->count(); ++i)
        if (ColumnList->item(i)->checkState() == Qt::Checked)
            columns << TScoreColumn(i);
    return columns;
}

void TExportDlg::report(const TExportResult &r, const QString &done)
{
    // Unwritable files are reported ahead of a database error, and the success text appears only
    // when there is neither.
    if (!r.FailedFiles.isEmpty())
        box::Error(this, u"以下成绩文件不能写入:\r\n"_s + r.FailedFiles.join(u"\r\n"_s));
    else if (!r.Ok)
        box::Error(this, u"导出成绩失败：数据库错误！"_s);
    else
        box::Info(this, done, u"提示"_s);
}

void TExportDlg::Export()
{
    // The export runs synchronously inside this call, and the wait cursor covers it until the
    // result comes back.
    setCursor(Qt::WaitCursor);
    const TExportResult r =
        ExportScores(FDb, QDir::fromNativeSeparators(FolderEdit->text()), checkedColumns());
    unsetCursor();
    report(r, u"成绩已导出，共 "_s + QString::number(r.Files) + u" 个班级。"_s);
}

void TExportDlg::ExportXlsx(const QString &file)
{
    setCursor(Qt::WaitCursor);
    const TExportResult r = ExportWorkbook(FDb, FStore, file, checkedColumns());
    unsetCursor();
    // The message names the workbook path in native form, with the count of classes from the
    // result.
    report(r, u"成绩已导出到 "_s + QDir::toNativeSeparators(file) + u"，共 "_s + QString::number(r.Files) +
                  u" 个班级。"_s);
}

void TExportDlg::ExportCsvFiles()
{
    setCursor(Qt::WaitCursor);
    const TExportResult r =
        ExportCsv(FDb, FStore, QDir::fromNativeSeparators(FolderEdit->text()), checkedColumns());
    unsetCursor();
    report(r, u"成绩已导出为 CSV 文件，共 "_s + QString::number(r.Files) + u" 个班级。"_s);
}

} // namespace exam
