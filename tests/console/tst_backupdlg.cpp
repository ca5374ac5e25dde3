// The answer-sheet backup windows offscreen: what "开始备份" and "开始还原" do with each
// kind of file name, their messages and questions, the default buttons, the size
// estimates of the backup and export dialogs, and cancelling a running backup.
#include "Files.h"
#include "Modal.h"
#include "Recordingprompter.h"
#include "Sessionfixture.h"

#include "Backupdlg.h"
#include "Backuping.h"
#include "Djbackup.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

using namespace exam;
using namespace fixture;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace
{

// The number of student records in a backup file, -1 when it is no backup.
int backupRecords(const QString &path)
{
    TDJBackup file;
    if (!file.Open(path, false) || !file.OpenStudents())
        return -1;
    return int(file.StudentsSize() / 128);
}

// Backs the world's sheets and students up into `path` (no limit, nothing asked); whether
// the backup succeeded.
bool backUp(TWorld &world, const QString &path)
{
    TRecordingPrompter quiet(TAnswer::No);
    TBackupingDlg run(world.session->Db(), world.session->Store().Root(), TBackupingDlg::Mode::Backup, path,
                      0, &quiet);
    run.Run();
    return run.Succeeded();
}

} // namespace

class tst_BackupDlg : public QObject
{
    Q_OBJECT
private slots:
    void backupStart_data();
    void backupStart();
    void databaseErrors_data();
    void databaseErrors();
    void backupCancelled();
    void estimates_data();
    void estimates();
    void restoreStart_data();
    void restoreStart();
    void dateFileName_data();
    void dateFileName();
    void defaultNames_data();
    void defaultNames();
};

// ---- TBackupDlg "开始备份" --------------------------------------------------------------

void tst_BackupDlg::backupStart_data()
{
    QTest::addColumn<QString>("file");        // the file field, relative to the fixture
    QTest::addColumn<bool>("existing");       // the file is there before
    QTest::addColumn<QList<bool>>("answers"); // to the questions
    QTest::addColumn<QString>("written");     // the backup file, relative; empty: none
    QTest::addColumn<QStringList>("said");    // every message ("%1" the full path)
    QTest::addColumn<QString>("status");      // the status line afterwards
    const QString idle = u"按[开始备份]按钮开始备份"_s;
    const QString done = u"备份完成：写入了1份答卷、4条考生记录。"_s;
    QTest::newRow("new file") << u"out/b.DJB"_s << false << QList<bool>{} << u"out/b.DJB"_s << QStringList{}
                              << done;
    QTest::newRow("extension appended")
        << u"out/b"_s << false << QList<bool>{} << u"out/b.DJB"_s << QStringList{} << done;
    QTest::newRow("lower-case extension kept")
        << u"out/b.djb"_s << false << QList<bool>{} << u"out/b.djb"_s << QStringList{} << done;
    QTest::newRow("empty name") << u""_s << false << QList<bool>{} << QString()
                                << QStringList{u"备份文件名错误，请重新指定！"_s} << idle;
    QTest::newRow("folder under a file") << u"plain/b.DJB"_s << false << QList<bool>{} << QString()
                                         << QStringList{u"备份文件名错误，请重新指定！"_s} << idle;
    QTest::newRow("existing, No") << u"out/b.DJB"_s << true << QList<bool>{false} << QString()
                                  << QStringList{u"文件:%1 已经存在，你要删除该文件吗？"_s} << idle;
    QTest::newRow("existing, Yes") << u"out/b.DJB"_s << true << QList<bool>{true} << u"out/b.DJB"_s
                                   << QStringList{u"文件:%1 已经存在，你要删除该文件吗？"_s} << done;
}

void tst_BackupDlg::backupStart()
{
    QFETCH(QString, file);
    QFETCH(bool, existing);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, written);
    QFETCH(QStringList, said);
    QFETCH(QString, status);
    TWorld world;
    QVERIFY(world.ready);
    QVERIFY(world.session->Store().Save({kSchool, kGrade, kClass, 2}, QByteArray(1000, 's')));
    QVERIFY(test::WriteFile(world.dir.filePath(u"plain"_s), "not a folder"));
    const QString path = file.isEmpty() ? QString() : world.dir.filePath(file);
    if (existing) {
        QVERIFY(QDir().mkpath(world.dir.filePath(u"out"_s)));
        QVERIFY(test::WriteFile(path, "old"));
    }
    TRecordingPrompter prompter(TAnswer::No);
    for (const bool yes : answers)
        prompter.answers << (yes ? TAnswer::Yes : TAnswer::No);
    TBackupDlg dlg(world.session->Db(), world.session->Store().Root(), &prompter);
    QCOMPARE(dlg.windowTitle(), u"备份答卷"_s);
    QVERIFY(dlg.findChild<QPushButton *>(u"FStart"_s)->isDefault());
    QCOMPARE(dlg.findChild<QLabel *>(u"FStatus"_s)->text(), u"按[开始备份]按钮开始备份"_s);
    QVERIFY(dlg.findChild<QLineEdit *>(u"FFile"_s)
                ->text()
                .startsWith(QDir::toNativeSeparators(world.dir.filePath(u"答卷备份/"_s))));
    QVERIFY(dlg.findChild<QLineEdit *>(u"FFile"_s)->text().endsWith(u".DJB"_s));
    dlg.findChild<QLineEdit *>(u"FFile"_s)->setText(path);
    dlg.findChild<QPushButton *>(u"FStart"_s)->click();
    QStringList expected;
    for (const QString &s : said)
        expected << (s.contains(u"%1"_s) ? s.arg(path) : s);
    QCOMPARE(prompter.texts(), expected);
    for (const auto &s : prompter.said)
        QCOMPARE(s.caption, s.question ? u"删除文件"_s : u"错误"_s);
    if (written.isEmpty()) {
        if (existing) { // the old file stays as it was
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
        }
        QVERIFY(!QFileInfo::exists(world.dir.filePath(u"out/b.DJB"_s)) || existing);
    } else {
        QCOMPARE(backupRecords(world.dir.filePath(written)), 4); // every student of the database
        TDJBackup backup;
        QVERIFY(backup.Open(world.dir.filePath(written), false));
        quint64 size = 0;
        QVERIFY(backup.HasSheet(ToGbk(kSchool), ToGbk(kGrade), ToGbk(kClass), 2, size));
        QCOMPARE(size, 1000u);
    }
    QCOMPARE(dlg.findChild<QLabel *>(u"FStatus"_s)->text(), status);
    QCOMPARE(dlg.result(), 0); // the dialog stays open for another run
}

// A database that cannot be read stops the backup with a message, and the dialog says so
// with what was written before; a restore into a database that refuses its rows likewise.
void tst_BackupDlg::databaseErrors_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("said");   // the message; "%1" the database's own words
    QTest::addColumn<QString>("status"); // the dialog's status line
    QTest::newRow("backup") << false << u"班级记录读取失败：%1"_s
                            << u"备份未完成：班级记录读取失败：%1（写入了0份答卷、0条考生记录）"_s;
    QTest::newRow("restore") << true << u"考生记录还原失败：实验中学 初一 1班 1号：%1"_s
                             << u"还原未完成：考生记录还原失败：实验中学 初一 1班 1号：%1"
                                u"（还原了0条考生记录、0份答卷）"_s;
}

void tst_BackupDlg::databaseErrors()
{
    QFETCH(bool, restore);
    QFETCH(QString, said);
    QFETCH(QString, status);
    TWorld world;
    QVERIFY(world.ready);
    auto &store = world.session->Store();
    QVERIFY(store.Save({kSchool, kGrade, kClass, 2}, "sheet two"));
    const QString path = world.dir.filePath(u"b.DJB"_s);
    if (restore) {
        QVERIFY(backUp(world, path));
    }
    QSqlQuery(world.session->Db().Database())
        .exec(restore ? u"DROP TABLE \"Students\""_s : u"DROP TABLE \"Classes\""_s);
    TRecordingPrompter prompter(TAnswer::No);
    QString shown;
    if (restore) {
        TRestoreDlg dlg(world.session->Db(), store.Root(), &prompter);
        dlg.findChild<QLineEdit *>(u"FFile"_s)->setText(path);
        dlg.findChild<QPushButton *>(u"FStart"_s)->click();
        shown = dlg.findChild<QLabel *>(u"FStatus"_s)->text();
    } else {
        TBackupDlg dlg(world.session->Db(), store.Root(), &prompter);
        dlg.findChild<QLineEdit *>(u"FFile"_s)->setText(path);
        dlg.findChild<QPushButton *>(u"FStart"_s)->click();
        shown = dlg.findChild<QLabel *>(u"FStatus"_s)->text();
    }
    QCOMPARE(prompter.said.size(), 1);
    QCOMPARE(prompter.said[0].caption, u"错误"_s);
    // The database's own words follow the system's text; they are not the test's to fix.
    const QString prefix = said.section(u"%1"_s, 0, 0);
    QVERIFY2(prompter.said[0].text.startsWith(prefix) && prompter.said[0].text.size() > prefix.size(),
             qPrintable(prompter.said[0].text));
    const QString dbWords = prompter.said[0].text.mid(prefix.size());
    QCOMPARE(prompter.said[0].text, said.arg(dbWords));
    QCOMPARE(shown, status.arg(dbWords));
    // A restore that stopped leaves the stored sheet as it was.
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 2}).value_or(QByteArray()), QByteArray("sheet two"));
}

// "取消(&C)" of the running backup acts before the next class: the file holds the first
// class only, and the teacher is told.
void tst_BackupDlg::backupCancelled()
{
    TWorld world;
    QVERIFY(world.ready);
    for (int seat = 1; seat <= 3; ++seat)
        QVERIFY(world.session->Store().Save({kSchool, kGrade, kClass, seat}, QByteArray(1000, 's')));
    QVERIFY(world.session->Store().Save({kSchool, u"初二"_s, u"2班"_s, 1}, QByteArray(1000, 't')));
    TRecordingPrompter prompter(TAnswer::No);
    const QString path = world.dir.filePath(u"cut.DJB"_s);
    TBackupingDlg run(world.session->Db(), world.session->Store().Root(), TBackupingDlg::Mode::Backup, path,
                      0, &prompter);
    QCOMPARE(run.windowTitle(), u"正在备份..."_s);
    QVERIFY(run.findChild<QPushButton *>(u"FCancel"_s)->isDefault());
    QCOMPARE(run.findChild<QPushButton *>(u"FCancel"_s)->text(), u"取消(&C)"_s);
    // Shown, the dialog starts its run next; the click waits in the queue until the run
    // lets events through after its first sheet.
    run.show();
    QTimer::singleShot(0, run.findChild<QPushButton *>(u"FCancel"_s), &QPushButton::click);
    run.exec();
    QVERIFY(!run.Succeeded());
    QCOMPARE(prompter.texts(), QStringList{u"操作被用户中止！"_s});
    QCOMPARE(prompter.said.value(0).caption, u"提示"_s);
    QCOMPARE(backupRecords(path), 3); // the first class's students, then the stop
    TDJBackup backup;
    QVERIFY(backup.Open(path, false));
    quint64 size = 0;
    QVERIFY(!backup.HasSheet(ToGbk(kSchool), ToGbk(u"初二"_s), ToGbk(u"2班"_s), 1, size));
}

// ---- size estimates -----------------------------------------------------------------

void tst_BackupDlg::estimates_data()
{
    QTest::addColumn<bool>("exportDlg");
    QTest::addColumn<qint64>("bytes"); // one sheet of that size (sparse)
    QTest::addColumn<QString>("space");
    QTest::newRow("backup, 2000 bytes") << false << qint64(2000) << u"8K"_s;
    QTest::newRow("export, 2000 bytes") << true << qint64(2000) << u"8K"_s;
    QTest::newRow("backup, 5 GiB") << false << (qint64(5) << 30) << u"6144M"_s;
    // The export's estimate takes the whole total too, not its low 32 bits ("1228M").
    QTest::newRow("export, 5 GiB") << true << (qint64(5) << 30) << u"6144M"_s;
}

void tst_BackupDlg::estimates()
{
    QFETCH(bool, exportDlg);
    QFETCH(qint64, bytes);
    QFETCH(QString, space);
    TWorld world;
    QVERIFY(world.ready);
    QVERIFY(world.session->Store().Save({kSchool, kGrade, kClass, 1}, "x"));
    {
        QFile sheet(world.session->Store().SheetPath({kSchool, kGrade, kClass, 1}));
        QVERIFY(sheet.open(QIODevice::ReadWrite) && sheet.resize(bytes));
    }
    TRecordingPrompter prompter(TAnswer::No);
    if (exportDlg) {
        TExportDJDlg dlg(world.session->Db(), world.session->Store().Root(), &prompter);
        QCOMPARE(dlg.findChild<QComboBox *>(u"FLimit"_s)->currentText(), u"512"_s);
        QCOMPARE(dlg.findChild<QLabel *>(u"FStatus"_s)->text(), u"按[导出答卷]按钮开始导出"_s);
        QVERIFY(dlg.findChild<QLineEdit *>(u"FName"_s)->text().endsWith(u".DJB"_s));
        QTRY_COMPARE(dlg.findChild<QLabel *>(u"FSpace"_s)->text(), space); // 100 ms after opening
    } else {
        TBackupDlg dlg(world.session->Db(), world.session->Store().Root(), &prompter);
        QTRY_COMPARE(dlg.findChild<QLabel *>(u"FSpace"_s)->text(), space);
        QCOMPARE(dlg.findChild<QLabel *>(u"FFiles"_s)->text(), u"1"_s);
        QCOMPARE(dlg.findChild<QLabel *>(u"FFolders"_s)->text(), u"3"_s); // school, grade, class
        QVERIFY(dlg.findChild<QPushButton *>(u"FStart"_s)->isEnabled() &&
                dlg.findChild<QPushButton *>(u"FClose"_s)->isEnabled());
        QCOMPARE(dlg.findChild<QLabel *>(u"FStatus"_s)->text(), u"按[开始备份]按钮开始备份"_s);
    }
    QVERIFY(prompter.said.isEmpty());
}

// ---- TRestoreDlg "开始还原" -------------------------------------------------------------

void tst_BackupDlg::restoreStart_data()
{
    QTest::addColumn<QString>("file"); // "backup": a backup of the fixture; "junk"; "missing"; ""
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("status"); // the status line afterwards ("%1" the path)
    QTest::newRow("backup file") << u"backup"_s << QStringList{} << true
                                 << u"还原完成：还原了4条考生记录、1份答卷。"_s;
    QTest::newRow("missing file") << u"missing"_s << QStringList{u"文件:%1 找不到，请重新指定！"_s} << false
                                  << QString();
    QTest::newRow("empty field") << u""_s << QStringList{u"文件: 找不到，请重新指定！"_s} << false
                                 << QString();
    QTest::newRow("a folder") << u"folder"_s << QStringList{u"文件:%1 找不到，请重新指定！"_s} << false
                              << QString();
    QTest::newRow("not a backup")
        << u"junk"_s << QStringList{u"备份文件:%1 打开错误，请重新指定！"_s} << false
        << u"还原未完成：备份文件:%1 打开错误，请重新指定！（还原了0条考生记录、0份答卷）"_s;
}

void tst_BackupDlg::restoreStart()
{
    QFETCH(QString, file);
    QFETCH(QStringList, said);
    QFETCH(bool, restored);
    QFETCH(QString, status);
    TWorld world;
    QVERIFY(world.ready);
    auto &store = world.session->Store();
    QVERIFY(store.Save({kSchool, kGrade, kClass, 2}, "sheet two"));
    QString path = file.isEmpty() ? QString() : world.dir.filePath(file + u".DJB"_s);
    if (file == u"backup"_s) {
        QVERIFY(backUp(world, path));
    } else if (file == u"junk"_s) {
        QVERIFY(test::WriteFile(path, QByteArray(4096, 'j')));
    } else if (file == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
    }
    // What the restore brings back: the sheet and the student's state.
    QVERIFY(store.Delete({kSchool, kGrade, kClass, 2}));
    QVERIFY(world.session->Db().DeleteAllStudents());
    TRecordingPrompter prompter(TAnswer::No);
    TRestoreDlg dlg(world.session->Db(), store.Root(), &prompter);
    QCOMPARE(dlg.windowTitle(), u"还原"_s);
    QVERIFY(dlg.findChild<QPushButton *>(u"FStart"_s)->isDefault());
    QCOMPARE(dlg.findChild<QPushButton *>(u"FStart"_s)->text(), u"开始还原"_s);
    QCOMPARE(dlg.findChild<QPushButton *>(u"FBrowse"_s)->text(), u"浏览(&B)..."_s);
    const QStringList notes{u"1.还原的对象可以是备份生成的文件，或是导出"_s, u"答卷生成的文件."_s,
                            u"2.若导出生成的多个文件，必须逐个还原."_s};
    bool noted = false;
    for (const QLabel *l : dlg.findChildren<QLabel *>())
        noted = noted || l->text() == notes.join(u'\n');
    QVERIFY(noted);
    dlg.findChild<QLineEdit *>(u"FFile"_s)->setText(QDir::toNativeSeparators(path));
    dlg.findChild<QPushButton *>(u"FStart"_s)->click();
    QStringList expected;
    for (const QString &s : said)
        expected << (s.contains(u"%1"_s) ? s.arg(QDir::toNativeSeparators(path)) : s);
    QCOMPARE(prompter.texts(), expected);
    for (const auto &s : prompter.said)
        QCOMPARE(s.caption, u"错误"_s);
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 2}).value_or(QByteArray()),
             restored ? QByteArray("sheet two") : QByteArray());
    QCOMPARE(world.DbState(kGrade, kClass, 2), restored ? 5 : -1);
    QCOMPARE(world.DbState(kGrade, kClass, 3), restored ? 7 : -1);
    QCOMPARE(dlg.findChild<QLabel *>(u"FStatus"_s)->text(),
             status.contains(u"%1"_s) ? status.arg(path) : status);
}

// ---- default file names ---------------------------------------------------------------

void tst_BackupDlg::dateFileName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");
    QTest::newRow("one-digit month and day") << QDate(2004, 9, 1) << u"2004-9-1"_s;
    QTest::newRow("two-digit month and day") << QDate(2026, 12, 13) << u"2026-12-13"_s;
    QTest::newRow("new year's day") << QDate(2027, 1, 1) << u"2027-1-1"_s;
}

void tst_BackupDlg::dateFileName()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QCOMPARE(DateFileName(date), name);
}

// Both dialogs name today's file in the short numeric form, whatever the machine's
// language: no month names, no "/".
void tst_BackupDlg::defaultNames_data()
{
    QTest::addColumn<bool>("exportDlg");
    QTest::newRow("backup") << false;
    QTest::newRow("export") << true;
}

void tst_BackupDlg::defaultNames()
{
    QFETCH(bool, exportDlg);
    TWorld world;
    QVERIFY(world.ready);
    TRecordingPrompter prompter(TAnswer::No);
    const QDate today = QDate::currentDate();
    QString name;
    if (exportDlg) {
        TExportDJDlg dlg(world.session->Db(), world.session->Store().Root(), &prompter);
        name = dlg.findChild<QLineEdit *>(u"FName"_s)->text();
    } else {
        TBackupDlg dlg(world.session->Db(), world.session->Store().Root(), &prompter);
        name =
            QFileInfo(QDir::fromNativeSeparators(dlg.findChild<QLineEdit *>(u"FFile"_s)->text())).fileName();
    }
    if (QDate::currentDate() != today)
        QSKIP("the day changed during the test");
    QCOMPARE(name, u"%1-%2-%3.DJB"_s.arg(today.year()).arg(today.month()).arg(today.day()));
}

QTEST_MAIN(tst_BackupDlg)
#include "tst_backupdlg.moc"
