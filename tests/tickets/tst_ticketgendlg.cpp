// ticketgen's windows offscreen: captions, menus and texts; the manual-entry dialog's
// edge cases; the generation dialog cancelled with Esc (rolled back); a generation that says
// how many numbers it gave while the list behind it already shows them; database errors said.
#include "Allowid.h"
#include "Autoinput.h"
#include "Backends.h"
#include "Connection.h"
#include "Examdb.h"
#include "Manualinput.h"
#include "Messages.h"
#include "Modal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace exam;
using testsupport::OnNextModal;
using namespace Qt::StringLiterals;

// Every slot except databaseErrors opens the same database under m_dir, so numbers written by one
// slot are still there in the next. The checks either compare with a value read in the same slot
// or with numbers the slot has just written itself.
class TestTicketgenDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void captions();
    void manualEntry_data();
    void manualEntry();
    void generationCancelled();
    void generationSaysCount();
    void databaseErrors_data();
    void databaseErrors();

private:
    // Builds a new connection from settings read at the moment of the call, so it follows whatever
    // EXAM_ROOT holds then; databaseErrors relies on this to open a throwaway database.
    std::unique_ptr<TDbConnection> connect() const;
    QTemporaryDir m_dir;
    int m_class = 0;
};

std::unique_ptr<TDbConnection> TestTicketgenDlg::connect() const
{
    return TDbConnection::Open(TDbSettings::Read());
}

void TestTicketgenDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Must come before the first connect(): from here on every connection of this fixture opens
    // the database below m_dir.
    qputenv("EXAM_ROOT", m_dir.filePath(u"root"_s).toUtf8());
    auto conn = connect();
    QVERIFY(conn);
    TExamDb db(conn->Database());
    m_class = *db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    QList<TStudentRow> rows;
    // Seat 2 starts with the 7-character number "1234567". Seven characters are otherwise refused
    // as reserved, and the manual-entry case "own 7 characters, new name" shows that a student may
    // keep such a number as its own.
    for (int seat = 1; seat <= 300; ++seat) {
        TStudentRow r =
            testdb::StudentRow(m_class, seat, u"学生%1"_s.arg(seat), seat == 2 ? u"1234567"_s : QString());
        rows << r;
    }
    QVERIFY(db.AddStudents(rows));
}

void TestTicketgenDlg::captions()
{
    // The main window receives a connection of its own and fills its combo boxes and grid while it
    // is constructed.
    TAllowIDDlg w(connect());
    QCOMPARE(w.windowTitle(), u"琦渊中小学《信息技术》考试系统-准考证2.3"_s);
    QStringList menus;
    for (QAction *a : w.menuBar()->actions()) {
        menus << a->text();
        // Separators are dropped and items are indented by two spaces, so the flat list still
        // shows which menu each item belongs to.
        for (QAction *e : a->menu()->actions())
            if (!e->isSeparator())
                menus << u"  "_s + e->text();
    }
    QCOMPARE(menus,
             (QStringList{u"准考证(&A)"_s, u"  手工输入准考证(&M)..."_s, u"  自动生成准考证(&A)..."_s,
                          u"  退出(&E)"_s, u"用户(&U)"_s, u"  新用户(&N)..."_s, u"  更改登录密码(&R)..."_s,
                          u"  删除用户(&D)..."_s, u"帮助(&H)"_s, u"  帮助(&H)..."_s, u"  关于(&A)..."_s}));
    QCOMPARE(w.statusBar()->currentMessage(), u"利用本程序修改考生准考证后，必须重新发布考生的准考证"_s);
    QCOMPARE(w.findChild<QComboBox *>(u"SchoolComboBox"_s)->itemText(0), u"<所有学校>"_s);
    QCOMPARE(w.findChild<QComboBox *>(u"GradeComboBox"_s)->itemText(0), u"<所有年段>"_s);
    QCOMPARE(w.findChild<QComboBox *>(u"ClassComboBox"_s)->itemText(0), u"<所有班级>"_s);
    // With all three filters on their "all" entry (index 0), the grid shows every student of the
    // fixture.
    QCOMPARE(w.findChild<QTableWidget *>(u"FGrid"_s)->rowCount(), 300);
    // A school chosen, grade "all": the school's students of every grade.
    w.findChild<QComboBox *>(u"SchoolComboBox"_s)->setCurrentIndex(1);
    QCOMPARE(w.findChild<QComboBox *>(u"GradeComboBox"_s)->currentIndex(), 0);
    // The fixture has one school, so choosing it (index 1) leaves the grade on "all" and shows the
    // same 300 rows.
    QCOMPARE(w.findChild<QTableWidget *>(u"FGrid"_s)->rowCount(), 300);

    TCollectingPrompter sink;
    auto conn = connect();
    TExamDb db(conn->Database());
    // The generation dialog works on its own database object and reports through sink, so nothing
    // blocks on a message box.
    TAutoInputDlg autoDlg(db, &sink);
    QCOMPARE(autoDlg.windowTitle(), u"自动生成准考证"_s);
    QStringList lengths;
    const auto *lengthBox = autoDlg.findChild<QComboBox *>(u"LenComboBox"_s);
    for (int i = 0; i < lengthBox->count(); ++i)
        lengths << lengthBox->itemText(i);
    // The length 7 is left out of the choices; the manual entry refuses that length as reserved
    // for the system.
    QCOMPARE(lengths, (QStringList{u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"8"_s, u"9"_s, u"10"_s}));
    QCOMPARE(lengthBox->currentText(), u"5"_s);
    QCOMPARE(autoDlg.findChild<QPushButton *>(u"SequentialBtn"_s)->text(), u"顺次生成(&O)"_s);
    QCOMPARE(autoDlg.findChild<QPushButton *>(u"RandomBtn"_s)->text(), u"随机生成(&R)"_s);
    QCOMPARE(autoDlg.findChild<QPushButton *>(u"CloseBtn"_s)->text(), u"关   闭(&C)"_s);
}

void TestTicketgenDlg::manualEntry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("rowAfter");
    // row is the 0-based grid row and the seat is row + 1. Here " 123 " is stored for seat 1 as
    // "123", the current row moves on to 1, and the focus stays in NumberEdit for the next
    // student.
    QTest::newRow("spaces trimmed, next row")
        << 0 << u"学生1"_s << u" 123 "_s << QString() << u"NumberEdit"_s << 1;
    QTest::newRow("reserved length") << 2 << u"学生3"_s << u"7654321"_s
                                     << u"长度为7位的准考证号，保留给系统使用，请重新输入！"_s
                                     << u"NumberEdit"_s << 2;
    QTest::newRow("own 7 characters, new name")
        << 1 << u"新名"_s << u"1234567"_s << QString() << u"NumberEdit"_s << 2;
    // A missing name is refused before the number is looked at, and the focus goes to NameEdit so
    // the name can be typed.
    QTest::newRow("no name") << 3 << QString() << u"1"_s << u"请输入考生姓名！"_s << u"NameEdit"_s << 3;
}

void TestTicketgenDlg::manualEntry()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(int, rowAfter);
    auto conn = connect();
    TExamDb db(conn->Database());
    TCollectingPrompter sink;
    TManualInputDlg dlg(db, &sink);
    QCOMPARE(dlg.windowTitle(), u"手动输入准考证"_s);
    QVERIFY(dlg.findChild<QPushButton *>(u"ModifyBtn"_s)->isDefault());
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // Choosing a grid row loads that student into the edit fields, which the SeatEdit check below
    // confirms.
    dlg.findChild<QTableWidget *>(u"FGrid"_s)->setCurrentCell(row, 0);
    const auto *seat = dlg.findChild<QLineEdit *>(u"SeatEdit"_s);
    QCOMPARE(seat->text(), QString::number(row + 1)); // the fields follow the grid
    dlg.findChild<QLineEdit *>(u"NameEdit"_s)->setText(name);
    dlg.findChild<QLineEdit *>(u"NumberEdit"_s)->setText(number);
    // Return in NumberEdit presses ModifyBtn, which was checked above to be the default button.
    QTest::keyClick(dlg.findChild<QLineEdit *>(u"NumberEdit"_s), Qt::Key_Return); // the default button
    QCOMPARE(sink.texts().join(u'|'), message);
    // When no widget has the focus, the result is compared as an empty name.
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    // Position is the 0-based current row, so the seat shown is rowAfter + 1; a refused entry
    // leaves both unchanged.
    QCOMPARE(dlg.Input().Position, rowAfter);
    QCOMPARE(seat->text(), QString::number(rowAfter + 1));
    // Only accepted entries are read back, and they are compared trimmed because " 123 " is stored
    // as "123".
    if (message.isEmpty())
        QCOMPARE((*db.Student(m_class, row + 1))->allowId, number.trimmed());
}

void TestTicketgenDlg::generationCancelled()
{
    auto conn = connect();
    TExamDb db(conn->Database());
    const QString before = (*db.Student(m_class, 2))->allowId;
    TBuildProgressDlg dlg(db, bmSequential, 5);
    QCOMPARE(dlg.windowTitle(), u"正在生成准考证"_s);
    // Esc arrives while the numbers are written: everything is rolled back.
    QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    // The zero-delay timer can fire only once events are processed, so the Esc is delivered while
    // BuildTickets is running.
    dlg.BuildTickets();
    QVERIFY(dlg.Cancelled());
    QVERIFY(!dlg.Succeeded());
    // Seat 2 keeps whatever earlier slots left there and seat 300 still has no number, so neither
    // early nor late rows stay written.
    QCOMPARE((*db.Student(m_class, 2))->allowId, before);
    QCOMPARE((*db.Student(m_class, 300))->allowId, QString());

    // A full run with 3 digits numbers the 300 students in seat order, from 001 to 300, and leaves
    // the progress bar at 100.
    TBuildProgressDlg full(db, bmSequential, 3);
    full.BuildTickets();
    QVERIFY(full.Succeeded());
    QCOMPARE(full.findChild<QProgressBar *>(u"ProgressBar"_s)->value(), 100);
    QCOMPARE((*db.Student(m_class, 1))->allowId, u"001"_s);
    QCOMPARE((*db.Student(m_class, 300))->allowId, u"300"_s);
}

void TestTicketgenDlg::generationSaysCount()
{
    TCollectingPrompter sink;
    TAllowIDDlg w(connect(), nullptr, &sink);
    w.show();
    // Finds a seat in the main window's grid: column 3 holds the seat and column 5 the number.
    auto numberOfSeat = [&w](const QString &seat) {
        const auto *grid = w.findChild<QTableWidget *>(u"FGrid"_s);
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 3)->text() == seat)
                return grid->item(r, 5)->text();
        return QString();
    };
    QString shownWhileOpen;
    QStringList said;
    // The callback runs once the next TAutoInputDlg becomes modal, which happens inside
    // w.AutoInput() below; ran.Seen() proves it actually ran.
    const auto ran = OnNextModal<TAutoInputDlg>([&](TAutoInputDlg *dlg) {
        dlg->findChild<QComboBox *>(u"LenComboBox"_s)->setCurrentText(u"4"_s);
        dlg->Build(bmSequential); // its progress dialog runs and closes
        // Read while the generation dialog is still open: the grid behind it already shows seat
        // 300's new 4-digit number.
        shownWhileOpen = numberOfSeat(u"300"_s);
        // At this point sink holds exactly one text, so the count is reported before the
        // generation dialog closes.
        said = sink.texts();
        // Rejecting the dialog ends its modal loop, so w.AutoInput() returns.
        dlg->reject();
    });
    w.AutoInput();
    QVERIFY(ran.Seen());
    QCOMPARE(shownWhileOpen, u"0300"_s);
    QCOMPARE(said, QStringList{u"准考证生成完成，共为300名考生生成了准考证号。"_s});
}

void TestTicketgenDlg::databaseErrors_data()
{
    QTest::addColumn<QString>("broken"); // the statement that breaks the database
    QTest::addColumn<bool>("manual");    // the manual-entry dialog, else the main window
    QTest::addColumn<QString>("message");
    QTest::newRow("no classes: the school list")
        << u"DROP TABLE Classes"_s << false << u"学校列表读取失败：数据库错误！"_s;
    QTest::newRow("no students: the grid")
        << u"ALTER TABLE Students RENAME TO Gone"_s << false << u"考生列表读取失败：数据库错误！"_s;
    QTest::newRow("no students: the manual entry")
        << u"ALTER TABLE Students RENAME TO Gone"_s << true << u"考生列表读取失败：数据库错误！"_s;
}

void TestTicketgenDlg::databaseErrors()
{
    QFETCH(QString, broken);
    QFETCH(bool, manual);
    QFETCH(QString, message);
    // A separate root, so that dropping or renaming tables never touches the fixture's database.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray fixture = qgetenv("EXAM_ROOT");
    // EXAM_ROOT points at the throwaway root only for the Open call and is restored straight
    // after, so later calls to connect() reach the fixture again.
    qputenv("EXAM_ROOT", root.path().toUtf8());
    auto conn = connect();
    qputenv("EXAM_ROOT", fixture);
    QVERIFY(conn);
    {
        TExamDb db(conn->Database());
        QVERIFY(db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s));
        QSqlQuery q(conn->Database());
        // If the breaking statement itself fails, the statement is printed with the failure.
        QVERIFY2(q.exec(broken), qPrintable(broken));
    }
    TCollectingPrompter sink;
    // The windows are only constructed, never shown, so the error has to be reported while they
    // load. In the manual branch conn stays owned here; the main window takes it over instead.
    if (manual) {
        TExamDb db(conn->Database());
        TManualInputDlg dlg(db, &sink);
    } else {
        TAllowIDDlg w(std::move(conn), nullptr, &sink);
    }
    // Said once, with the database's own reason, as an error.
    QCOMPARE(sink.messages.size(), 1);
    // The expected text, then CRLF, then at least one more character: the reason reported by the
    // database.
    QVERIFY2(sink.messages[0].text.startsWith(message + u"\r\n"_s) &&
                 sink.messages[0].text.size() > message.size() + 2,
             qPrintable(sink.messages[0].text));
    QCOMPARE(sink.messages[0].caption, u"错误"_s);
    QCOMPARE(sink.messages[0].icon, MsgIcon::Error);
}

QTEST_MAIN(TestTicketgenDlg)
#include "tst_ticketgendlg.moc"
