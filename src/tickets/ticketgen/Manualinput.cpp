/*
 * A dialog for editing one student's name and ticket number at a time, wrapped around a
 * TManualInput cursor (FInput.Position over FInput.Rows()). The grid lists seat, name and number,
 * and the fields mirror the current row. Both the arrow buttons and a click in the grid move the
 * cursor with FInput.Move and then call showRow. FFollowing is cleared whenever the code itself
 * changes the grid, so its own currentCellChanged signals are not taken as user moves. Modify
 * passes the typed text to FInput.Modify and sets focus and refresh from the result.
 */
#include "Manualinput.h"

#include "Messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

TManualInputDlg::TManualInputDlg(TExamDb &db, TPrompter *sink, QWidget *parent)
    : QDialog(parent), FInput(db), FSink(sink)
{
    setObjectName(u"TManualInputDlg"_s);
    setWindowTitle(u"手动输入准考证"_s);
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    FGrid = new QTableWidget(0, 3, this);
    FGrid->setObjectName(u"FGrid"_s);
    FGrid->setHorizontalHeaderLabels({u"座号"_s, u"姓名"_s, u"准考证号"_s});
    FGrid->setColumnWidth(0, 40);
    FGrid->setColumnWidth(2, 90);
    // The grid is read-only; changes are made only through the fields and the Modify button.
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->verticalHeader()->hide();
    // The grid takes focus only on a click, and the navigation buttons take none, so keyboard
    // focus normally stays in the edit fields.
    FGrid->setFocusPolicy(Qt::ClickFocus);
    left->addWidget(FGrid);
    auto *nav = new QHBoxLayout;
    FirstBtn = new QPushButton(u"|◀"_s, this);
    PriorBtn = new QPushButton(u"◀"_s, this);
    NextBtn = new QPushButton(u"▶"_s, this);
    LastBtn = new QPushButton(u"▶|"_s, this);
    FirstBtn->setToolTip(u"第一个"_s);
    PriorBtn->setToolTip(u"上一个"_s);
    NextBtn->setToolTip(u"下一个"_s);
    LastBtn->setToolTip(u"最后一个"_s);
    for (QPushButton *b : {FirstBtn, PriorBtn, NextBtn, LastBtn}) {
        // With auto-default off, Enter in a field goes to ModifyBtn, the dialog's default button.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        nav->addWidget(b);
    }
    left->addLayout(nav);
    top->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    auto field = [&](const QString &label, const QString &name, bool readOnly) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(readOnly);
        form->addRow(label, e);
        return e;
    };
    SchoolEdit = field(u"学    校"_s, u"SchoolEdit"_s, true);
    GradeEdit = field(u"年    级"_s, u"GradeEdit"_s, true);
    ClassEdit = field(u"班    别"_s, u"ClassEdit"_s, true);
    SeatEdit = field(u"座    号"_s, u"SeatEdit"_s, true);
    NameEdit = field(u"姓    名"_s, u"NameEdit"_s, false);
    NumberEdit = field(u"准考证号"_s, u"NumberEdit"_s, false);
    right->addLayout(form);
    auto *buttons = new QHBoxLayout;
    ModifyBtn = new QPushButton(u"修改(&M)"_s, this);
    CloseBtn = new QPushButton(u"关闭(&C)"_s, this);
    ModifyBtn->setObjectName(u"ModifyBtn"_s);
    CloseBtn->setObjectName(u"CloseBtn"_s);
    ModifyBtn->setDefault(true);
    CloseBtn->setAutoDefault(false);
    buttons->addWidget(ModifyBtn);
    buttons->addWidget(CloseBtn);
    right->addLayout(buttons);
    right->addStretch();
    top->addLayout(right);

    connect(ModifyBtn, &QPushButton::clicked, this, &TManualInputDlg::Modify);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(FirstBtn, &QPushButton::clicked, this, [this] { moveTo(0); });
    connect(PriorBtn, &QPushButton::clicked, this, [this] { moveTo(FInput.Position - 1); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { moveTo(FInput.Position + 1); });
    // For an empty list this passes -1; bounds are left to FInput.Move.
    connect(LastBtn, &QPushButton::clicked, this, [this] { moveTo(int(FInput.Rows().size()) - 1); });
    connect(FGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Row -1 (the grid being cleared) and the row already current are ignored, so a
        // re-selection does not reload the fields.
        if (FFollowing && row >= 0 && row != FInput.Position) {
            FInput.Move(row);
            showRow();
        }
    });

    // A failed load is reported, but the dialog still opens and shows whatever rows FInput holds.
    if (!FInput.Reload())
        Report(FSink, u"考生列表读取失败：数据库错误！\r\n"_s + db.LastError(), u"错误"_s, MsgIcon::Error);
    FInput.First();
    fillGrid();
    showRow();
    NumberEdit->setFocus();
    resize(560, 360);
}

void TManualInputDlg::fillGrid()
{
    // setRowCount and setItem can move the grid's current cell; with FFollowing off, those changes
    // are not turned into cursor moves.
    FFollowing = false;
    const auto &rows = FInput.Rows();
    FGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TStudentRow &s = rows.at(r).student;
        FGrid->setItem(r, 0, new QTableWidgetItem(QString::number(s.seat)));
        FGrid->setItem(r, 1, new QTableWidgetItem(s.name));
        FGrid->setItem(r, 2, new QTableWidgetItem(s.allowId));
    }
    FFollowing = true;
}

void TManualInputDlg::showRow()
{
    // A null Current() (no rows, or no valid position) clears every field.
    const TStudentIdentity *row = FInput.Current();
    SchoolEdit->setText(row ? row->school : QString());
    GradeEdit->setText(row ? row->grade : QString());
    ClassEdit->setText(row ? row->className : QString());
    SeatEdit->setText(row ? QString::number(row->student.seat) : QString());
    NameEdit->setText(row ? row->student.name : QString());
    NumberEdit->setText(row ? row->student.allowId : QString());
    // setCurrentCell emits currentCellChanged; muting it here keeps the grid from calling Move
    // back on the row just shown.
    FFollowing = false;
    // A negative Position leaves the grid's selection as it is.
    if (FInput.Position >= 0)
        FGrid->setCurrentCell(FInput.Position, 0);
    FFollowing = true;
}

void TManualInputDlg::moveTo(int row)
{
    FInput.Move(row);
    showRow();
}

void TManualInputDlg::Modify()
{
    setCursor(Qt::WaitCursor);
    const TManualEntry result = FInput.Modify(NameEdit->text(), NumberEdit->text(), FSink);
    unsetCursor();
    // In the NoName, BadNumber and DbError cases the function returns before showRow, so the
    // user's typed text stays in the fields for correction.
    switch (result) {
    case TManualEntry::NoName:
        NameEdit->setFocus();
        NameEdit->selectAll();
        return;
    case TManualEntry::DbError:
        Report(FSink, u"准考证号没有修改：数据库错误！"_s, u"错误"_s, MsgIcon::Error);
        // After the database error is reported, focus goes to the number field as for a rejected
        // number.
        [[fallthrough]];
    case TManualEntry::BadNumber:
        NumberEdit->setFocus();
        NumberEdit->selectAll();
        return;
    case TManualEntry::Written:
    case TManualEntry::Gone:
        // After a write, or the Gone result, the grid is rebuilt from FInput.Rows() before the
        // fields are refreshed.
        fillGrid();
        break;
    case TManualEntry::Unchanged:
        break;
    }
    // showRow replaces the typed text with the stored values of the current row.
    showRow();
    NumberEdit->setFocus();
    NumberEdit->selectAll();
}

} // namespace exam
