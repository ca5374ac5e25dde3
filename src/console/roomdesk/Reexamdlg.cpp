/*
 * Implements the "重考" window. The school, grade and class boxes cascade: each change refills the
 * next box from the database and finally relists the class's students, coloured by state. "重考" is
 * enabled only when a selected row's state passes ReExamAllowed. On confirmation,
 * TExamSession::ReExam runs for each such row with one shared keep folder, and the list is then
 * rebuilt.
 */
#include "Reexamdlg.h"

#include "Dialogrows.h"
#include "Reexam.h"
#include "Roomforms.h"
#include "Session.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

// The raw state code is kept on column 0 under this role, because column 2 holds only display
// text. allowedItems() reads the code back.
constexpr int StateRole = Qt::UserRole + 1;

// Fills a box with the names a query gave (none on a database error), the first one
// chosen, its signals held back until the caller refills the next box.
void refill(QComboBox *box, const DbResult<QStringList> &names)
{
    // With signals blocked, clearing and refilling do not fire currentIndexChanged. The later
    // boxes are then refilled once, by the callers' explicit calls, and not once per emitted
    // signal.
    const QSignalBlocker block(box);
    box->clear();
    // A database error adds nothing, which leaves the box empty with index -1.
    if (names)
        box->addItems(*names);
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

} // namespace

TReExamDlg::TReExamDlg(TExamSession &session, TPrompter *prompter, QWidget *parent)
    : TSessionDlg(session, prompter, parent, u"TReExamDlg"_s, u"重考"_s)
{
    FSchool = MakeBox(u"FSchool"_s, this);
    FGrade = new QComboBox(this);
    FGrade->setObjectName(u"FGrade"_s);
    FClass = MakeBox(u"FClass"_s, this);
    FList = new QTreeWidget(this);
    FList->setObjectName(u"FList"_s);
    FList->setRootIsDecorated(false);
    FList->setHeaderLabels({u"座号"_s, u"姓名"_s, u"状态"_s, u"准考证号"_s});
    // Several pupils may be given a re-exam at once.
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FReExam = MakeButton(u"重考(&R)..."_s, u"FReExam"_s, this);
    FReExam->setDefault(true);
    FClose = MakeButton(u"关闭(&C)"_s, u"FClose"_s, this);
    Column(this, {ClassRows(FSchool, FGrade, FClass), {FList, 1}, ButtonRow({FReExam, FClose})});
    resize(460, 420);

    connect(FSchool, &QComboBox::currentIndexChanged, this, &TReExamDlg::schoolChanged);
    connect(FGrade, &QComboBox::currentIndexChanged, this, &TReExamDlg::gradeChanged);
    connect(FClass, &QComboBox::currentIndexChanged, this, &TReExamDlg::ListClass);
    // Both signals update the button, so a change of the current item and a change of the
    // selection each re-check it.
    connect(FList, &QTreeWidget::currentItemChanged, this, &TReExamDlg::updateButton);
    connect(FList, &QTreeWidget::itemSelectionChanged, this, &TReExamDlg::updateButton);
    connect(FReExam, &QPushButton::clicked, this, &TReExamDlg::reExam);
    connect(FClose, &QPushButton::clicked, this, &TReExamDlg::accept);

    // schoolChanged() is called directly because refill() has held back the signal that would
    // otherwise trigger it.
    refill(FSchool, session.Db().Schools());
    schoolChanged();
}

void TReExamDlg::schoolChanged()
{
    refill(FGrade, FSession.Db().Grades(FSchool->currentText()));
    gradeChanged();
}

void TReExamDlg::gradeChanged()
{
    refill(FClass, FSession.Db().ClassNames(FSchool->currentText(), FGrade->currentText()));
    ListClass();
}

void TReExamDlg::ListClass()
{
    // Clearing first, with FClassId 0, means an early return leaves an empty list and a disabled
    // "重考".
    FList->clear();
    FClassId = 0;
    updateButton();
    auto missing = [this](QComboBox *box, const QString &text) {
        // A message appears only when the box has entries but none is chosen. An entirely empty
        // box returns silently at the next check.
        if (box->currentText().isEmpty() && box->count() > 0) {
            FPrompter->Show(this, text, u"提示"_s, MsgIcon::Error);
            return true;
        }
        return false;
    };
    if (missing(FSchool, u"请选择学校！"_s) || missing(FGrade, u"请选择年级！"_s) ||
        missing(FClass, u"请选择班级！"_s))
        return;
    if (FSchool->currentText().isEmpty() || FGrade->currentText().isEmpty() ||
        FClass->currentText().isEmpty())
        return;
    TExamDb &db = FSession.Db();
    const auto id = db.FindClass(FSchool->currentText(), FGrade->currentText(), FClass->currentText());
    // Rows are queried only for a positive class id. An id of 0 or less lists nothing, without a
    // message.
    const auto rows = id && *id > 0 ? ReExamRows(db, *id) : std::nullopt;
    // This shows the database's last error when FindClass failed, or when the rows query for a
    // found class failed.
    if (!id || (*id > 0 && !rows)) {
        FPrompter->Show(this, db.LastError(), u"错误"_s, MsgIcon::Error);
        return;
    }
    if (*id <= 0)
        return;
    FClassId = *id;
    for (const TReExamRow &r : *rows) {
        auto *item =
            new QTreeWidgetItem(FList, {QString::number(r.seat), r.name, ReExamStateText(r.state), r.ticket});
        item->setData(0, StateRole, r.state);
        // Every column takes the colour of the state's image, so the whole row shows the state.
        const QColor colour = ReExamColour(ReExamStateImage(r.state));
        for (int c = 0; c < 4; ++c)
            item->setForeground(c, colour);
    }
    updateButton();
}

QList<QTreeWidgetItem *> TReExamDlg::allowedItems() const
{
    // In the list's order.
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = FList->topLevelItem(i);
        // Rows are collected in list order, not in the order they were selected.
        if (item->isSelected() && ReExamAllowed(item->data(0, StateRole).toInt()))
            out << item;
    }
    return out;
}

void TReExamDlg::updateButton()
{
    FReExam->setEnabled(!allowedItems().isEmpty());
}

void TReExamDlg::reExam()
{
    const QList<QTreeWidgetItem *> items = allowedItems();
    if (items.isEmpty())
        return;
    // With one student, the question names them from column 1; with more, it gives only the count.
    const QString question = items.size() == 1
                                 ? u"你确实要让考生："_s + items.first()->text(1) + u" 重考吗？"_s
                                 : u"你确实要让选定的 %1 名考生重考吗？"_s.arg(items.size());
    if (FPrompter->Ask(this, question, u"提示"_s) != TButton::Yes)
        return;
    // One keeping folder for the pupils of one re-exam.
    const QString keep = TExamSession::ReExamKeepFolder();
    for (const QTreeWidgetItem *item : items) {
        bool ok = false;
        // The seat comes from column 0; text that is not a number becomes seat 0.
        int seat = item->text(0).toInt(&ok);
        if (!ok)
            seat = 0;
        FSession.ReExam({FSchool->currentText(), FGrade->currentText(), FClass->currentText(), seat},
                        FClassId, keep);
    }
    // Relisting shows the new states and re-checks the button against them.
    ListClass();
}

} // namespace exam
