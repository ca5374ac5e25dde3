/*
 * Edits the students registered in one class. Picking a school, grade and class looks the class up
 * and lists its seats and names. Selecting a row copies that row into the seat and name fields.
 * "增加" passes the fields to TStuRecords::AddStudent and reloads the grid; "删除" removes the
 * selected seat after asking. FClassId holds the class shown, 0 when none; refresh and delete both
 * act on it.
 */
#include "Sturecordsdlg.h"

#include "Dialogrows.h"
#include "Roomforms.h"
#include "Session.h"
#include "Sturecords.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

TStuRecordsDlg::TStuRecordsDlg(TExamSession &session, TPrompter *prompter, QWidget *parent)
    : TSessionDlg(session, prompter, parent, u"TStuRecordsDlg"_s, u"学生注册信息"_s)
{
    FSchool = MakeBox(u"FSchool"_s, this, true);
    // A failed school query leaves the box empty without an error.
    if (const auto schools = session.Db().Schools())
        FSchool->addItems(*schools);
    FGrade = MakeBox(u"FGrade"_s, this);
    FGrade->addItems({u"小学一年级"_s, u"小学二年级"_s, u"小学三年级"_s, u"小学四年级"_s, u"小学五年级"_s,
                      u"小学六年级"_s, u"初一"_s, u"初二"_s, u"初三"_s, u"高一"_s, u"高二"_s, u"高三"_s,
                      u"其它"_s});
    // No grade is picked at the start. classChanged then returns early because the grade text is
    // empty.
    FGrade->setCurrentIndex(-1);
    FClass = MakeBox(u"FClass"_s, this);
    // Class names are fixed at "1班" through "20班".
    for (int i = 1; i <= 20; ++i)
        FClass->addItem(u"%1班"_s.arg(i));
    FClass->setCurrentIndex(-1);

    FGrid = new QTableWidget(0, 2, this);
    FGrid->setObjectName(u"FGrid"_s);
    FGrid->setHorizontalHeaderLabels({u"座号"_s, u"姓名"_s});
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->verticalHeader()->hide();

    // The grid's navigator: first, prior, next, last, delete, refresh.
    auto *nav = new QHBoxLayout;
    auto navButton = [&](const QString &text, const QString &tip, auto fn) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setStatusTip(tip);
        // Each tool button's click runs fn with the dialog as context.
        connect(b, &QToolButton::clicked, this, fn);
        nav->addWidget(b);
        return b;
    };
    navButton(u"|<"_s, u"第一个"_s, [this] { FGrid->selectRow(0); });
    // With no current row, currentRow is -1, and max(0, -2) selects row 0.
    navButton(u"<"_s, u"上一个"_s, [this] { FGrid->selectRow(std::max(0, FGrid->currentRow() - 1)); });
    navButton(u">"_s, u"下一个"_s,
              [this] { FGrid->selectRow(std::min(FGrid->rowCount() - 1, FGrid->currentRow() + 1)); });
    navButton(u">|"_s, u"最后一个"_s, [this] { FGrid->selectRow(FGrid->rowCount() - 1); });
    FDelete = MakeButton(u"删除"_s, u"FDelete"_s, this);
    connect(FDelete, &QPushButton::clicked, this, &TStuRecordsDlg::deleteRow);
    nav->addWidget(FDelete);
    // Refresh reloads whichever class FClassId holds; with 0, it only empties the grid.
    navButton(u"刷新"_s, u"刷新"_s, [this] { showClass(FClassId); });
    nav->addStretch();

    FSeat = MakeEdit(u"FSeat"_s, this);
    // The seat field accepts digits only. An empty field is still allowed, because the pattern
    // matches zero digits.
    FSeat->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), FSeat));
    FName = MakeEdit(u"FName"_s, this);
    FAdd = MakeButton(u"增加(&A)"_s, u"FAdd"_s, this);
    FAdd->setDefault(true);
    FClose = MakeButton(u"关闭(&C)"_s, u"FClose"_s, this);

    Column(this, {ClassRows(FSchool, FGrade, FClass),
                  {FGrid, 1},
                  nav,
                  FormRows({{u"座号"_s, FSeat}, {u"姓名"_s, FName}}),
                  ButtonRow({FAdd, FClose})});

    connect(FSchool, &QComboBox::editTextChanged, this, &TStuRecordsDlg::classChanged);
    connect(FGrade, &QComboBox::currentIndexChanged, this, &TStuRecordsDlg::classChanged);
    connect(FClass, &QComboBox::currentIndexChanged, this, &TStuRecordsDlg::classChanged);
    connect(FGrid, &QTableWidget::currentCellChanged, this, &TStuRecordsDlg::rowChanged);
    connect(FAdd, &QPushButton::clicked, this, &TStuRecordsDlg::add);
    connect(FClose, &QPushButton::clicked, this, &TStuRecordsDlg::accept);
    resize(420, 480);
}

void TStuRecordsDlg::classChanged()
{
    FGrid->setRowCount(0);
    // The grid and class id are reset first, so a failed or missing lookup leaves no class for
    // delete or refresh to act on.
    FClassId = 0;
    const QString school = FSchool->currentText(), grade = FGrade->currentText(), cls = FClass->currentText();
    if (school.isEmpty() || grade.isEmpty() || cls.isEmpty())
        return;
    // FindClass gives no value on a database error. A value of 0 or less means there is no such
    // class, and the grid stays empty.
    const auto id = FSession.Db().FindClass(school, grade, cls);
    if (!id) {
        FPrompter->Show(this, FSession.Db().LastError(), u"错误"_s, MsgIcon::Error);
        return;
    }
    if (*id > 0)
        showClass(*id);
}

void TStuRecordsDlg::showClass(int classId)
{
    FClassId = classId;
    FGrid->setRowCount(0);
    if (classId <= 0)
        return;
    const auto rows = FSession.Db().StudentsOfClass(classId);
    if (!rows) {
        FPrompter->Show(this, FSession.Db().LastError(), u"错误"_s, MsgIcon::Error);
        return;
    }
    // The row count is set first, then each row's seat and name cells are filled.
    FGrid->setRowCount(int(rows->size()));
    for (int i = 0; i < rows->size(); ++i) {
        FGrid->setItem(i, 0, new QTableWidgetItem(QString::number(rows->at(i).seat)));
        FGrid->setItem(i, 1, new QTableWidgetItem(rows->at(i).name));
    }
}

void TStuRecordsDlg::rowChanged()
{
    const int row = FGrid->currentRow();
    // The item check skips rows that have no cells, such as during a reload.
    if (row < 0 || !FGrid->item(row, 0))
        return;
    FSeat->setText(FGrid->item(row, 0)->text());
    FName->setText(FGrid->item(row, 1)->text());
}

void TStuRecordsDlg::add()
{
    TParentedPrompter sink(FPrompter, this);
    const QString school = FSchool->currentText(), grade = FGrade->currentText(), cls = FClass->currentText();
    // A TStuRecords is built for this call only. NextAllowID is passed as a function, so the
    // session is asked for an id only if AddStudent needs one.
    const TAddStudent r = TStuRecords(FSession.Db(), &FSession.Store(), &sink)
                              .AddStudent(school, grade, cls, FSeat->text(), FName->text(),
                                          [this] { return FSession.NextAllowID(); });
    if (r == TAddStudent::DbError) {
        FPrompter->Show(this, FSession.Db().LastError(), u"错误"_s, MsgIcon::Error);
        return;
    }
    // Any result other than Added or Renamed (for example a refusal AddStudent reported through
    // sink) stops here and leaves the fields as typed.
    if (r != TAddStudent::Added && r != TAddStudent::Renamed)
        return;
    // The typed seat is read before the grid is reloaded, because rowChanged can rewrite the
    // fields when the current cell changes.
    const int seat = FSeat->text().toInt();
    if (const auto id = FSession.Db().FindClass(school, grade, cls))
        showClass(*id);
    const QSignalBlocker block(FGrid);
    // The next seat is the typed one plus 1: seat 12 gives 13, and an empty field gives 1.
    FSeat->setText(QString::number(seat + 1));
    FName->setFocus();
    FName->selectAll();
}

void TStuRecordsDlg::deleteRow()
{
    const int row = FGrid->currentRow();
    // Deleting needs a shown class and a selected row that has cells.
    if (row < 0 || FClassId <= 0 || !FGrid->item(row, 0))
        return;
    if (FPrompter->Ask(this, u"删除该记录吗？"_s, u"提示"_s) != TButton::Yes)
        return;
    // The student is identified by the class and the seat number in column 0.
    if (!FSession.Db().DeleteStudent(FClassId, FGrid->item(row, 0)->text().toInt()))
        FPrompter->Show(this, FSession.Db().LastError(), u"错误"_s, MsgIcon::Error);
    // The grid is reloaded whether or not the delete succeeded.
    showClass(FClassId);
}

} // namespace exam
