/*
 * Two dialogs for generating admission-ticket numbers. TAutoInputDlg takes the digit count and one
 * of two modes, and Build runs a modal TBuildProgressDlg. That dialog calls
 * TTicketBook::BuildTickets after it is first shown. The build's progress callback updates the bar
 * and pumps events, so Esc can reach reject() and set FCancelled, which the callback then returns
 * as a stop. When the dialog closes, Build reads Succeeded, Cancelled and Given and reports one of
 * three outcomes to FSink.
 */
#include "Autoinput.h"

#include "Firstshow.h"
#include "Messages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

TBuildProgressDlg::TBuildProgressDlg(TExamDb &db, TBuildMode mode, int digits, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FDb(db), FMode(mode),
      FDigits(digits)
{
    setObjectName(u"TBuildProgressDlg"_s);
    setWindowTitle(u"正在生成准考证"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"正在生成准考证..."_s, this));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(u"ProgressBar"_s);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);
    setFixedSize(320, 90);
    // The build starts from a delayed callback, not from the constructor, so the dialog is on
    // screen and exec() is running before the blocking work begins.
    RunWhenFirstShown(this, 300, [this] { BuildTickets(); });
}

void TBuildProgressDlg::reject()
{
    // While the build is on the stack, Esc only sets the flag and the dialog stays open; the
    // progress callback sees the flag and returns false.
    if (FRunning) {
        FCancelled = true; // the generation stops at its next step and rolls back
        return;
    }
    QDialog::reject();
}

void TBuildProgressDlg::BuildTickets()
{
    // A cancel recorded before this call ends the dialog without touching any number.
    if (FCancelled) {
        QDialog::reject();
        return;
    }
    FRunning = true;
    TTicketBook book(FDb);
    // The callback clamps the percentage to the bar's 0..100 range. It lets queued events run so
    // Esc and repaints are handled, and its return value decides whether generation goes on.
    FGiven = book.BuildTickets(FMode, FDigits, [this](int percent) {
        ProgressBar->setValue(std::min(percent, 100));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return !FCancelled;
    });
    FRunning = false;
    // An empty result covers both failure and cancel; the caller tells them apart through
    // Cancelled().
    if (!FGiven) {
        QDialog::reject();
        return;
    }
    ProgressBar->setValue(ProgressBar->maximum());
    // The full bar stays visible for 100 ms before the dialog is accepted.
    QTimer::singleShot(100, this, &QDialog::accept);
}

TAutoInputDlg::TAutoInputDlg(TExamDb &db, TPrompter *sink, QWidget *parent)
    : QDialog(parent), FDb(db), FSink(sink)
{
    setObjectName(u"TAutoInputDlg"_s);
    setWindowTitle(u"自动生成准考证"_s);
    auto *layout = new QGridLayout(this);
    auto *note =
        new QLabel(u"自动生成的准考证的位数必须小于10位，且不能为7位。（系统默认生成的准考证为7位）"_s, this);
    note->setWordWrap(true);
    layout->addWidget(note, 0, 0, 1, 2);
    layout->addWidget(new QLabel(u"准考证位数"_s, this), 1, 0);
    LenComboBox = new QComboBox(this);
    LenComboBox->setObjectName(u"LenComboBox"_s);
    // The choices leave out 7, as the note above says, so Digits() can only return a listed
    // length.
    LenComboBox->addItems({u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"8"_s, u"9"_s, u"10"_s});
    LenComboBox->setCurrentText(u"5"_s);
    layout->addWidget(LenComboBox, 1, 1);
    SequentialBtn = new QPushButton(u"顺次生成(&O)"_s, this);
    RandomBtn = new QPushButton(u"随机生成(&R)"_s, this);
    CloseBtn = new QPushButton(u"关   闭(&C)"_s, this);
    SequentialBtn->setObjectName(u"SequentialBtn"_s);
    RandomBtn->setObjectName(u"RandomBtn"_s);
    CloseBtn->setObjectName(u"CloseBtn"_s);
    auto *seqNote = new QLabel(u"在同一个班级中座号相临的考生将具有相临准考证号。"_s, this);
    auto *rndNote = new QLabel(u"考生的准考证号与学校、班级、座号无关。"_s, this);
    seqNote->setWordWrap(true);
    rndNote->setWordWrap(true);
    layout->addWidget(SequentialBtn, 2, 0);
    layout->addWidget(seqNote, 2, 1);
    layout->addWidget(RandomBtn, 3, 0);
    layout->addWidget(rndNote, 3, 1);
    layout->addWidget(CloseBtn, 4, 1, Qt::AlignRight);
    SequentialBtn->setDefault(true);
    connect(SequentialBtn, &QPushButton::clicked, this, [this] { Build(bmSequential); });
    connect(RandomBtn, &QPushButton::clicked, this, [this] { Build(bmRandom); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

int TAutoInputDlg::Digits() const
{
    bool ok = false;
    const int d = LenComboBox->currentText().toInt(&ok);
    // If the text does not parse, the result falls back to 5, the preselected length.
    return ok ? d : 5;
}

void TAutoInputDlg::Build(TBuildMode mode)
{
    // exec() blocks until the progress dialog closes, so the whole generation runs inside this
    // call.
    TBuildProgressDlg dlg(FDb, mode, Digits(), this);
    dlg.exec();
    if (dlg.Succeeded()) {
        emit Generated(dlg.Given());
        Report(FSink, u"准考证生成完成，共为%1名考生生成了准考证号。"_s.arg(dlg.Given()), u"提示"_s,
               MsgIcon::Information);
    } else if (dlg.Cancelled()) {
        Report(FSink, u"准考证生成已取消，所有考生的准考证号保持不变。"_s, u"提示"_s, MsgIcon::Information);
    } else {
        Report(FSink, u"准考证生成失败，所有考生的准考证号保持不变！"_s, u"错误"_s, MsgIcon::Error);
    }
}

} // namespace exam
