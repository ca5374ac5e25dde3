#pragma once
// The ticket file: every student's school, grade, class, seat, name and ticket, the file
// the import reads back. GBK text, CR LF line ends: a header line of the six captions,
// an empty line, then one line per student, every field right-aligned in 20 bytes (a
// longer value is written whole). Classes in the order of the class table, students by seat.
#include "Examdb.h"

#include <QByteArray>
#include <QString>

namespace exam
{

class TPrompter;

constexpr int kTicketField = 20;

// The header line (without its line end).
QByteArray TicketFileHeader();
// One student's line (without its line end).
QByteArray TicketLine(const QString &school, const QString &grade, const QString &className, int seat,
                      const QString &name, const QString &ticket);
// The whole file. Nothing on a database error.
DbResult<QByteArray> BuildTicketFile(TExamDb &db);

// Writes the ticket file as folder/name (".TXT" appended unless the name ends in
// ".txt" in any case), creating the folder. Messages go to the sink. Returns the path
// written, empty on failure.
QString ExportAllowID(TExamDb &db, const QString &folder, const QString &name, TPrompter *sink);

} // namespace exam
