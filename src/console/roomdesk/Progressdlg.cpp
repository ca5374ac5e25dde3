/*
 * Implements the modal progress box. SetProgress maps any 64-bit total onto a 0–1000 bar, runs
 * pending events and reports whether the teacher cancelled. reject() turns "取消", Escape and the
 * close button into a cancel only while the button is enabled. Finish and Wait keep events running
 * for a set time before the box hides.
 */
#include "Progressdlg.h"

#include "Roomforms.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace exam
{

TProgressDlg::TProgressDlg(QWidget *parent, const QString &caption, const QString &label) : QDialog(parent)
{
    setObjectName(u"TProgressDlg"_s);
    setWindowTitle(caption);
    setModal(true);
    auto *v = new QVBoxLayout(this);
    FLabel = new QLabel(label, this);
    FBar = new QProgressBar(this);
    FBar->setMinimumWidth(320);
    FCancel = MakeButton(u"取消"_s, u"FCancel"_s, this);
    FCancel->setDefault(true);
    connect(FCancel, &QPushButton::clicked, this, &TProgressDlg::reject);
    v->addWidget(FLabel);
    v->addWidget(FBar);
    v->addWidget(FCancel, 0, Qt::AlignRight);
}

void TProgressDlg::SetLabel(const QString &text)
{
    FLabel->setText(text);
}

void TProgressDlg::SetCancelEnabled(bool enabled)
{
    FCancel->setEnabled(enabled);
}

bool TProgressDlg::SetProgress(qint64 maximum, qint64 position)
{
    // The bar counts in int: large totals are scaled to thousandths.
    const int max = maximum > 0 ? 1000 : 0;
    // Example: maximum 5,000,000,000 and position 2,500,000,000 give 500 of 1000. A position above
    // the maximum is clamped to 1000, and a maximum of 0 gives an empty 0..0 bar.
    const int pos = maximum > 0 ? int(std::min(position, maximum) * 1000 / maximum) : 0;
    FBar->setRange(0, max);
    FBar->setValue(pos);
    // Running events here is what lets a click on "取消" reach reject() in the middle of a run.
    QCoreApplication::processEvents();
    return !FCancelled;
}

void TProgressDlg::reject()
{
    // While "取消" is disabled, neither Escape nor the window's close button cancels.
    if (!FCancel->isEnabled())
        return;
    // The flag is set before the box closes, so the run's next SetProgress returns false.
    FCancelled = true;
    QDialog::reject();
}

void TProgressDlg::Finish(int waitMs)
{
    // A box that was never shown, or that a cancel has already hidden, closes at once without the
    // wait.
    if (!isVisible())
        return;
    Wait(waitMs);
    hide();
}

void TProgressDlg::Wait(int ms)
{
    QDeadlineTimer deadline(ms);
    // The wait loops in 5 ms sleeps instead of one long sleep, so repaints and the session's
    // client traffic keep running during it.
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

} // namespace exam
