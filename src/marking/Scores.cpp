/*
 * Backs up, restores, deletes and lists score backup sets through TExamDb, reporting each failure
 * to the sink in the program's own texts, and exports the scores as one tab-separated GBK text
 * file per class. ExportScores builds the heading once from the chosen columns. It skips any class
 * whose school, grade or class name fails UsableExportName, formats each student's fields through
 * value, and hands the text to WriteClassExport, which creates the folders and writes the file. A
 * database error ends the export at once with Ok false, while a write error only marks that one
 * file and the loop goes on.
 */
#include "Scores.h"

#include "Gbk.h"
#include "Oneline.h"
#include "Messages.h"

#include <QDir>
#include <QSaveFile>
#include <QThread>
#include <QTime>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

// Formats one field of a student's line; the default branch covers scOperate and any value the
// switch does not list.
QByteArray value(const TStudentRow &s, TScoreColumn c)
{
    switch (c) {
    case scSeat:
        return QByteArray::number(s.seat);
    case scName:
        // A tab or a line end in a stored name would add a column or a line.
        return SpacedControls(ToGbk(s.name));
    case scTotal:
        return QByteArray::number(s.total);
    case scChoice:
        return QByteArray::number(s.choice);
    case scFillIn:
        return QByteArray::number(s.fillIn);
    case scTyping:
        return QByteArray::number(s.typing);
    default:
        return QByteArray::number(s.operation);
    }
}

} // namespace

bool UsableExportName(const QString &name)
{
    // "." and ".." would name the export folder itself or lead out to its parent.
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return false;
    // Path separators, the drive colon, the other characters Windows file names may not hold, and
    // control characters are refused.
    for (QChar c : name)
        if (QStringView(u"\\/:*?\"<>|").contains(c) || c.unicode() < 0x20)
            return false;
    return true;
}

QString ScoreColumnCaption(TScoreColumn column)
{
    static const QString captions[scColumnCount] = {u"座号"_s,       u"姓名"_s,       u"成绩"_s,
                                                    u"选择题成绩"_s, u"填空题成绩"_s, u"文字录入成绩"_s,
                                                    u"操作题成绩"_s};
    // A column out of range, such as scColumnCount, gets an empty caption instead of a read past
    // the array.
    return column >= 0 && column < scColumnCount ? captions[column] : QString();
}

QString BackupTime(const QDateTime &when)
{
    // The label has a resolution of one second, so two calls within the same second give the same
    // label.
    return when.toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

QString UniqueBackupTime(TExamDb &db)
{
    // Two sets under one label would merge, and a restore of it would double every row:
    // while the label of this second is taken, wait for the next one.
    const QStringList taken = db.BackupTimes().value_or(QStringList());
    QString time = BackupTime();
    while (taken.contains(time)) {
        // Sleeps to the start of the next second: at 250 ms into the current second it sleeps 750
        // ms.
        QThread::msleep(std::max<qint64>(1, 1000 - QTime::currentTime().msec()));
        time = BackupTime();
    }
    return time;
}

bool BackupScores(TExamDb &db, TPrompter *sink, const QString &timeIn)
{
    // A label given by the caller is used as it is, without being checked against the taken ones.
    const QString time = timeIn.isEmpty() ? UniqueBackupTime(db) : timeIn;
    if (db.CreateBackup(time))
        return true;
    Report(sink, u"学生成绩备份错误！"_s, u"提示"_s, MsgIcon::Error);
    return false;
}

bool RestoreScores(TExamDb &db, const QString &time, TPrompter *sink)
{
    // An empty label fails without reaching the database.
    if (!time.isEmpty() && db.RestoreBackup(time))
        return true;
    Report(sink, u"还原备份失败！"_s, u"提示"_s, MsgIcon::Error);
    return false;
}

bool RestoreWithBackup(TExamDb &db, const QString &time, TPrompter *sink)
{
    // Without a backup of the current scores a restore would lose them for good.
    return BackupScores(db, sink) && RestoreScores(db, time, sink);
}

bool DeleteBackupSet(TExamDb &db, const QString &time, TPrompter *sink)
{
    if (time.isEmpty()) {
        Report(sink, u"还原备份失败！"_s, u"提示"_s, MsgIcon::Error);
        return false;
    }
    if (db.DeleteBackup(time))
        return true;
    Report(sink, u"删除备份失败！"_s, u"提示"_s, MsgIcon::Error);
    return false;
}

DbResult<QStringList> BackupSets(TExamDb &db)
{
    return db.BackupTimes();
}

TExportResult ExportScores(TExamDb &db, const QString &folder, const QList<TScoreColumn> &columns)
{
    TExportResult result;
    const auto classes = db.AllClasses();
    // When the classes cannot be read, nothing is written and Files stays 0.
    if (!classes) {
        result.Ok = false;
        return result;
    }
    QByteArray heading;
    for (TScoreColumn c : columns)
        heading += (heading.isEmpty() ? QByteArray() : QByteArray("\t")) + ToGbk(ScoreColumnCaption(c));
    heading += "\r\n";
    for (const TClassRow &cls : *classes) {
        if (!UsableExportName(cls.school) || !UsableExportName(cls.grade) || !UsableExportName(cls.name)) {
            ++result.Skipped;
            continue;
        }
        // A skipped class's students are never read.
        const auto students = db.StudentsOfClass(cls.id);
        if (!students) {
            result.Ok = false;
            // Files written before this error stay on disk and are counted in Files.
            return result;
        }
        QByteArray text = heading;
        for (const TStudentRow &s : *students) {
            QByteArray line;
            for (qsizetype i = 0; i < columns.size(); ++i)
                line += (i ? QByteArray("\t") : QByteArray()) + value(s, columns[i]);
            text += line + "\r\n";
        }
        WriteClassExport(folder, cls, u".TXT"_s, text, result);
    }
    return result;
}

void WriteClassExport(const QString &folder, const TClassRow &cls, const QString &suffix,
                      const QByteArray &text, TExportResult &result)
{
    // mkpath creates every missing level of folder/school/grade and also succeeds when the folder
    // already exists.
    const QString dir = QDir(folder).filePath(cls.school + u'/' + cls.grade);
    QSaveFile file(dir + u'/' + cls.name + suffix);
    // The folder must exist before open. QSaveFile replaces the target only on commit, so a short
    // write or a failed commit leaves an existing export as it was.
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size() ||
        !file.commit()) {
        result.Ok = false;
        result.FailedFiles << QDir::toNativeSeparators(file.fileName());
        return;
    }
    ++result.Files;
}

} // namespace exam
