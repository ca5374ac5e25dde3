/*
 * Builds the ticket file from the class and student tables and writes it to disk. TicketFileHeader
 * and TicketLine send each value through field, which turns control characters into spaces and
 * right-aligns the value in kTicketField bytes. BuildTicketFile joins the header, an empty line
 * and one line per student, each ended with CR LF. ExportAllowID checks the folder and the name,
 * then writes those bytes through QSaveFile, which replaces the target only on commit.
 */
#include "Exportallowid.h"

#include "Gbk.h"
#include "Oneline.h"
#include "Messages.h"
#include "Sturecords.h"

#include <QDir>
#include <QSaveFile>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

void field(QByteArray &line, const QByteArray &stored)
{
    // A tab or a line end in a stored text would add a column or a line.
    const QByteArray value = SpacedControls(stored);
    // The padding goes before the value, so seat "12" becomes 18 spaces then "12". A value of 20
    // bytes or more gets no padding, so its line is longer than 120 bytes.
    if (value.size() < kTicketField)
        line.append(kTicketField - value.size(), ' ');
    line.append(value);
}

} // namespace

QByteArray TicketFileHeader()
{
    QByteArray line;
    for (const QString &caption : {u"学校名称"_s, u"年级"_s, u"班别"_s, u"座号"_s, u"姓名"_s, u"准考证号"_s})
        field(line, ToGbk(caption));
    return line;
}

QByteArray TicketLine(const QString &school, const QString &grade, const QString &className, int seat,
                      const QString &name, const QString &ticket)
{
    QByteArray line;
    field(line, ToGbk(school));
    field(line, ToGbk(grade));
    field(line, ToGbk(className));
    field(line, QByteArray::number(seat));
    field(line, ToGbk(name));
    field(line, ToGbk(ticket));
    return line;
}

DbResult<QByteArray> BuildTicketFile(TExamDb &db)
{
    const auto classes = db.AllClasses();
    if (!classes)
        return std::nullopt;
    // The doubled CR LF ends the header and adds the empty second line that the import checks for.
    QByteArray out = TicketFileHeader() + "\r\n\r\n";
    for (const TClassRow &c : *classes) {
        const auto students = db.StudentsOfClass(c.id);
        // A failure on any one class drops the whole file, not only that class's lines.
        if (!students)
            return std::nullopt;
        for (const TStudentRow &s : *students)
            out += TicketLine(c.school, c.grade, c.name, s.seat, s.name, s.allowId) + "\r\n";
    }
    return out;
}

QString ExportAllowID(TExamDb &db, const QString &folder, const QString &nameIn, TPrompter *sink)
{
    const QString error = u"错误"_s;
    // mkpath also succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        Report(sink, u"文件夹位置出错误："_s + folder, error, MsgIcon::Error);
        return QString();
    }
    QString name = nameIn;
    if (name.isEmpty() || HasForbiddenNameChar(name)) {
        Report(sink, u"文件名出错误，请重新输入！"_s, error, MsgIcon::Error);
        return QString();
    }
    // "a.Txt" is kept as it is, "a" becomes "a.TXT", and "a.csv" becomes "a.csv.TXT".
    if (!name.toLower().endsWith(u".txt"_s))
        name += u".TXT"_s;
    const QString path = QDir(folder).filePath(name);
    const DbResult<QByteArray> bytes = BuildTicketFile(db);
    QSaveFile file(path);
    // The database result is tested first, so the file is never opened after a read error. A short
    // write skips commit, so the file at path keeps what it had.
    if (!bytes || !file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        Report(sink, u"准考证导出错误！"_s, error, MsgIcon::Error);
        return QString();
    }
    Report(sink, u"准考证导出完成！"_s, u"提示"_s, MsgIcon::Information);
    return path;
}

} // namespace exam
