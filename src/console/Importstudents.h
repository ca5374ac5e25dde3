#pragma once
// Importing students from a ticket file (the format of Exportallowid.h): every existing
// student (with his answer sheet) and class is deleted first, then the file's students
// are appended class by class. Messages go to a sink with the console's texts.
#include "Sturecords.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace exam
{

struct TTicketFileLine {
    QString school, grade, className, name, ticket;
    int seat = 0;
};

// One student line: 120 to 123 bytes, six fields of 20 bytes, each trimmed, and a seat
// that is a number other than 0. Nothing for a damaged line.
std::optional<TTicketFileLine> ParseTicketLine(QByteArrayView line);

// Splits file bytes into lines at CR LF, CR or LF (no empty line after a last line end).
QList<QByteArray> SplitLines(const QByteArray &bytes);

enum class TImport { Done, NoFile, LoadError, Damaged, StoppedDamaged, DbError, Cancelled };

struct TImportResult {
    TImport Status = TImport::Done;
    int Imported = 0;
};

// Told (students in all, students deleted) while the old records go; that deletion
// cannot be cancelled (a half-cleared school would mix with the file's students).
using TDeletingFn = std::function<void(qint64 total, qint64 done)>;

// Every line is checked first; a damaged file changes nothing. Then every existing
// student (with his sheet) and class is deleted, `deleting` told before each student
// and (100, 100) at the end, and the file's students are appended. `progress` is told
// (lines, line index) before each line; false cancels the import there (the students
// appended so far stay).
TImportResult ImportStudents(TExamDb &db, TDJFile *store, const QString &path, TPrompter *sink,
                             const TProgressFn &progress = {}, const TDeletingFn &deleting = {});

} // namespace exam
