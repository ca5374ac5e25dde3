/*
 * Builds a score table for each class, made of the chosen database columns followed by one column
 * per question found in the class's loaded answer sheets, and writes the tables either as an xlsx
 * workbook through libxlsxwriter or as CSV files through WriteClassExport. ClassScoreTables reuses
 * one TMarkSubjects for every student. It feeds each qualifying sheet to TScoreStats to get the
 * question list, and records the scores of the sheet's marked questions by GUID. Both exporters
 * call ClassScoreTables first and write nothing when it fails. Cells keep their type: an int
 * becomes a number, a string becomes text, and a null stays an empty cell.
 */
#include "Scoresheet.h"

#include "Markstudent.h"
#include "Marksubjects.h"
#include "Scorestats.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <xlsxwriter.h>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

// Unlike the text export, the name stays a QString and the scores stay ints, so the writers can
// tell numbers from text.
QVariant cellOf(const TStudentRow &s, TScoreColumn c)
{
    switch (c) {
    case scSeat:
        return s.seat;
    case scName:
        return s.name;
    case scTotal:
        return s.total;
    case scChoice:
        return s.choice;
    case scFillIn:
        return s.fillIn;
    case scTyping:
        return s.typing;
    default:
        return s.operation;
    }
}

} // namespace

bool ClassScoreTables(TExamDb &db, const TDJFile *store, const QList<TScoreColumn> &columns,
                      QList<TClassScores> &tables)
{
    const auto classes = db.AllClasses();
    if (!classes)
        return false;
    // Clear after each student keeps one sheet's questions from carrying over to the next student.
    TMarkSubjects sheet;
    for (const TClassRow &cls : *classes) {
        const auto students = db.StudentsOfClass(cls.id);
        if (!students)
            return false;
        // The marks of each student's marked questions, and the questions of the class in
        // display order.
        TScoreStats questions;
        QList<QHash<qint32, int>> marks;
        for (const TStudentRow &st : *students) {
            QHash<qint32, int> own;
            // A sheet counts only with a store, a marked or partly marked student, a Loaded result
            // and a seat matching the row; otherwise `own` stays empty and all of that student's
            // question cells are null.
            if (store && (st.state == ssMarked || st.state == ssPartlyMarked) &&
                sheet.LoadSheet(*store, cls.SeatKey(st.seat), QString()) == TSheetLoad::Loaded &&
                sheet.Seat() == st.seat) {
                questions.AddSheet(sheet);
                for (int kind : kDisplayOrder)
                    for (const TSubject *q = sheet.First(kind); q; q = q->Next)
                        if (q->State != msUnmarked)
                            own.insert(q->GUID, q->Score);
            }
            sheet.Clear();
            // An entry is appended for every student, even an empty one, so that marks[i] lines up
            // with students->at(i) below.
            marks.append(own);
        }
        TClassScores table;
        table.Class = cls;
        for (TScoreColumn c : columns)
            table.Captions << ScoreColumnCaption(c);
        // The question columns come from every loaded sheet of the class, so a student without a
        // sheet still gets a row of the same width.
        const QList<TQuestionStat> list = questions.Questions();
        for (const TQuestionStat &q : list)
            table.Captions << KindCaption(q.Kind) + QString::number(q.Number);
        for (qsizetype i = 0; i < students->size(); ++i) {
            QList<QVariant> row;
            for (TScoreColumn c : columns)
                row << cellOf(students->at(i), c);
            for (const TQuestionStat &q : list)
                row << (marks[i].contains(q.Guid) ? QVariant(marks[i].value(q.Guid)) : QVariant());
            table.Rows << row;
        }
        tables << table;
    }
    return true;
}

QString WorksheetName(const TClassRow &cls, QStringList &taken)
{
    QString base;
    // simplified trims the name and collapses runs of whitespace before the forbidden characters
    // become underscores: a class named "3:4" becomes "3_4".
    for (QChar c : QString(cls.school + u' ' + cls.grade + u' ' + cls.name).simplified())
        base += QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20 ? u'_' : c;
    // A name may neither start nor end with an apostrophe.
    while (base.startsWith(u'\''))
        base.remove(0, 1);
    while (base.endsWith(u'\''))
        base.chop(1);
    // A name made only of apostrophes, whitespace or nothing falls back to "班级".
    if (base.isEmpty())
        base = u"班级"_s;
    // Cuts by code points rather than UTF-16 units, so a character outside the BMP is never split
    // in half.
    auto cut = [](const QString &text, qsizetype characters) {
        const QList<uint> codes = text.toUcs4();
        if (codes.size() <= characters)
            return text;
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()), characters);
    };
    auto isTaken = [&taken](const QString &name) { return taken.contains(name, Qt::CaseInsensitive); };
    QString name = cut(base, LXW_SHEETNAME_MAX);
    // If "A" is taken, the next name is "A(2)", then "A(3)"; the base is shortened to leave room
    // for the suffix, so the result stays within the limit.
    for (int n = 2; isTaken(name); ++n) {
        const QString suffix = u"(%1)"_s.arg(n);
        name = cut(base, LXW_SHEETNAME_MAX - suffix.size()) + suffix;
    }
    // Recording the name makes later calls with the same list avoid it.
    taken << name;
    return name;
}

QByteArray CsvLine(const QList<QVariant> &cells)
{
    QByteArray line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // A comma goes before every cell but the first, so a null cell still keeps its column: {1,
        // null, "x"} gives "1,,x" followed by CR LF.
        if (i)
            line += ',';
        const QVariant &v = cells[i];
        if (v.isNull())
            continue;
        if (v.typeId() == QMetaType::Int) {
            line += QByteArray::number(v.toInt());
            continue;
        }
        QString text = v.toString();
        // Only text gets the apostrophe: the string "-5" becomes "'-5", while the int -5 is
        // written bare and stays a number.
        if (!text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front()))
            text.prepend(u'\'');
        QByteArray bytes = text.toUtf8();
        if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r'))
            bytes = '"' + bytes.replace("\"", "\"\"") + '"';
        line += bytes;
    }
    return line + "\r\n";
}

TExportResult ExportWorkbook(TExamDb &db, const TDJFile *store, const QString &file,
                             const QList<TScoreColumn> &columns)
{
    TExportResult result;
    QList<TClassScores> tables;
    if (!ClassScoreTables(db, store, columns, tables)) {
        result.Ok = false;
        return result;
    }
    // The workbook is written next to its place and renamed over it when complete, so a
    // failed export never leaves half a workbook where the old one was.
    const QString part = file + u".part"_s;
    // A part file left over from an earlier failed run is removed first.
    QFile::remove(part);
    // encodeName converts the path to the local 8-bit encoding that the C library opens files
    // with.
    const QByteArray partName = QFile::encodeName(part);
    lxw_workbook *book = workbook_new(partName.constData());
    if (!book) {
        result.Ok = false;
        result.FailedFiles << QDir::toNativeSeparators(file);
        return result;
    }
    QStringList taken;
    // The format belongs to the workbook and is shared by the caption row of every worksheet.
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    for (const TClassScores &t : tables) {
        // `taken` is shared across all classes, so the worksheet names are unique within this
        // workbook.
        const QByteArray name = WorksheetName(t.Class, taken).toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(book, name.constData());
        if (!sheet) {
            result.Ok = false;
            // After a failed sheet, the book is still closed below, and the part file is then
            // removed.
            break;
        }
        for (qsizetype c = 0; c < t.Captions.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), t.Captions[c].toUtf8().constData(), bold);
        for (qsizetype r = 0; r < t.Rows.size(); ++r) {
            for (qsizetype c = 0; c < t.Rows[r].size(); ++c) {
                const QVariant &v = t.Rows[r][c];
                if (v.isNull())
                    continue;
                if (v.typeId() == QMetaType::Int)
                    worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toInt(), nullptr);
                else // written as a string: never read as a formula
                    worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toString().toUtf8().constData(),
                                           nullptr);
            }
        }
        ++result.Files;
    }
    const lxw_error closed = workbook_close(book);
    // The workbook is closed before the old file is touched; on any failure the part file is
    // removed and Files is reset to 0, because no worksheet reached `file`.
    if (!result.Ok || closed != LXW_NO_ERROR || (QFile::exists(file) && !QFile::remove(file)) ||
        !QFile::rename(part, file)) {
        QFile::remove(part);
        result.Ok = false;
        result.Files = 0;
        result.FailedFiles << QDir::toNativeSeparators(file);
    }
    return result;
}

TExportResult ExportCsv(TExamDb &db, const TDJFile *store, const QString &folder, const QList<TScoreColumn> &columns)
{
    TExportResult result;
    QList<TClassScores> tables;
    if (!ClassScoreTables(db, store, columns, tables)) {
        result.Ok = false;
        return result;
    }
    for (const TClassScores &t : tables) {
        const TClassRow &cls = t.Class;
        // This is the same name check as the text export; a skipped class gets no file and is
        // counted in Skipped.
        if (!UsableExportName(cls.school) || !UsableExportName(cls.grade) || !UsableExportName(cls.name)) {
            ++result.Skipped;
            continue;
        }
        // The captions pass through CsvLine as strings and are quoted by the same rules; the
        // byte-order mark comes only before the caption line.
        QByteArray text = "\xEF\xBB\xBF" + CsvLine(QList<QVariant>(t.Captions.cbegin(), t.Captions.cend()));
        for (const QList<QVariant> &row : t.Rows)
            text += CsvLine(row);
        WriteClassExport(folder, cls, u".csv"_s, text, result);
    }
    return result;
}

} // namespace exam
