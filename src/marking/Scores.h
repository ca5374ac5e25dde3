#pragma once
// The marking program's score work on the database: backup sets of Classes and Students
// inside the database (backup, restore, delete, list), and the export of every class's
// scores as a text file folder/school/grade/class.TXT. Messages go to a sink with the
// program's texts.
#include "Examdb.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace exam
{

class TPrompter;

// The columns an export can hold, in the order they are written.
enum TScoreColumn { scSeat, scName, scTotal, scChoice, scFillIn, scTyping, scOperate, scColumnCount };
QString ScoreColumnCaption(TScoreColumn column); // "座号", "姓名", "成绩", ...

// A school, grade or class name used as one folder or file name of an export: nothing that
// could lead out of the export folder.
bool UsableExportName(const QString &name);

// The label of a backup set taken at the given moment.
QString BackupTime(const QDateTime &when = QDateTime::currentDateTime());

// A label no set has yet: the current second, or a later one when that is taken.
QString UniqueBackupTime(TExamDb &db);
// Copies the current classes and students as one set (labelled `time`, or by
// UniqueBackupTime when empty); "学生成绩备份错误！" on failure.
bool BackupScores(TExamDb &db, TPrompter *sink, const QString &time = QString());
// Replaces classes and students by a set (students follow their classes to the new class
// numbers); "还原备份失败！" on failure, the tables then stay as they were. The caller
// takes a backup of the current state first (RestoreWithBackup does both, and restores
// only when that backup succeeded).
bool RestoreScores(TExamDb &db, const QString &time, TPrompter *sink);
bool RestoreWithBackup(TExamDb &db, const QString &time, TPrompter *sink);
// Removes a set; "删除备份失败！" on failure.
bool DeleteBackupSet(TExamDb &db, const QString &time, TPrompter *sink);
// The backup sets, each once.
DbResult<QStringList> BackupSets(TExamDb &db);

struct TExportResult {
    int Files = 0;
    int Skipped = 0;         // classes whose names cannot be folder or file names
    bool Ok = true;          // false on a database or write error
    QStringList FailedFiles; // files that could not be written (the others are)
};

// Writes one class's export file folder/school/grade/class + suffix, replacing an existing
// one, and counts it in `result`: as written, or as failed.
void WriteClassExport(const QString &folder, const TClassRow &cls, const QString &suffix,
                      const QByteArray &text, TExportResult &result);

// One file per class: a heading line with the captions of the chosen columns, then one
// line per student in seat order, fields separated by a tab; GBK text, CR LF line ends.
// An existing file is replaced.
TExportResult ExportScores(TExamDb &db, const QString &folder, const QList<TScoreColumn> &columns);

} // namespace exam
