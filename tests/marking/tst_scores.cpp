// Score backup sets (backup, restore, delete) and the per-class score export.
#include "Backends.h"
#include "Gbk.h"
#include "Messages.h"
#include "Scores.h"
#include "Storednames.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

struct TPupil {
    QString school, grade, cls, name;
    int seat, total;
};

// Everyone's (school, grade, class, seat, name, total), in a fixed order.
QStringList snapshot(TExamDb &db)
{
    QStringList out;
    const auto rows = db.StudentsWithClasses();
    for (const TStudentIdentity &s : *rows)
        out << u"%1|%2|%3|%4|%5|%6"_s.arg(s.school, s.grade, s.className)
                   .arg(s.student.seat)
                   .arg(s.student.name)
                   .arg(s.student.total);
    out.sort();
    return out;
}

void add(TExamDb &db, const TPupil &p)
{
    const auto id = db.FindOrAddClass(p.school, p.grade, p.cls);
    QVERIFY(id);
    TStudentRow r;
    r.classId = *id;
    r.seat = p.seat;
    r.name = p.name;
    r.total = p.total;
    r.choice = 1;
    r.fillIn = 2;
    r.typing = 3;
    r.operation = 4;
    QVERIFY(db.AddStudent(r));
}

} // namespace

class TestScores : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase() { testdb::DropPgDatabase(); }
    void restore_data();
    void restore();
    void exportFiles();
    void exportNameCannotSplit_data();
    void exportNameCannotSplit();
    void sameSecondBackups();
    void refusedRestore();
    void exportUnwritable();
};

void TestScores::restore_data()
{
    testdb::BackendRows();
}

void TestScores::restore()
{
    QFETCH(QString, backend);
    FRESH_DB(fresh, backend);
    TExamDb db(fresh.db());
    // Two schools with the same grade and class names; a third class numbered so that
    // the restore's new numbers meet the old ones.
    add(db, {u"一中"_s, u"初一"_s, u"1班"_s, u"甲"_s, 1, 90});
    add(db, {u"二中"_s, u"初一"_s, u"1班"_s, u"乙"_s, 1, 80});
    add(db, {u"二中"_s, u"初一"_s, u"2班"_s, u"丙"_s, 2, 70});
    add(db, {u"一中"_s, u"初二"_s, u"1班"_s, u"丁"_s, 3, 60});
    const QStringList before = snapshot(db);
    TCollectingPrompter sink;
    QVERIFY(BackupScores(db, &sink, u"2026-01-01 08:00:00"_s));

    // Change everything: classes renumbered and rows altered.
    QVERIFY(db.DeleteAllStudents());
    QVERIFY(db.DeleteAllClasses());
    add(db, {u"三中"_s, u"高一"_s, u"5班"_s, u"戊"_s, 9, 10});
    add(db, {u"二中"_s, u"初一"_s, u"1班"_s, u"新"_s, 1, 1});
    const QStringList changed = snapshot(db);

    QVERIFY(RestoreWithBackup(db, u"2026-01-01 08:00:00"_s, &sink));
    QCOMPARE(sink.texts(), QStringList());
    QCOMPARE(snapshot(db), before);
    QCOMPARE(db.AllStudents()->size(), 4); // no student lost his class
    QStringList sets = *BackupSets(db);
    QCOMPARE(sets.size(), 2); // the set taken just before the restore is listed

    // Back to the state before the restore, from the automatic set.
    sets.removeAll(u"2026-01-01 08:00:00"_s);
    QVERIFY(RestoreScores(db, sets.first(), &sink));
    QCOMPARE(snapshot(db), changed);

    QVERIFY(!RestoreScores(db, QString(), &sink));
    QCOMPARE(sink.texts(), QStringList{u"还原备份失败！"_s});
    QCOMPARE(snapshot(db), changed); // a failed restore leaves the tables as they were

    QVERIFY(DeleteBackupSet(db, u"2026-01-01 08:00:00"_s, &sink));
    QCOMPARE(*BackupSets(db), sets);
    QVERIFY(!DeleteBackupSet(db, QString(), &sink));
}

void TestScores::exportFiles()
{
    testdb::TFreshDb fresh(u"sqlite"_s);
    QVERIFY2(fresh.ok(), qPrintable(fresh.error()));
    TExamDb db(fresh.db());
    add(db, {u"一中"_s, u"初一"_s, u"1班"_s, u"乙"_s, 2, 80});
    add(db, {u"一中"_s, u"初一"_s, u"1班"_s, u"甲"_s, 1, 90});
    add(db, {u"一中"_s, u".."_s, u"1班"_s, u"丙"_s, 1, 70});
    add(db, {u"一中"_s, u"初一"_s, u"../../x"_s, u"丁"_s, 1, 70});
    QTemporaryDir dir;
    const QString out = dir.filePath(u"out"_s);
    const TExportResult r = ExportScores(db, out, {scSeat, scName, scTotal, scOperate});
    QVERIFY(r.Ok);
    QCOMPARE(r.Files, 1);
    QCOMPARE(r.Skipped, 2);
    QFile f(out + u"/一中/初一/1班.TXT"_s);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ToGbk(u"座号\t姓名\t成绩\t操作题成绩\r\n1\t甲\t90\t4\r\n2\t乙\t80\t4\r\n"_s));
    QVERIFY(!QFile::exists(dir.filePath(u"x.TXT"_s)));
}

void TestScores::exportNameCannotSplit_data()
{
    test::StoredNameRows();
}

void TestScores::exportNameCannotSplit()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    testdb::TFreshDb fresh(u"sqlite"_s);
    QVERIFY2(fresh.ok(), qPrintable(fresh.error()));
    TExamDb db(fresh.db());
    add(db, {u"一中"_s, u"初一"_s, u"1班"_s, name, 1, 90});
    add(db, {u"一中"_s, u"初一"_s, u"1班"_s, u"乙"_s, 2, 80});
    QTemporaryDir dir;
    const TExportResult r = ExportScores(db, dir.path(), {scSeat, scName, scTotal});
    QVERIFY(r.Ok);
    QFile f(dir.filePath(u"一中/初一/1班.TXT"_s));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ToGbk(QString(u"座号\t姓名\t成绩\r\n1\t"_s + shown + u"\t90\r\n2\t乙\t80\r\n"_s)));
}

void TestScores::sameSecondBackups()
{
    // Backups in quick succession get labels of their own; restoring one brings every
    // row back once.
    FRESH_DB(fresh, u"sqlite"_s);
    TExamDb db(fresh.db());
    add(db, {u"一中"_s, u"初一"_s, u"1班"_s, u"甲"_s, 1, 90});
    const QStringList before = snapshot(db);
    TCollectingPrompter sink;
    QVERIFY(BackupScores(db, &sink));
    QVERIFY(BackupScores(db, &sink));
    QVERIFY(BackupScores(db, &sink));
    const QStringList sets = *BackupSets(db);
    QCOMPARE(sets.size(), 3);
    QVERIFY(RestoreScores(db, sets.at(1), &sink));
    QCOMPARE(snapshot(db), before);
}

void TestScores::refusedRestore()
{
    // When the backup of the current scores fails, the restore does not run.
    FRESH_DB(fresh, u"sqlite"_s);
    TExamDb db(fresh.db());
    add(db, {u"一中"_s, u"初一"_s, u"1班"_s, u"甲"_s, 1, 90});
    TCollectingPrompter sink;
    QVERIFY(BackupScores(db, &sink, u"2026-01-01 08:00:00"_s));
    add(db, {u"一中"_s, u"初一"_s, u"1班"_s, u"乙"_s, 2, 80});
    const QStringList current = snapshot(db);
    QSqlQuery q(fresh.db());
    QVERIFY(q.exec(u"CREATE TRIGGER failing BEFORE INSERT ON StudentsBackup "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s));
    QVERIFY(!RestoreWithBackup(db, u"2026-01-01 08:00:00"_s, &sink));
    QCOMPARE(sink.texts(), QStringList{u"学生成绩备份错误！"_s});
    QCOMPARE(snapshot(db), current);
}

void TestScores::exportUnwritable()
{
    // A class whose file cannot be written is reported; the others are written.
    FRESH_DB(fresh, u"sqlite"_s);
    TExamDb db(fresh.db());
    add(db, {u"一中"_s, u"初一"_s, u"1班"_s, u"甲"_s, 1, 90});
    add(db, {u"二中"_s, u"初一"_s, u"1班"_s, u"乙"_s, 1, 80});
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"一中"_s)));
    QFile blocker(dir.filePath(u"一中/初一"_s)); // a file where the grade's folder belongs
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const TExportResult r = ExportScores(db, dir.path(), {scSeat, scName});
    QVERIFY(!r.Ok);
    QCOMPARE(r.Files, 1);
    QCOMPARE(r.FailedFiles.size(), 1);
    QVERIFY(r.FailedFiles.first().contains(u"1班.TXT"_s));
    QVERIFY(QFile::exists(dir.filePath(u"二中/初一/1班.TXT"_s)));
}

QTEST_GUILESS_MAIN(TestScores)
#include "tst_scores.moc"
