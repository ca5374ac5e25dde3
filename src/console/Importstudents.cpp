/*
 * Reads a ticket file back into the student tables. SplitLines cuts the bytes into lines, and
 * ParseTicketLine cuts a line into six fixed-width fields. ImportStudents checks the file and
 * parses every line before it deletes anything. It then deletes all students and adds the parsed
 * rows inside one transaction, looking each class up or adding it once through a cache. Progress
 * and cancel go through the two callbacks, and messages go to the sink.
 */
#include "Importstudents.h"

#include "Exportallowid.h"
#include "Gbk.h"
#include "Messages.h"
#include "Transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

QString piece(QByteArrayView line, int index)
{
    // Field i covers bytes 20·i up to 20·i+20; callers pass lines of at least 120 bytes, so every
    // slice is in range. trimmed drops the padding.
    const QByteArrayView bytes = line.sliced(index * kTicketField, kTicketField).trimmed();
    for (char c : bytes)
        if (uchar(c) >= 0x80)
            return FromGbk(bytes);
    // Any byte at or above 0x80 sends the whole field through the GBK decoder.
    return QString::fromLatin1(bytes); // plain ASCII (seats, most tickets): no decoder needed
}

} // namespace

std::optional<TTicketFileLine> ParseTicketLine(QByteArrayView line)
{
    // Accepts 120 to 123 bytes. A line with an over-long value, which the export writes whole, is
    // refused here.
    if (line.size() < 6 * kTicketField || line.size() > 6 * kTicketField + 3)
        return std::nullopt;
    TTicketFileLine out;
    bool ok = false;
    out.seat = piece(line, 3).toInt(&ok);
    // A seat that is not a number, or is 0, refuses the line; a caption line would fail here.
    if (!ok || out.seat == 0)
        return std::nullopt;
    out.school = piece(line, 0);
    out.grade = piece(line, 1);
    out.className = piece(line, 2);
    out.name = piece(line, 4);
    out.ticket = piece(line, 5);
    return out;
}

QList<QByteArray> SplitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lines.append(bytes.mid(start, i - start));
            // CR LF counts as one break: "a\r\n\r\nb" gives "a", "" and "b". A final line end adds
            // no empty line.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

TImportResult ImportStudents(TExamDb &db, TDJFile *store, const QString &path, TPrompter *sink,
                             const TProgressFn &progress, const TDeletingFn &deleting)
{
    const QString error = u"错误"_s;
    TImportResult result;
    if (!QFileInfo(path).isFile()) {
        Report(sink, u"文件:"_s + path + u" 不存在，请重新指定！"_s, error, MsgIcon::Error);
        result.Status = TImport::NoFile;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Report(sink, u"文件加载错误！"_s, error, MsgIcon::Error);
        result.Status = TImport::LoadError;
        return result;
    }
    const QList<QByteArray> lines = SplitLines(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        Report(sink, u"文件加载错误！"_s, error, MsgIcon::Error);
        result.Status = TImport::LoadError;
        return result;
    }
    // Needs the header line and a second line shorter than 4 bytes, which is the empty line the
    // export writes.
    if (lines.size() < 2 || lines[1].size() >= 4) {
        Report(sink, u"文件被破坏，无法导入考生！"_s, error, MsgIcon::Error);
        result.Status = TImport::Damaged;
        return result;
    }
    // Every line is checked before anything is deleted: a damaged file changes nothing.
    QList<TTicketFileLine> parsed;
    parsed.reserve(lines.size());
    // Starts after the header and the empty line. A file holding only those two lines imports
    // nothing, yet still deletes every student.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        std::optional<TTicketFileLine> line = ParseTicketLine(lines[i]);
        if (!line) {
            Report(sink, u"文件已经被破坏，导入考生被迫中止！"_s, error, MsgIcon::Error);
            result.Status = TImport::StoppedDamaged;
            return result;
        }
        parsed.append(std::move(*line));
    }
    // Errors here are ignored; the deletion runs to its end.
    TStuRecords(db, store, sink)
        .DeleteAll(
            [&deleting](qint64 total, qint64 done) {
                if (deleting)
                    deleting(total, done);
                return true;
            },
            true);
    // One transaction for speed; it is committed also when the import stops (a cancel or
    // a failed row), so the students before it stay, as they would row by row.
    QSqlDatabase sql = db.Database();
    // inTransaction is true when BeginWrite's result is not valid; only then is commit tried at
    // the end.
    const bool inTransaction = !BeginWrite(sql).isValid();
    QHash<QString, int> classIds;
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        // The teacher's cancel stops the import before the next line.
        if (progress && !progress(lines.size(), i + 2)) {
            Report(sink, u"操作被用户中止！"_s, u"提示"_s, MsgIcon::Information);
            result.Status = TImport::Cancelled;
            break;
        }
        const TTicketFileLine *line = &parsed[i];
        // The NUL separators keep ("a","bc") apart from ("ab","c").
        const QString key = line->school + QChar(0) + line->grade + QChar(0) + line->className;
        int classId = classIds.value(key, 0);
        if (classId == 0) {
            const DbResult<int> id = db.FindOrAddClass(line->school, line->grade, line->className);
            // Only positive ids are cached. A lookup failure leaves classId at 0, so the row fails
            // just below and stops the import.
            if (id && *id > 0)
                classIds.insert(key, classId = *id);
        }
        TStudentRow row;
        row.classId = classId;
        row.seat = line->seat;
        row.name = line->name;
        row.allowId = line->ticket;
        if (classId == 0 || !db.AddStudent(row)) {
            Report(sink, u"考生导入失败！"_s, error, MsgIcon::Error);
            result.Status = TImport::DbError;
            break;
        }
        ++result.Imported;
    }
    // Rollback runs only when the commit fails.
    if (inTransaction && !sql.commit())
        sql.rollback();
    // The completion message appears only when neither a cancel nor a failed row changed Status.
    if (result.Status == TImport::Done)
        Report(sink, u"考生导入完成！"_s, u"提示"_s, MsgIcon::Information);
    return result;
}

} // namespace exam
