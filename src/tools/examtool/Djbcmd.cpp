// examtool djb: answer-sheet backup files (*.DJB) on the command line.
#include "Djbcmd.h"
#include "Exitcode.h"

#include "Djbackup.h"
#include "Gbk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace exam;

namespace examtool
{

int DjbCommand(const QStringList &args, Io &io)
{
    // The only form accepted is exactly "list FILE".
    if (args.size() != 2 || args[0] != u"list") {
        io.err << "usage: examtool djb list FILE\n";
        return exam::ExitUsage;
    }
    TDJBackup backup;
    // Both the backup file and its student records must open. Either failure is reported with the
    // backup's last error text.
    if (!backup.Open(args[1], false) || !backup.OpenStudents()) {
        io.err << args[1] << ": " << CfbErrorText(backup.LastError()) << '\n';
        return exam::ExitFailed;
    }
    QJsonArray students;
    TDJStudent s;
    // Reading stops once the bytes consumed reach the size of the student area, or at the first
    // failed read. A failed read just ends the list and is not reported.
    while (backup.BytesDone() < backup.StudentsSize() && backup.ReadStudent(s)) {
        // Text fields are stored as GBK and converted for JSON; the numeric fields are copied as
        // they are.
        students.append(QJsonObject{
            {QStringLiteral("school"), FromGbk(s.school)},
            {QStringLiteral("grade"), FromGbk(s.grade)},
            {QStringLiteral("class"), FromGbk(s.className)},
            {QStringLiteral("seat"), s.seat},
            {QStringLiteral("name"), FromGbk(s.name)},
            {QStringLiteral("ticket"), FromGbk(s.ticket)},
            {QStringLiteral("state"), s.state},
            {QStringLiteral("total"), s.total},
            {QStringLiteral("fillIn"), s.fillIn},
            {QStringLiteral("choice"), s.choice},
            {QStringLiteral("typing"), s.typing},
            {QStringLiteral("operate"), s.operate},
        });
    }
    QJsonArray sheets;
    // Each sheet gives its location fields and its size. Unlike the student seat, the sheet's seat
    // is GBK text.
    for (const auto &sheet : backup.Sheets())
        sheets.append(QJsonObject{
            {QStringLiteral("school"), FromGbk(sheet.school)},
            {QStringLiteral("grade"), FromGbk(sheet.grade)},
            {QStringLiteral("class"), FromGbk(sheet.className)},
            {QStringLiteral("seat"), FromGbk(sheet.seat)},
            {QStringLiteral("size"), qint64(sheet.size)},
        });
    const QJsonObject doc{{QStringLiteral("students"), students}, {QStringLiteral("sheets"), sheets}};
    // Prints one indented JSON object holding two arrays, "students" and "sheets".
    io.out << QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented));
    return exam::ExitOk;
}

} // namespace examtool
