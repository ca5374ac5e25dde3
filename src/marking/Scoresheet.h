#pragma once
// Scores for spreadsheets: per class a table of the chosen score columns followed by the
// marks of every question (the same columns as the text export, then "选择题1", "填空题1",
// ...), written as one .xlsx workbook with a worksheet per class, or as UTF-8 CSV files
// folder/school/grade/class.csv. The text export stays as it is.
#include "Examdb.h"
#include "Scores.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace exam
{

class TDJFile;

struct TClassScores {
    TClassRow Class;
    QStringList Captions;
    // One row per student in seat order; a cell is an int, a QString, or null (no mark:
    // no marked sheet, or the question is not marked yet).
    QList<QList<QVariant>> Rows;
};

// The tables of every class (`store` null: no question columns). False on a database error.
bool ClassScoreTables(TExamDb &db, const TDJFile *store, const QList<TScoreColumn> &columns,
                      QList<TClassScores> &tables);

// A worksheet name for a class: "school grade class" without the characters worksheet names
// may not hold, at most 31 characters, unlike every name in `taken` (ignoring case); it is
// added to `taken`.
QString WorksheetName(const TClassRow &cls, QStringList &taken);

// A CSV line of the cells (CR LF at the end). Texts are quoted when they hold a comma, a
// quote or a line end; a text a spreadsheet would take for a formula (starting with "=",
// "+", "-", "@", a tab or CR) gets a leading "'".
QByteArray CsvLine(const QList<QVariant> &cells);

// One workbook at `file` (replaced when it exists) with a worksheet per class.
TExportResult ExportWorkbook(TExamDb &db, const TDJFile *store, const QString &file,
                             const QList<TScoreColumn> &columns);
// One UTF-8 CSV file (with a byte-order mark, so spreadsheets take it as UTF-8) per class.
TExportResult ExportCsv(TExamDb &db, const TDJFile *store, const QString &folder,
                        const QList<TScoreColumn> &columns);

} // namespace exam
