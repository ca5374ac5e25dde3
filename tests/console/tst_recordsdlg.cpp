// The console's record windows offscreen: deleting every answer sheet and record
// ("删除答卷", its two questions and the backup it offers), the ticket export ("导出准考证")
// and the new class ("新班级"): what each button does, the messages, the default buttons.
#include "Modal.h"
#include "Recordingprompter.h"
#include "Sessionfixture.h"

#include "Backupdlg.h"
#include "Backuping.h"
#include "Exportallowid.h"
#include "Newclassdlg.h"
#include "Progressdlg.h"
#include "Recordsdlg.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace exam;
using namespace fixture;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace
{

// The question's text includes its "\r\n" and is compared exactly; the delete button and the
// import both ask it first.
const QString kGoOn = u"该操作将删除所有的考生答卷,及考生注册信息，\r\n你要继续吗？"_s;
const QString kBackUpFirst = u"你要备份当前考生的答卷吗？"_s;

// Counts the rows AllStudents returns, and an empty optional counts as 0; the fixture's world
// starts with four students, which is the count the tests expect when nothing was deleted.
int studentCount(TWorld &world)
{
    return int(world.session->Db().AllStudents().value_or(QList<TStudentRow>{}).size());
}

// The notes must sit in a single label whose text is exactly the given lines joined by '\n'; notes
// split over several labels do not match.
bool hasNotes(const QWidget &w, const QStringList &lines)
{
    for (const QLabel *l : w.findChildren<QLabel *>())
        if (l->text() == lines.join(u'\n'))
            return true;
    return false;
}

// Watches the progress boxes of a run: how each came up (caption, label, whether "取消"
// works) and whether one is still up when a message is shown.
class TProgressWatch : public QObject, public TRecordingPrompter
{
public:
    // One entry for each time a progress box was shown: its window title, the text of its first
    // label (empty if it has none), and whether an enabled "FCancel" button was found.
    struct Shown {
        QString caption, label;
        bool cancel;
    };
    // The filter is installed on the whole application, so it also sees the Show events of
    // progress boxes that a dialog creates while a button's click runs; the destructor removes it
    // so later tests are not watched.
    explicit TProgressWatch(TAnswer whenNoneQueued) : TRecordingPrompter(whenNoneQueued)
    {
        qApp->installEventFilter(this);
    }
    ~TProgressWatch() override { qApp->removeEventFilter(this); }
    // Only the first message that comes while a progress box is visible is recorded; the base
    // class is still called, so texts() and said list every message as usual.
    void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon) override
    {
        if (upWhenTold.isEmpty() && progressUp())
            upWhenTold = text;
        TRecordingPrompter::Show(parent, text, caption, icon);
    }
    // Returns false, so every event still reaches its object; only Show events of TProgressDlg are
    // recorded.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *box = qobject_cast<TProgressDlg *>(o)) {
                const auto *label = box->findChild<QLabel *>();
                const auto *cancel = box->findChild<QPushButton *>(u"FCancel"_s);
                shown.append(
                    {box->windowTitle(), label ? label->text() : QString(), cancel && cancel->isEnabled()});
            }
        return false;
    }
    // Scans the top-level widgets, so a progress box that is hidden but not yet destroyed does not
    // count.
    static bool progressUp()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TProgressDlg *>(w) && w->isVisible())
                return true;
        return false;
    }
    QList<Shown> shown;
    QString upWhenTold; // the first message shown while a progress box was up
};

} // namespace

class tst_RecordsDlg : public QObject
{
    Q_OBJECT
private slots:
    void clearAll_data();
    void clearAll();
    void backupButtonOpensTheBackup();
    void importStudents_data();
    void importStudents();
    void exportTickets_data();
    void exportTickets();
    void newClass_data();
    void newClass();
};

// ---- TClearDJDlg "删除答卷(&D)" ---------------------------------------------------------

void tst_RecordsDlg::clearAll_data()
{
    // Each entry answers one question in turn (true is Yes); once the list runs out, the prompter
    // answers No, as passed to its constructor.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("backedUp");
    // Answering No to the first question ends the run: the second question is never asked and
    // nothing is deleted.
    QTest::newRow("No: nothing happens") << QList<bool>{false} << QStringList{kGoOn} << false << false;
    QTest::newRow("Yes, no backup") << QList<bool>{true, false}
                                    << QStringList{kGoOn, kBackUpFirst, u"考生答卷清除完成！"_s} << true
                                    << false;
    QTest::newRow("Yes, backup first")
        << QList<bool>{true, true} << QStringList{kGoOn, kBackUpFirst, u"考生答卷清除完成！"_s} << true
        << true;
}

void tst_RecordsDlg::clearAll()
{
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, said);
    QFETCH(bool, cleared);
    QFETCH(bool, backedUp);
    TWorld world;
    QVERIFY(world.ready);
    auto &store = world.session->Store();
    // A stored sheet for seat 2, so the test can check that deleting also empties the answer-sheet
    // store.
    QVERIFY(store.Save({kSchool, kGrade, kClass, 2}, "sheet"));
    TProgressWatch prompter(TAnswer::No);
    for (const bool yes : answers)
        prompter.answers << (yes ? TAnswer::Yes : TAnswer::No);
    TClearDJDlg dlg(*world.session, &prompter);
    QCOMPARE(dlg.windowTitle(), u"删除答卷"_s);
    // The delete button is the default, so Return in this dialog deletes.
    QVERIFY(dlg.findChild<QPushButton *>(u"FDelete"_s)->isDefault());
    QCOMPARE((QStringList{dlg.findChild<QPushButton *>(u"FDelete"_s)->text(),
                          dlg.findChild<QPushButton *>(u"FBackup"_s)->text(),
                          dlg.findChild<QPushButton *>(u"FClose"_s)->text()}),
             (QStringList{u"删除答卷(&D)"_s, u"备份答卷(&B)"_s, u"关闭(&C)"_s}));
    QVERIFY(hasNotes(dlg, {u"1.该项操作将会删除所有考生答卷,及考生."_s, u"2.删除之前,请备份当前的答卷."_s,
                           u"3.建议每次考试开始之前执行该项操作."_s}));
    const QString backup = world.dir.filePath(u"before.DJB"_s);
    // OnNextModal is set up before the click because the backup dialog opens modally inside the
    // delete click; the handler enters the file, starts the backup and closes the dialog.
    if (backedUp)
        OnNextModal<TBackupDlg>([backup](TBackupDlg *b) {
            b->findChild<QLineEdit *>(u"FFile"_s)->setText(backup);
            b->findChild<QPushButton *>(u"FStart"_s)->click();
            b->findChild<QPushButton *>(u"FClose"_s)->click();
        });
    // The click runs the questions, the backup and the deletion before it returns, so everything
    // can be checked right after it.
    dlg.findChild<QPushButton *>(u"FDelete"_s)->click();
    QCOMPARE(prompter.texts(), said);
    for (const auto &s : prompter.said)
        QCOMPARE(s.caption, u"提示"_s);
    // A full clear leaves no students, no classes and no stored sheet; a refused clear keeps all
    // four students, the classes and the sheet.
    QCOMPARE(studentCount(world), cleared ? 0 : 4);
    QCOMPARE(world.session->Db().AllClasses().value_or(QList<TClassRow>{}).isEmpty(), cleared);
    QCOMPARE(store.Load({kSchool, kGrade, kClass, 2}).has_value(), !cleared);
    // The finished "正在删除..." box has closed before the closing message comes.
    QCOMPARE(prompter.upWhenTold, QString());
    // A clear shows one progress box; a refused one shows none.
    QCOMPARE(prompter.shown.size(), cleared ? 1 : 0);
    QVERIFY(!TProgressWatch::progressUp());
    // The backup is taken before anything goes.
    QCOMPARE(QFileInfo::exists(backup), backedUp);
    // Restoring the backup into the emptied session brings back the sheet and all four students,
    // which shows the backup was taken before the deletion.
    if (backedUp) {
        TBackuping check(world.session->Db(), store.Root(), nullptr);
        QVERIFY(check.Restore(backup));
        QCOMPARE(store.Load({kSchool, kGrade, kClass, 2}).value_or(QByteArray()), QByteArray("sheet"));
        QCOMPARE(studentCount(world), 4);
    }
}

void tst_RecordsDlg::backupButtonOpensTheBackup()
{
    TWorld world;
    QVERIFY(world.ready);
    // No answers are queued, so any question would get No; the test then checks that the backup
    // button asks none.
    TRecordingPrompter prompter(TAnswer::No);
    TClearDJDlg dlg(*world.session, &prompter);
    QString title;
    OnNextModal<TBackupDlg>([&title](TBackupDlg *b) {
        title = b->windowTitle();
        b->findChild<QPushButton *>(u"FClose"_s)->click();
    });
    dlg.findChild<QPushButton *>(u"FBackup"_s)->click();
    QCOMPARE(title, u"备份答卷"_s);
    QVERIFY(prompter.said.isEmpty());
    QCOMPARE(studentCount(world), 4); // nothing deleted
}

// ---- TImportStudentsDlg "导入(&I)" ------------------------------------------------------

// The old records go under a box "正在删除陈旧答卷..." whose "取消" is disabled, the import
// runs under "正在导入考生...", and each box has closed before the closing message.
void tst_RecordsDlg::importStudents_data()
{
    // Written after the header and an empty line; the "damaged line" row keeps only its first 100
    // bytes.
    QTest::addColumn<QByteArray>("third"); // the file's first student line
    QTest::addColumn<QString>("said");     // the closing message
    QTest::addColumn<int>("students");     // in the database afterwards
    const QByteArray good = TicketLine(u"二中"_s, u"初二"_s, u"3班"_s, 7, u"新生"_s, u"N7"_s);
    QTest::newRow("imported") << good << u"考生导入完成！"_s << 1;
    QTest::newRow("damaged line") << good.left(100) << u"文件已经被破坏，导入考生被迫中止！"_s << 4;
}

void tst_RecordsDlg::importStudents()
{
    QFETCH(QByteArray, third);
    QFETCH(QString, said);
    QFETCH(int, students);
    TWorld world;
    QVERIFY(world.ready);
    const QString path = world.dir.filePath(u"in.TXT"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file has the ticket header, an empty line and one student line, each ended with
        // CRLF.
        f.write(TicketFileHeader() + "\r\n\r\n" + third + "\r\n");
    }
    TProgressWatch prompter(TAnswer::No);
    // Yes to going on, No to the backup.
    prompter.answers = {TAnswer::Yes, TAnswer::No};
    TImportStudentsDlg dlg(*world.session, &prompter);
    QCOMPARE(dlg.windowTitle(), u"导入考生"_s);
    dlg.findChild<QLineEdit *>(u"FFile"_s)->setText(path);
    dlg.findChild<QPushButton *>(u"FStart"_s)->click();
    // Both rows ask the same two questions before the closing message, so the damaged line is
    // found only after they are answered.
    QCOMPARE(prompter.texts(), (QStringList{kGoOn, kBackUpFirst, said}));
    QCOMPARE(prompter.upWhenTold, QString());
    QVERIFY(!TProgressWatch::progressUp());
    // Importing replaces the four existing students with the one in the file; a damaged file
    // leaves the four in place.
    QCOMPARE(studentCount(world), students);
    QStringList boxes;
    for (const auto &b : prompter.shown)
        boxes << b.caption + u'|' + b.label + u'|' + (b.cancel ? u"取消"_s : u"-"_s);
    if (students == 1)
        QCOMPARE(boxes, (QStringList{u"正在删除陈旧答卷...|正在删除...|-"_s,
                                     u"正在导入考生...|正在导入...|取消"_s}));
    else // a damaged file is found before anything is deleted
        QCOMPARE(boxes, QStringList{});
}

// ---- TExportAllowIDDlg "导出(&E)" -------------------------------------------------------

void tst_RecordsDlg::exportTickets_data()
{
    // Relative to the world's folder; the test creates "plain" as a file, so "plain/sub" cannot be
    // made.
    QTest::addColumn<QString>("folder"); // relative; "plain/sub" lies under a file
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written"); // relative; empty: none
    QTest::addColumn<QString>("said");    // "%1": the folder
    QTest::addColumn<QString>("caption");
    QTest::newRow("preset name") << u"out"_s << u"准考证.TXT"_s << u"out/准考证.TXT"_s
                                 << u"准考证导出完成！"_s << u"提示"_s;
    QTest::newRow("extension appended")
        << u"out/new/deep"_s << u"list"_s << u"out/new/deep/list.TXT"_s << u"准考证导出完成！"_s << u"提示"_s;
    QTest::newRow("lower-case extension kept")
        << u"out"_s << u"a.txt"_s << u"out/a.txt"_s << u"准考证导出完成！"_s << u"提示"_s;
    QTest::newRow("empty name") << u"out"_s << u""_s << QString() << u"文件名出错误，请重新输入！"_s
                                << u"错误"_s;
    QTest::newRow("forbidden character")
        << u"out"_s << u"a?b"_s << QString() << u"文件名出错误，请重新输入！"_s << u"错误"_s;
    QTest::newRow("folder under a file")
        << u"plain/sub"_s << u"a.TXT"_s << QString() << u"文件夹位置出错误：%1"_s << u"错误"_s;
    QTest::newRow("target is a folder")
        << u"out"_s << u"busy.TXT"_s << QString() << u"准考证导出错误！"_s << u"错误"_s;
}

void tst_RecordsDlg::exportTickets()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, said);
    QFETCH(QString, caption);
    TWorld world;
    QVERIFY(world.ready);
    {
        // An empty file named "plain", which makes the folder "plain/sub" impossible to create.
        QFile plain(world.dir.filePath(u"plain"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    // A folder named busy.TXT, so writing a file of that name fails and the export reports its
    // error.
    QVERIFY(QDir().mkpath(world.dir.filePath(u"out/busy.TXT"_s)));
    TRecordingPrompter prompter(TAnswer::No);
    TExportAllowIDDlg dlg(*world.session, &prompter);
    QCOMPARE(dlg.windowTitle(), u"导出准考证"_s);
    QVERIFY(dlg.findChild<QPushButton *>(u"FExport"_s)->isDefault());
    QCOMPARE(dlg.findChild<QLineEdit *>(u"FName"_s)->text(), u"准考证.TXT"_s);
    // The preset folder is "准考证" inside the world's folder; separators are normalised because the
    // field shows native ones.
    QCOMPARE(QDir::fromNativeSeparators(dlg.findChild<QLineEdit *>(u"FFolder"_s)->text()),
             world.dir.filePath(u"准考证"_s));
    QVERIFY(hasNotes(dlg, {u"1.导出的准考证文件将以文本文件的形式保存;"_s,
                           u"2.导出产生的文件，可以作为“导入考生”的源文件."_s}));
    const QString target = world.dir.filePath(folder);
    dlg.findChild<QLineEdit *>(u"FFolder"_s)->setText(QDir::toNativeSeparators(target));
    dlg.findChild<QLineEdit *>(u"FName"_s)->setText(name);
    dlg.findChild<QPushButton *>(u"FExport"_s)->click();
    // A "%1" in the expected message stands for the target folder the test entered.
    QCOMPARE(prompter.texts(), QStringList{said.contains(u"%1"_s) ? said.arg(target) : said});
    QCOMPARE(prompter.said.value(0).caption, caption);
    if (!written.isEmpty()) {
        QFile f(world.dir.filePath(written));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Splitting a file whose lines end with CRLF gives 2 + 4 + 1 = 7 parts: the header, the
        // empty line, four students, and an empty part after the last '\n'.
        QCOMPARE(lines.size(), 2 + 4 + 1); // header, empty line, four students, end
        QVERIFY(lines.at(0).endsWith("\r"));
        QCOMPARE(lines.at(1), QByteArray("\r"));
        // The first student line holds T01 once it is decoded from GBK.
        QVERIFY(FromGbk(lines.at(2)).contains(u"T01"_s));
    }
    // Neither success nor failure closes the dialog: its result stays 0.
    QCOMPARE(dlg.result(), 0); // the dialog stays open
}

// ---- TNewClassDlg "确定(&O)" ------------------------------------------------------------

void tst_RecordsDlg::newClass_data()
{
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("added");
    QTest::newRow("new class") << kGrade << u"5班"_s << QString() << true;
    // The name is stored trimmed, as ClassName() is compared with className.trimmed().
    QTest::newRow("name of one's own") << kGrade << u" 兴趣班 "_s << QString() << true;
    QTest::newRow("empty name") << kGrade << u""_s << u"班别不能为空!"_s << false;
    QTest::newRow("existing class") << kGrade << u"1班"_s << u"“实验中学,初一,1班”已经存在,请重新输入!"_s
                                    << false;
    QTest::newRow("same name, other grade") << u"初二"_s << u"1班"_s << QString() << true;
    // With no grade, OK is disabled, so the click does nothing: no message and no class.
    QTest::newRow("no grade") << u""_s << u"1班"_s << QString() << false;
}

void tst_RecordsDlg::newClass()
{
    QFETCH(QString, grade);
    QFETCH(QString, className);
    QFETCH(QString, said);
    QFETCH(bool, added);
    TWorld world;
    QVERIFY(world.ready);
    const int before = int(world.session->Db().AllClasses().value_or(QList<TClassRow>{}).size());
    TRecordingPrompter prompter(TAnswer::No);
    // The dialog adds straight into the database for the given school and grade.
    TNewClassDlg dlg(world.session->Db(), kSchool, grade, &prompter);
    QCOMPARE(dlg.windowTitle(), u"新班级"_s);
    QVERIFY(dlg.findChild<QPushButton *>(u"FOk"_s)->isDefault());
    QCOMPARE(dlg.findChild<QPushButton *>(u"FOk"_s)->text(), u"确定(&O)"_s);
    // The combo offers 13 preset names, "1班" to "13班", with the first one selected; any other name
    // can be typed in.
    QCOMPARE(dlg.findChild<QComboBox *>(u"FClass"_s)->count(), 13);
    QCOMPARE(dlg.findChild<QComboBox *>(u"FClass"_s)->currentText(), u"1班"_s);
    QCOMPARE(dlg.findChild<QComboBox *>(u"FClass"_s)->itemText(12), u"13班"_s);
    QCOMPARE(dlg.findChild<QPushButton *>(u"FOk"_s)->isEnabled(), !grade.isEmpty());
    dlg.findChild<QComboBox *>(u"FClass"_s)->setEditText(className);
    dlg.findChild<QPushButton *>(u"FOk"_s)->click();
    // Only the empty-name and existing-class rows show a message; every message has the caption
    // "Error" and the error icon.
    QCOMPARE(prompter.texts(), said.isEmpty() ? QStringList{} : QStringList{said});
    for (const auto &s : prompter.said) {
        QCOMPARE(s.caption, u"Error"_s);
        QCOMPARE(s.icon, MsgIcon::Error);
    }
    QCOMPARE(dlg.Added(), added);
    // The dialog is accepted only when a class was added; otherwise it stays open with result 0.
    QCOMPARE(dlg.result(), added ? int(QDialog::Accepted) : 0);
    const QList<TClassRow> after = world.session->Db().AllClasses().value_or(QList<TClassRow>{});
    QCOMPARE(int(after.size()), before + (added ? 1 : 0));
    if (added) {
        QCOMPARE(dlg.ClassName(), className.trimmed());
        // At least one, because the grade may already hold other classes besides the new one.
        QVERIFY(world.session->Db().ClassesOf(kSchool, grade).value_or(QList<TClassRow>{}).size() >= 1);
    }
}

QTEST_MAIN(tst_RecordsDlg)
#include "tst_recordsdlg.moc"
