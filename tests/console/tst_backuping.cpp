// Answer-sheet backups: backup, export in volumes, restore, the size estimate.
#include "Backends.h"
#include "Backuping.h"
#include "Dbandstore.h"
#include "Djbackup.h"
#include "Djfile.h"
#include "Gbk.h"
#include "Messages.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

// Each private slot is one test, and each slot ending in _data feeds its rows to the test slot of
// the same name. The tests drive backup, volume naming, restore and the size estimate against
// temporary folders and fresh databases.
class TestBackuping : public QObject
{
    Q_OBJECT
private slots:
    void estimate_data();
    void estimate();
    void volumeNames_data();
    void volumeNames();
    void exportVolumes_data();
    void exportVolumes();
    void restoreRules();
    void unusableName();
};

void TestBackuping::estimate_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // The rows pin the estimate's steps: 500 and 0 bytes both read "6K", so small totals share one
    // lowest value, while 2000 bytes reads "8K".
    QTest::newRow("2000 bytes") << qint64(2000) << u"8K"_s;
    QTest::newRow("500 bytes") << qint64(500) << u"6K"_s;
    QTest::newRow("empty root") << qint64(0) << u"6K"_s;
    // Exactly 3 MiB (3 × 1048576 bytes) reads "3M": once the total reaches megabytes, the unit
    // changes from K to M.
    QTest::newRow("megabytes") << qint64(3 * 1048576) << u"3M"_s;
    // Over 4 GiB the whole total counts (its low 32 bits alone would give "1228M").
    QTest::newRow("5 GiB") << (qint64(5) << 30) << u"6144M"_s;
}

void TestBackuping::estimate()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    // With zero bytes no file or folder is made, so the walk sees only the empty root and counts 0
    // files and 0 folders.
    if (bytes > 0) {
        // Sparse files: the sizes count, the disk holds next to nothing.
        QDir().mkpath(dir.filePath(u"a/b"_s));
        QFile f(dir.filePath(u"a/b/1.DJF"_s));
        // The two halves are bytes/2 and bytes - bytes/2, so they add back to bytes even for an
        // odd count. For example, 2000 splits as 1000 + 1000.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(bytes / 2));
        QFile g(dir.filePath(u"a/2.DJF"_s));
        QVERIFY(g.open(QIODevice::WriteOnly) && g.resize(bytes - bytes / 2));
    }
    const TDirSize size = GetDirSize(dir.path());
    QCOMPARE(size.Total, bytes);
    QCOMPARE(size.Files, bytes > 0 ? 2 : 0);
    QCOMPARE(size.Folders, bytes > 0 ? 2 : 0);
    // The total goes through SizeEstimate and then SizeEstimateText. The next line shows that a
    // raw 1024 given straight to SizeEstimateText prints as the number alone, with no unit.
    QCOMPARE(SizeEstimateText(SizeEstimate(size.Total)), text);
    QCOMPARE(SizeEstimateText(1024), u"1024"_s);
}

void TestBackuping::volumeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("next");
    // Volume 0 appends "-1". A later volume strips its own "-N" suffix only when N equals the
    // volume passed in. So "x-5.DJB" as volume 1 keeps "-5" and gains "-2", while "a-9.DJB" as
    // volume 9 becomes "a-10.DJB".
    QTest::newRow("first") << u"2004-9-1.DJB"_s << 0 << u"2004-9-1-1.DJB"_s;
    QTest::newRow("second") << u"2004-9-1-1.DJB"_s << 1 << u"2004-9-1-2.DJB"_s;
    QTest::newRow("renamed volume keeps its number") << u"x-5.DJB"_s << 1 << u"x-5-2.DJB"_s;
    QTest::newRow("tenth") << u"a-9.DJB"_s << 9 << u"a-10.DJB"_s;
}

void TestBackuping::volumeNames()
{
    QFETCH(QString, name);
    QFETCH(int, volume);
    QFETCH(QString, next);
    QCOMPARE(NextVolumeName(name, volume), next);
}

void TestBackuping::exportVolumes_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QList<int>>("restoreOrder");
    QTest::addColumn<int>("cancelAt"); // volume request answered with cancel; -1 never
    for (const QString &b : testdb::Backends()) {
        // Restoring the volumes in order and then out of order shows that restore does not depend
        // on the order of the files.
        QTest::addRow("%s in order", qPrintable(b)) << b << QList<int>{0, 1, 2} << -1;
        QTest::addRow("%s reversed", qPrintable(b)) << b << QList<int>{2, 0, 1} << -1;
        // A cancel at the second request leaves only two files, so the restore order may use only
        // indices 0 and 1.
        QTest::addRow("%s cancelled at the second volume", qPrintable(b)) << b << QList<int>{1, 0} << 2;
    }
}

void TestBackuping::exportVolumes()
{
    QFETCH(QString, backend);
    QFETCH(QList<int>, restoreOrder);
    QFETCH(int, cancelAt);
    QTemporaryDir dir;
    QList<QByteArray> sheets;
    QStringList exported;
    {
        FRESH_DB(fresh, backend);
        TExamDb db(fresh.db());
        TDJFile store;
        QVERIFY(store.SetRoot(dir.filePath(u"root"_s)));
        // One class gets four students. Seat 4 has a row but no sheet, so rows and sheets can be
        // counted apart after restore.
        const auto id = db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
        QVERIFY(id);
        for (int seat = 1; seat <= 4; ++seat) {
            TStudentRow r = testdb::StudentRow(*id, seat, u"学生%1"_s.arg(seat), u"T%1"_s.arg(seat), 7);
            r.total = 10 * seat;
            r.typing = seat;
            QVERIFY(db.AddStudent(r));
            if (seat == 4)
                continue; // no sheet
            QByteArray sheet(600 * 1024, Qt::Uninitialized);
            for (char &c : sheet)
                c = char(QRandomGenerator::global()->bounded(256));
            sheets << sheet;
            QVERIFY(store.Save({u"一中"_s, u"初一"_s, u"1班"_s, seat}, sheet));
        }
        TCollectingPrompter sink;
        TBackuping run(db, store.Root(), &sink);
        int asked = 0;
        QList<qint64> progress;
        // Each progress call appends a (max, pos) pair, so the last two entries are the final
        // call's values.
        run.Progress = [&](qint64 max, qint64 pos) { progress << max << pos; };
        QStringList offered;
        // NextVolume runs once for each volume after the first. It gets the folder and name by
        // reference and may change them, and returning false stops the export.
        run.NextVolume = [&](QString &folder, QString &name) {
            ++asked;
            offered << QDir(folder).filePath(name);
            if (asked == cancelAt)
                return false;
            if (asked == 2)
                folder = dir.filePath(u"other"_s); // the user may pick another folder
            // Returning mkpath's result means a folder that cannot be made answers false, just as
            // a cancel does.
            return QDir().mkpath(folder);
        };
        QVERIFY(QDir().mkpath(dir.filePath(u"out"_s)));
        // The path is given without an extension, and the first file comes out as out/name.DJB.
        const bool done = run.Backup(dir.filePath(u"out/name"_s), 1024 * 1024);
        QCOMPARE(done, cancelAt < 0);
        exported = run.Written();
        // The first question offers name-1.DJB in the same folder: the first file, name.DJB, is
        // written without asking.
        QCOMPARE(offered.first(), dir.filePath(u"out/name-1.DJB"_s));
        if (cancelAt < 0) {
            QCOMPARE(exported,
                     (QStringList{dir.filePath(u"out/name.DJB"_s), dir.filePath(u"out/name-1.DJB"_s),
                                  dir.filePath(u"other/name-2.DJB"_s)}));
            // The final progress pair is {3, 3}, which matches three sheets out of three.
            QCOMPARE(progress.mid(progress.size() - 2), (QList<qint64>{3, 3}));
            QVERIFY(sink.texts().isEmpty());
        } else {
            // Cancelled at the second request, two files are written (name.DJB and name-1.DJB),
            // and the abort message is shown once.
            QCOMPARE(exported.size(), 2);
            QCOMPARE(sink.texts(), QStringList{u"答卷导出中止，请重新执行导出命令！"_s});
        }
    }
    // Restore into an empty database and an empty store.
    FRESH_DB(target, backend);
    TExamDb db(target.db());
    TDJFile store;
    QVERIFY(store.SetRoot(dir.filePath(u"restored"_s)));
    TCollectingPrompter sink;
    TBackuping run(db, store.Root(), &sink);
    for (int i : restoreOrder)
        QVERIFY(run.Restore(exported.at(i)));
    QVERIFY(sink.texts().isEmpty());
    // After a cancel, seat 3's sheet is missing: it would have been in the third volume, which was
    // never written.
    const int restoredSheets = cancelAt < 0 ? 3 : 2;
    for (int seat = 1; seat <= 3; ++seat) {
        const auto sheet = store.Load({u"一中"_s, u"初一"_s, u"1班"_s, seat});
        QCOMPARE(sheet.has_value(), seat <= restoredSheets);
        if (sheet)
            QVERIFY(*sheet == sheets.at(seat - 1));
    }
    const auto classId = db.FindClass(u"一中"_s, u"初一"_s, u"1班"_s);
    QVERIFY(classId && *classId > 0);
    const auto students = db.StudentsOfClass(*classId);
    // A cancelled export brings back only two of the four rows, so the rows meant for the
    // unwritten volume are missing as well.
    QCOMPARE(students->size(), cancelAt < 0 ? 4 : 2);
    QCOMPARE(students->first().name, u"学生1"_s);
    QCOMPARE(students->first().allowId, u"T1"_s);
    QCOMPARE(students->first().state, 7);
    QCOMPARE(students->first().total, 10);
    QCOMPARE(students->first().typing, 1);
}

void TestBackuping::restoreRules()
{
    FRESH_DB(fresh, u"sqlite"_s);
    testdb::TDbAndStore fx(fresh.db());
    QVERIFY(fx.ready);
    const QByteArray school = ToGbk(u"一中"_s), grade = ToGbk(u"初一"_s), cls = ToGbk(u"1班"_s);
    const QString path = fx.dir.filePath(u"hand.DJB"_s);
    {
        // The backup file is built by hand, so the restore meets records that Backup itself would
        // not write.
        TDJBackup file;
        QVERIFY(file.Create(path));
        QVERIFY(file.OpenStudents());
        TDJStudent skipped{school, grade, cls, -1, "neg", "N", 7, 1, 1, 1, 1, 1};
        TDJStudent zeroState{school, grade, cls, 1, ToGbk(u"新名"_s), "Z", 0, 0, 0, 0, 0, 0};
        TDJStudent fresh2{school, grade, cls, 2, ToGbk(u"乙"_s), "B", 8, 50, 10, 20, 10, 10};
        QVERIFY(file.WriteStudent(skipped));
        QVERIFY(file.WriteStudent(zeroState));
        QVERIFY(file.WriteStudent(fresh2));
        // Only seat 2 gets a sheet in the file. Seat 1 has a record but no sheet.
        QVERIFY(file.WriteSheet(school, grade, cls, 2, "sheet of two"));
        file.Close();
    }
    // Before the restore, the database already holds seat 1 with state 5 and the store holds a
    // sheet for it, so the restore must choose what to do with both.
    const auto id = fx.db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    TStudentRow r = testdb::StudentRow(*id, 1, u"原名"_s, QString(), 5);
    QVERIFY(fx.db.AddStudent(r));
    QVERIFY(fx.store.Save({u"一中"_s, u"初一"_s, u"1班"_s, 1}, "old sheet"));

    TCollectingPrompter sink;
    TBackuping run(fx.db, fx.store.Root(), &sink);
    QVERIFY(run.Restore(path));
    const auto rows = fx.db.StudentsOfClass(*id);
    QCOMPARE(rows->size(), 2);             // the record with seat -1 is skipped
    QCOMPARE(rows->at(0).name, u"原名"_s); // state 0 leaves the row alone
    QCOMPARE(rows->at(0).state, 5);
    QCOMPARE(rows->at(1).name, u"乙"_s);
    QCOMPARE(rows->at(1).fillIn, 10);
    QCOMPARE(rows->at(1).choice, 20);
    QVERIFY(!fx.store.GetSize({u"一中"_s, u"初一"_s, u"1班"_s, 1})); // no sheet in the backup: removed
    QCOMPARE(*fx.store.Load({u"一中"_s, u"初一"_s, u"1班"_s, 2}), QByteArray("sheet of two"));
    // One record and one sheet are counted: the skipped seat -1 record and the state-0 record are
    // not.
    QCOMPARE(run.Summary(), u"还原完成：还原了1条考生记录、1份答卷。"_s);

    // A sheet that cannot be stored keeps the sheet there was and its row (the row is
    // written only after its sheet), and the failure is told.
    QVERIFY(fx.store.Save({u"一中"_s, u"初一"_s, u"1班"_s, 2}, "current sheet"));
    fx.store.SetWriteLimitForTest(4);
    // SetStore points the run at this store object, the one whose write limit was just set.
    run.SetStore(&fx.store);
    QVERIFY(!run.Restore(path));
    QCOMPARE(*fx.store.Load({u"一中"_s, u"初一"_s, u"1班"_s, 2}), QByteArray("current sheet"));
    QCOMPARE(sink.texts().last(), u"答卷还原失败：一中 初一 1班 2号"_s);
    // Zero records are restored because seat 2's row is written only after its sheet, and that
    // sheet failed.
    QCOMPARE(run.Summary(), u"还原未完成：还原了0条考生记录、0份答卷，1份答卷未能还原。"_s);
    fx.store.SetWriteLimitForTest(-1);

    // A file that does not exist fails when it is opened, and the message names the path it was
    // given.
    QVERIFY(!run.Restore(fx.dir.filePath(u"none.DJB"_s)));
    QCOMPARE(sink.texts().last(),
             u"备份文件:"_s + fx.dir.filePath(u"none.DJB"_s) + u" 打开错误，请重新指定！"_s);
}

// A class whose name a backup file cannot hold ("!" is not allowed there) loses its sheet
// from the backup; the backup goes on, and its summary says how many sheets were lost.
void TestBackuping::unusableName()
{
    FRESH_DB(fresh, u"sqlite"_s);
    testdb::TDbAndStore fx(fresh.db());
    QVERIFY(fx.ready);
    // The second class name has "!" in it, which a backup file cannot hold. Both classes get one
    // student and one sheet.
    for (const QString &cls : {u"1班"_s, u"2!班"_s}) {
        const auto id = fx.db.AddClass(u"一中"_s, u"初一"_s, cls);
        QVERIFY(id);
        QVERIFY(fx.db.AddStudent(testdb::StudentRow(*id, 1, u"甲"_s)));
        QVERIFY(fx.store.Save({u"一中"_s, u"初一"_s, cls, 1}, "sheet"));
    }
    TCollectingPrompter sink;
    TBackuping run(fx.db, fx.store.Root(), &sink);
    QVERIFY(run.Backup(fx.dir.filePath(u"b.DJB"_s)));
    QVERIFY(sink.texts().isEmpty());
    // One sheet is written and one is lost, yet Backup returns true and nothing is shown: the loss
    // appears only in the counts and the summary.
    QCOMPARE(run.Counts().Sheets, 1);
    QCOMPARE(run.Counts().SheetsFailed, 1);
    QCOMPARE(run.Summary(), u"备份完成：写入了1份答卷、2条考生记录，1份答卷未能写入。"_s);
}

QTEST_GUILESS_MAIN(TestBackuping)
#include "tst_backuping.moc"
