#include "Backuping.h"

#include "Djbackup.h"
#include "Djfile.h"
#include "Gbk.h"
#include "Messages.h"

#include <QDirIterator>
#include <QFileInfo>

#include <utility>

namespace exam
{

using namespace Qt::StringLiterals;

TDirSize GetDirSize(const QString &folder)
{
    TDirSize size;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink())
            continue;
        if (fi.isDir()) {
            ++size.Folders;
        } else {
            ++size.Files;
            size.Total += fi.size();
        }
    }
    return size;
}

qint64 SizeEstimate(qint64 total)
{
    return (total + 5120) * 6 / 5; // x 1.2, truncated, in integers
}

QString SizeEstimateText(qint64 estimate)
{
    if (estimate > 1048576)
        return QString::number(estimate / 1048576) + u'M';
    if (estimate <= 1024)
        return QString::number(estimate);
    return QString::number(estimate / 1024) + u'K';
}

QString BackupFilePath(const QString &path)
{
    return path.toLower().endsWith(u".djb"_s) ? path : path + u".DJB"_s;
}

QString NextVolumeName(const QString &fileName, int volume)
{
    QString base = fileName.left(std::max<qsizetype>(fileName.size() - 4, 0));
    const qsizetype dash = base.lastIndexOf(u'-');
    if (dash >= 0 && volume > 0) {
        bool ok = false;
        const int n = base.mid(dash + 1).toInt(&ok);
        if (ok && n == volume)
            base.truncate(dash);
    }
    return base + u'-' + QString::number(volume + 1) + u".DJB"_s;
}

namespace
{

// The numbers a backup record and a student's row share, field for field.
constexpr std::pair<qint32 TDJStudent::*, int TStudentRow::*> kNumbers[] = {
    {&TDJStudent::seat, &TStudentRow::seat},         {&TDJStudent::state, &TStudentRow::state},
    {&TDJStudent::total, &TStudentRow::total},       {&TDJStudent::fillIn, &TStudentRow::fillIn},
    {&TDJStudent::choice, &TStudentRow::choice},     {&TDJStudent::typing, &TStudentRow::typing},
    {&TDJStudent::operate, &TStudentRow::operation},
};

// A student's row as a backup record of his class, and back (the class by its number).
TDJStudent RecordOf(const TStudentRow &s, const QByteArray &school, const QByteArray &grade,
                    const QByteArray &className)
{
    TDJStudent rec{.school = school,
                   .grade = grade,
                   .className = className,
                   .name = ToGbk(s.name),
                   .ticket = ToGbk(s.allowId)};
    for (const auto &[record, row] : kNumbers)
        rec.*record = s.*row;
    return rec;
}

TStudentRow RowOf(const TDJStudent &rec, int classId)
{
    TStudentRow s{.classId = classId, .name = FromGbk(rec.name), .allowId = FromGbk(rec.ticket)};
    for (const auto &[record, row] : kNumbers)
        s.*row = rec.*record;
    return s;
}

} // namespace

TBackuping::TBackuping(TExamDb &db, const QString &sheetRoot, TMessageSink *sink)
    : m_db(db), m_root(sheetRoot), m_sink(sink)
{
}

void TBackuping::begin(Kind kind)
{
    m_cancel = false;
    m_kind = kind;
    m_counts = {};
    m_failure.clear();
    m_ok = false;
}

void TBackuping::fail(const QString &text, const QString &caption, MsgIcon icon)
{
    m_failure = text;
    Report(m_sink, text, caption, icon);
}

QString TBackuping::Summary() const
{
    const bool restore = m_kind == Kind::Restore;
    QString done = restore ? u"还原了%1条考生记录、%2份答卷"_s.arg(m_counts.Records).arg(m_counts.Sheets)
                           : u"写入了%1份答卷、%2条考生记录"_s.arg(m_counts.Sheets).arg(m_counts.Records);
    if (m_kind == Kind::Export)
        done += u"，共%1个文件"_s.arg(m_written.size());
    if (m_counts.SheetsFailed > 0)
        done += (restore ? u"，%1份答卷未能还原"_s : u"，%1份答卷未能写入"_s).arg(m_counts.SheetsFailed);
    const QString what = restore ? u"还原"_s : m_kind == Kind::Export ? u"导出"_s : u"备份"_s;
    if (m_ok)
        return u"%1完成：%2。"_s.arg(what, done);
    if (m_failure.isEmpty())
        return u"%1未完成：%2。"_s.arg(what, done);
    return u"%1未完成：%2（%3）"_s.arg(what, m_failure, done);
}

bool TBackuping::Backup(const QString &pathIn, qint64 limitBytes)
{
    begin(limitBytes > 0 ? Kind::Export : Kind::Backup);
    m_written.clear();
    const QString hint = u"提示"_s, error = u"错误"_s;
    TDJFile store;
    store.SetRoot(m_root);
    const qint64 maximum = GetDirSize(m_root).Files;
    qint64 position = 0;

    QString path = BackupFilePath(pathIn);
    TDJBackup file;
    auto create = [&](const QString &p) {
        if (file.Create(p) && file.OpenStudents()) {
            m_written << p;
            return true;
        }
        file.Close();
        fail(u"备份文件:"_s + p + u" 建立错误，请重新指定！"_s, error, MsgIcon::Error);
        return false;
    };
    if (!create(path))
        return false;
    int volume = 0;
    qint64 inFile = 0;
    bool empty = true;

    const auto classes = m_db.AllClasses();
    if (!classes) {
        file.Close();
        fail(u"班级记录读取失败：%1"_s.arg(m_db.LastError()), error, MsgIcon::Error);
        return false;
    }
    for (const TClassRow &cls : *classes) {
        if (m_cancel) {
            file.Close();
            fail(u"操作被用户中止！"_s, hint, MsgIcon::Information);
            return false;
        }
        const auto students = m_db.StudentsOfClass(cls.id);
        if (!students) {
            file.Close();
            fail(u"考生记录读取失败：%1 %2 %3：%4"_s.arg(cls.school, cls.grade, cls.name, m_db.LastError()),
                 error, MsgIcon::Error);
            return false;
        }
        const QByteArray school = ToGbk(cls.school), grade = ToGbk(cls.grade), name = ToGbk(cls.name);
        for (const TStudentRow &s : *students) {
            const std::optional<QByteArray> sheet = store.Load({cls.school, cls.grade, cls.name, s.seat});
            if (sheet) {
                if (limitBytes > 0 && !empty && inFile + sheet->size() > limitBytes) {
                    const QFileInfo current(path);
                    QString folder = current.absolutePath();
                    QString next = NextVolumeName(current.fileName(), volume);
                    ++volume;
                    file.Close();
                    if (!NextVolume || !NextVolume(folder, next)) {
                        fail(u"答卷导出中止，请重新执行导出命令！"_s, hint, MsgIcon::Information);
                        return false;
                    }
                    path = BackupFilePath(QDir(folder).filePath(next));
                    if (!create(path))
                        return false;
                    inFile = 0;
                    empty = true;
                }
                // A name the file cannot hold makes this sheet fail; the backup goes on and
                // the summary counts it.
                if (file.WriteSheet(school, grade, name, s.seat, *sheet))
                    ++m_counts.Sheets;
                else
                    ++m_counts.SheetsFailed;
                empty = false;
                inFile += sheet->size();
                if (Progress)
                    Progress(maximum, ++position);
            }
            if (!file.WriteStudent(RecordOf(s, school, grade, name))) {
                file.Close();
                fail(u"备份文件:"_s + path + u" 建立错误，请重新指定！"_s, error, MsgIcon::Error);
                return false;
            }
            ++m_counts.Records;
        }
    }
    file.Close();
    m_ok = true;
    return true;
}

bool TBackuping::Restore(const QString &path)
{
    begin(Kind::Restore);
    const QString error = u"错误"_s;
    TDJBackup file;
    if (!file.Open(path, false) || !file.OpenStudents()) {
        fail(u"备份文件:"_s + path + u" 打开错误，请重新指定！"_s, error, MsgIcon::Error);
        return false;
    }
    TDJFile ownStore;
    if (!m_store)
        ownStore.SetRoot(m_root);
    TDJFile &store = m_store ? *m_store : ownStore;
    const quint64 size = file.StudentsSize();
    TDJStudent rec;
    bool ok = true;
    while (file.BytesDone() < size) {
        if (m_cancel) {
            fail(u"操作被用户中止！"_s, u"提示"_s, MsgIcon::Information);
            ok = false;
            break;
        }
        if (!file.ReadStudent(rec)) {
            fail(u"备份文件:"_s + path + u" 读取错误，还原被迫中止！"_s, error, MsgIcon::Error);
            ok = false;
            break;
        }
        if (rec.seat < 0)
            continue;
        const QString school = FromGbk(rec.school), grade = FromGbk(rec.grade), cls = FromGbk(rec.className);
        // The sheet in the store becomes the one of the backup, or none. The backup's
        // sheet is read whole and stored (replacing the old one in one step) before the
        // student's row: a read or a save that fails keeps the stored sheet and its row,
        // so a row never tells the marks of a sheet that is not there.
        quint64 sheetSize = 0;
        QByteArray sheet;
        const bool hasSheet = file.HasSheet(rec.school, rec.grade, rec.className, rec.seat, sheetSize);
        if (hasSheet && (!file.ReadSheet(rec.school, rec.grade, rec.className, rec.seat, sheet) ||
                         quint64(sheet.size()) != sheetSize || !store.Save({school, grade, cls, rec.seat}, sheet))) {
            ok = false;
            ++m_counts.SheetsFailed;
            Report(m_sink, u"答卷还原失败：%1 %2 %3 %4号"_s.arg(school, grade, cls).arg(rec.seat), error,
                   MsgIcon::Error);
            if (Progress)
                Progress(qint64(size), qint64(file.BytesDone()));
            continue;
        }
        const DbResult<int> classId = m_db.FindOrAddClass(school, grade, cls);
        const auto existing = classId ? m_db.Student(*classId, rec.seat) : std::nullopt;
        bool written = classId && existing;
        bool changed = false; // a record of state 0 leaves an existing row as it is
        if (written) {
            const TStudentRow row = RowOf(rec, *classId);
            if (!*existing) {
                written = changed = m_db.AddStudent(row);
            } else if (rec.state != 0) {
                written = changed = m_db.SetNameAndAllowID(row.classId, row.seat, row.name, row.allowId) &&
                                    m_db.SetScores(row);
            }
        }
        if (!written) {
            fail(u"考生记录还原失败：%1 %2 %3 %4号：%5"_s.arg(school, grade, cls)
                     .arg(rec.seat)
                     .arg(m_db.LastError()),
                 error, MsgIcon::Error);
            ok = false;
            break;
        }
        if (changed)
            ++m_counts.Records;
        if (hasSheet)
            ++m_counts.Sheets;
        else
            store.Delete({school, grade, cls, rec.seat});
        if (Progress)
            Progress(qint64(size), qint64(file.BytesDone()));
    }
    file.Close();
    m_ok = ok;
    return ok;
}

} // namespace exam
