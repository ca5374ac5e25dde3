/*
 * Lists the exam's refused answer sheets in a read-only table of four columns (time, sender,
 * pupil, reason). The constructor first fills the table from the session's stored refusals. It
 * then connects the session's SheetRefused signal to append, so each later refusal becomes a new
 * bottom row while the dialog exists.
 */
#include "Refusalsdlg.h"

#include "Dialogrows.h"
#include "Session.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace exam
{

using namespace Qt::StringLiterals;

TRefusalsDlg::TRefusalsDlg(TExamSession &session, TPrompter *prompter, QWidget *parent)
    : TSessionDlg(session, prompter, parent, u"TRefusalsDlg"_s, u"未收答卷"_s)
{
    FList = new QTableWidget(0, 4, this);
    FList->setObjectName(u"FList"_s);
    FList->setHorizontalHeaderLabels({u"时间"_s, u"来自"_s, u"考生"_s, u"原因"_s});
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->verticalHeader()->setVisible(false);
    FList->horizontalHeader()->setStretchLastSection(true);
    FClose = MakeButton(u"关闭(&C)"_s, u"FClose"_s, this);
    FClose->setDefault(true);
    Column(this, {TPart(FList, 1), ButtonRow({FClose})});
    connect(FClose, &QPushButton::clicked, this, &TRefusalsDlg::accept);
    // Rows already recorded go in before the signal is connected, so the connection below adds
    // only refusals that arrive later.
    for (const TSheetRefusal &r : session.SheetRefusals())
        append(r);
    connect(&session, &TExamSession::SheetRefused, this, &TRefusalsDlg::append);
    // Column widths are fitted only to the rows present now; rows appended later do not resize the
    // columns.
    FList->resizeColumnsToContents();
    resize(720, 360);
}

void TRefusalsDlg::append(const TSheetRefusal &refusal)
{
    // The new row always goes at the end, so the table keeps the order of arrival.
    const int row = FList->rowCount();
    FList->insertRow(row);
    // The time is shown as hours, minutes and seconds only, with no date.
    const QString texts[] = {refusal.when.toString(u"HH:mm:ss"_s), refusal.address, refusal.pupil,
                             refusal.reason};
    for (int c = 0; c < 4; ++c)
        FList->setItem(row, c, new QTableWidgetItem(texts[c]));
}

} // namespace exam
