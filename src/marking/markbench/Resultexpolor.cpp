/*
 * A read-only view of one class's scores, chosen through three chained combo boxes and shown in an
 * eight-column table. A change of school refills the grades, a change of grade refills the
 * classes, and a change of class refills the table. FillGrades ends by calling FillClasses, and
 * FillClasses ends by calling FillGrid. While a combo is cleared and refilled, FFilling is true,
 * so the currentIndexChanged signals that this fires do not start the chain again. The explicit
 * call at the end then runs it once. FClasses lists the class rows in the same order as
 * ClassComboBox's items, so the table finds a class by its index.
 */
#include "Resultexpolor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace exam
{

using namespace Qt::StringLiterals;

TResultExpolorDlg::TResultExpolorDlg(TExamDb &db, QWidget *parent) : QDialog(parent), FDb(db)
{
    setObjectName(u"TResultExpolorDlg"_s);
    setWindowTitle(u"查看成绩"_s);
    auto *layout = new QGridLayout(this);
    // Each call puts a label, a combo and a "next" button in row 0 from column col. They take
    // three columns, so the combos start at columns 0, 3 and 6, and the table and buttons span 9.
    auto combo = [&](const QString &label, int col) {
        auto *c = new QComboBox(this);
        auto *next = new QPushButton(u"下一个"_s, this);
        next->setAutoDefault(false);
        layout->addWidget(new QLabel(label, this), 0, col);
        layout->addWidget(c, 0, col + 1);
        layout->addWidget(next, 0, col + 2);
        // "Next" wraps round: with 3 items, index 2 goes to (2+1)%3 = 0, and index -1 goes to 0.
        // An empty combo is left alone.
        connect(next, &QPushButton::clicked, this, [c] {
            if (c->count() > 0)
                c->setCurrentIndex((c->currentIndex() + 1) % c->count());
        });
        return c;
    };
    SchoolComboBox = combo(u"学 校"_s, 0);
    GradeComboBox = combo(u"年 级"_s, 3);
    ClassComboBox = combo(u"班 级"_s, 6);
    // The column count must match the eight cells that FillGrid writes per row.
    FGrid = new QTableWidget(0, 8, this);
    FGrid->setObjectName(u"FGrid"_s);
    FGrid->setHorizontalHeaderLabels({u"座号"_s, u"姓名"_s, u"状态"_s, u"总成绩"_s, u"选择题"_s, u"填空题"_s,
                                      u"文字录入"_s, u"上机操作"_s});
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->verticalHeader()->hide();
    layout->addWidget(FGrid, 1, 0, 1, 9);
    auto *nav = new QHBoxLayout;
    // Buttons 0 to 3 move to the first, previous, next and last row, chosen by i in the lambda
    // below.
    const QString names[] = {u"|◀"_s, u"◀"_s, u"▶"_s, u"▶|"_s};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(names[i], this);
        b->setAutoDefault(false);
        nav->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            const int n = FGrid->rowCount();
            if (n == 0)
                return;
            // With no current row, at is -1: "previous" gives max(-2, 0) = 0 and "next" gives
            // min(0, n-1) = 0.
            const int at = FGrid->currentRow();
            const int to = i == 0   ? 0
                           : i == 1 ? std::max(at - 1, 0)
                           : i == 2 ? std::min(at + 1, n - 1)
                                    : n - 1;
            FGrid->setCurrentCell(to, 0);
        });
    }
    nav->addStretch();
    auto *close = new QPushButton(u"关闭(&C)"_s, this);
    close->setDefault(true);
    nav->addWidget(close);
    layout->addLayout(nav, 2, 0, 1, 9);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(SchoolComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            FillGrades();
    });
    connect(GradeComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            FillClasses();
    });
    connect(ClassComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            FillGrid();
    });
    // Adding the first school moves the index from -1 to 0 and fires the signal. The flag stops
    // FillGrades from running then, and the call below runs it once.
    FFilling = true;
    SchoolComboBox->addItems(FDb.Schools().value_or(QStringList()));
    FFilling = false;
    FillGrades();
    resize(720, 420);
}

void TResultExpolorDlg::FillGrades()
{
    FFilling = true;
    GradeComboBox->clear();
    // With no school chosen, the grade list stays empty, but the chain still runs and clears the
    // classes and the table.
    if (SchoolComboBox->currentIndex() >= 0)
        GradeComboBox->addItems(FDb.Grades(SchoolComboBox->currentText()).value_or(QStringList()));
    FFilling = false;
    FillClasses();
}

void TResultExpolorDlg::FillClasses()
{
    FFilling = true;
    ClassComboBox->clear();
    // FClasses is cleared together with the combo, so the two stay aligned index by index.
    FClasses.clear();
    if (SchoolComboBox->currentIndex() >= 0 && GradeComboBox->currentIndex() >= 0)
        FClasses = FDb.ClassesOf(SchoolComboBox->currentText(), GradeComboBox->currentText())
                       .value_or(QList<TClassRow>());
    for (const TClassRow &c : FClasses)
        ClassComboBox->addItem(c.name, c.id);
    FFilling = false;
    FillGrid();
}

void TResultExpolorDlg::FillGrid()
{
    // The rows are cleared first, so a missing or out-of-range class leaves an empty table.
    FGrid->setRowCount(0);
    const int i = ClassComboBox->currentIndex();
    if (i < 0 || i >= FClasses.size())
        return;
    // When the query yields no value, the table simply stays empty.
    const auto rows = FDb.StudentsOfClass(FClasses.at(i).id).value_or(QList<TStudentRow>());
    FGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TStudentRow &s = rows.at(r);
        const QString cells[] = {QString::number(s.seat),   s.name,
                                 QString::number(s.state),  QString::number(s.total),
                                 QString::number(s.choice), QString::number(s.fillIn),
                                 QString::number(s.typing), QString::number(s.operation)};
        for (int c = 0; c < 8; ++c)
            FGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // The first row is selected so the navigation buttons start from it.
    if (!rows.isEmpty())
        FGrid->setCurrentCell(0, 0);
}

} // namespace exam
