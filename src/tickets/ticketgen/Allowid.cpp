/*
 * The main window of the ticket program: menus and a toolbar for manual entry and generation, and
 * a student grid filtered by three combos. cascade refills the combos from one level down and then
 * the grid. FFilling silences the combos' signals while they are refilled, and rowsOr turns a
 * failed read into an empty list with at most one message per cascade. The entry dialogs run modal
 * on the same TExamDb and the grid is refreshed after them.
 */
#include "Allowid.h"

#include "Autoinput.h"
#include "Connection.h"
#include "Dialogrows.h"
#include "Help.h"
#include "Manualinput.h"
#include "Stdbox.h"
#include "Tickets.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>

namespace exam
{

using namespace Qt::StringLiterals;

TAllowIDDlg::TAllowIDDlg(std::unique_ptr<TDbConnection> main, QWidget *parent, TPrompter *sink)
    : QMainWindow(parent), FSink(sink), FConn(std::move(main)),
      FDb(std::make_unique<TExamDb>(FConn->Database()))
{
    // Without a sink from the caller, messages go to boxes over this window.
    if (!FSink) {
        FBoxes = std::make_unique<TBoxPrompter>(this);
        FSink = FBoxes.get();
    }
    setObjectName(u"TAllowIDDlg"_s);
    setWindowTitle(u"琦渊中小学《信息技术》考试系统-准考证2.3"_s);

    QMenu *tickets = menuBar()->addMenu(u"准考证(&A)"_s);
    QAction *manual = tickets->addAction(u"手工输入准考证(&M)..."_s, this, &TAllowIDDlg::ManualInput);
    QAction *autoGen = tickets->addAction(u"自动生成准考证(&A)..."_s, this, &TAllowIDDlg::AutoInput);
    tickets->addSeparator();
    tickets->addAction(u"退出(&E)"_s, this, &QWidget::close);
    QMenu *users = menuBar()->addMenu(u"用户(&U)"_s);
    users->addAction(u"新用户(&N)..."_s, this, [this] { RunUserDialog(this, TUserAction::NewUser); });
    users->addAction(u"更改登录密码(&R)..."_s, this,
                     [this] { RunUserDialog(this, TUserAction::RePassword); });
    users->addAction(u"删除用户(&D)..."_s, this, [this] { RunUserDialog(this, TUserAction::DelUser); });
    QMenu *help = menuBar()->addMenu(u"帮助(&H)"_s);
    QAction *helpAction = help->addAction(u"帮助(&H)..."_s, this, [] { ShowHelp(u"AllowID.chm"_s); });
    helpAction->setShortcut(QKeySequence::HelpContents);
    help->addAction(u"关于(&A)..."_s, this,
                    [this] { box::Info(this, u"琦渊中小学《信息技术》考试系统-准考证2.3"_s, u"关于"_s); });

    QToolBar *bar = addToolBar(u"准考证"_s);
    bar->setObjectName(u"ToolBar"_s);
    QAction *manualTool = bar->addAction(u"手工输入"_s);
    // The toolbar buttons trigger the menu actions, so both run the same slot.
    connect(manualTool, &QAction::triggered, manual, &QAction::trigger);
    QAction *autoTool = bar->addAction(u"自动生成"_s);
    connect(autoTool, &QAction::triggered, autoGen, &QAction::trigger);
    bar->addSeparator();
    AddClock(bar);

    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    SchoolComboBox = Named<QComboBox>(central, u"SchoolComboBox"_s);
    GradeComboBox = Named<QComboBox>(central, u"GradeComboBox"_s);
    ClassComboBox = Named<QComboBox>(central, u"ClassComboBox"_s);
    grid->addWidget(new QLabel(u"学 校"_s, central), 0, 0);
    grid->addWidget(SchoolComboBox, 0, 1);
    grid->addWidget(new QLabel(u"年 段"_s, central), 0, 2);
    grid->addWidget(GradeComboBox, 0, 3);
    grid->addWidget(new QLabel(u"班 级"_s, central), 0, 4);
    grid->addWidget(ClassComboBox, 0, 5);
    FGrid = new QTableWidget(0, 6, central);
    FGrid->setObjectName(u"FGrid"_s);
    FGrid->setHorizontalHeaderLabels({u"学校"_s, u"年段"_s, u"班级"_s, u"座号"_s, u"姓名"_s, u"准考证号"_s});
    const int widths[] = {100, 100, 50, 70, 70, 121};
    for (int c = 0; c < 6; ++c)
        FGrid->setColumnWidth(c, widths[c]);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->verticalHeader()->hide();
    grid->addWidget(FGrid, 1, 0, 1, 6);
    setCentralWidget(central);
    statusBar()->showMessage(u"利用本程序修改考生准考证后，必须重新发布考生的准考证"_s);

    // A change made by the user cascades from the level below it: a new school refills grades,
    // classes and students; a new class refills only the students.
    connect(SchoolComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            cascade(1);
    });
    connect(GradeComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            cascade(2);
    });
    connect(ClassComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            cascade(3);
    });
    resize(620, 480);

    // The wait cursor covers the first fill; rowsOr lifts it while an error box shows.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cascade(0);
    QApplication::restoreOverrideCursor();
}

void TAllowIDDlg::cascade(int level)
{
    FInCascade = true;
    // Cleared at each run so each cascade may report one failure.
    FCascadeFailed = false;
    // Level 0 refills everything and level 3 only the grid; for example cascade(2) runs
    // FillClasses and FillStudents.
    if (level <= 0)
        FillSchools();
    if (level <= 1)
        FillGrades();
    if (level <= 2)
        FillClasses();
    FillStudents();
    FInCascade = false;
}

template <typename T> T TAllowIDDlg::rowsOr(DbResult<T> rows, const QString &what)
{
    // A failed read yields an empty value. Inside a cascade only the first failure is reported,
    // since the lists below it fail alike; outside one every failure is reported.
    if (rows)
        return std::move(*rows);
    // One message for a run of the filters: the lists below a failed one fail alike.
    if (!(FInCascade && FCascadeFailed)) {
        FCascadeFailed = true;
        // The cursor is restored only when one was set, and set again after the box.
        const bool busy = QApplication::overrideCursor() != nullptr; // no hourglass over the box
        if (busy)
            QApplication::restoreOverrideCursor();
        Report(FSink, what + u"失败：数据库错误！\r\n"_s + FDb->LastError(), u"错误"_s, MsgIcon::Error);
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    return T();
}

TAllowIDDlg::~TAllowIDDlg()
{
    // The destructor body runs before any member is destroyed, so the TExamDb goes before the
    // connection its database came from.
    FDb.reset();
}

void TAllowIDDlg::refillCombo(QComboBox *box, const QString &all, const QStringList &items)
{
    // clear, addItem and setCurrentIndex may each emit currentIndexChanged; the flag keeps those
    // from starting a cascade.
    FFilling = true;
    box->clear();
    box->addItem(all);
    box->addItems(items);
    // Each refill selects "all", so a full cascade lists every grade and class until the user
    // narrows it.
    box->setCurrentIndex(0);
    FFilling = false;
}

void TAllowIDDlg::FillSchools()
{
    refillCombo(SchoolComboBox, u"<所有学校>"_s, rowsOr(FDb->Schools(), u"学校列表读取"_s));
}

void TAllowIDDlg::FillGrades()
{
    TTicketBook book(*FDb);
    refillCombo(GradeComboBox, u"<所有年段>"_s,
                rowsOr(book.GradeChoices(SchoolComboBox->currentIndex(), SchoolComboBox->currentText()),
                       u"年段列表读取"_s));
}

void TAllowIDDlg::FillClasses()
{
    TTicketBook book(*FDb);
    refillCombo(ClassComboBox, u"<所有班级>"_s,
                rowsOr(book.ClassChoices(SchoolComboBox->currentIndex(), SchoolComboBox->currentText(),
                                         GradeComboBox->currentIndex(), GradeComboBox->currentText()),
                       u"班级列表读取"_s));
}

void TAllowIDDlg::FillStudents()
{
    TTicketBook book(*FDb);
    const TClassFilter filter = TTicketBook::GridFilter(
        SchoolComboBox->currentIndex(), SchoolComboBox->currentText(), GradeComboBox->currentIndex(),
        GradeComboBox->currentText(), ClassComboBox->currentIndex(), ClassComboBox->currentText());
    const auto rows = rowsOr(book.GridRows(filter), u"考生列表读取"_s);
    // Emptying first drops the old items before the grid is sized for the new rows.
    FGrid->setRowCount(0);
    FGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TStudentIdentity &s = rows.at(r);
        const QString cells[] = {s.school,       s.grade,
                                 s.className,    QString::number(s.student.seat),
                                 s.student.name, s.student.allowId};
        for (int c = 0; c < 6; ++c)
            FGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void TAllowIDDlg::ManualInput()
{
    // When the window made its own boxes, the dialog gets a prompter without a parent so its
    // messages sit over the dialog; a caller's sink is passed through as it is.
    TBoxPrompter boxes(nullptr);
    TManualInputDlg dlg(*FDb, FBoxes ? &boxes : FSink, this);
    dlg.exec();
}

void TAllowIDDlg::AutoInput()
{
    TBoxPrompter boxes(nullptr); // over the dialog, as its own messages are
    TAutoInputDlg dlg(*FDb, FBoxes ? &boxes : FSink, this);
    // The list behind the dialog shows the new numbers as soon as they are written.
    connect(&dlg, &TAutoInputDlg::Generated, this, [this] { cascade(3); });
    dlg.exec();
    cascade(3);
}

} // namespace exam
