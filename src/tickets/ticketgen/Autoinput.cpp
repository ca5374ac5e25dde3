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
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_db(db), m_mode(mode),
      m_digits(digits)
{
    setObjectName(u"TBuildProgressDlg"_s);
    setWindowTitle(u"正在生成准考证"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"正在生成准考证..."_s, this));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);
    setFixedSize(320, 90);
    RunWhenFirstShown(this, 300, [this] { BuildTickets(); });
}

void TBuildProgressDlg::reject()
{
    if (m_running) {
        m_cancelled = true; // the generation stops at its next step and rolls back
        return;
    }
    QDialog::reject();
}

void TBuildProgressDlg::BuildTickets()
{
    if (m_cancelled) {
        QDialog::reject();
        return;
    }
    m_running = true;
    TTicketBook book(m_db);
    m_given = book.BuildTickets(m_mode, m_digits, [this](int percent) {
        ProgressBar->setValue(std::min(percent, 100));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return !m_cancelled;
    });
    m_running = false;
    if (!m_given) {
        QDialog::reject();
        return;
    }
    ProgressBar->setValue(ProgressBar->maximum());
    QTimer::singleShot(100, this, &QDialog::accept);
}

TAutoInputDlg::TAutoInputDlg(TExamDb &db, TPrompter *sink, QWidget *parent)
    : QDialog(parent), m_db(db), m_sink(sink)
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
    LenComboBox->addItems({u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"8"_s, u"9"_s, u"10"_s});
    LenComboBox->setCurrentText(u"5"_s);
    layout->addWidget(LenComboBox, 1, 1);
    SequentialBtn = new QPushButton(u"顺次生成(&O)"_s, this);
    RandomBtn = new QPushButton(u"随机生成(&R)"_s, this);
    CloseBtn = new QPushButton(u"关   闭(&C)"_s, this);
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
    return ok ? d : 5;
}

void TAutoInputDlg::Build(TBuildMode mode)
{
    TBuildProgressDlg dlg(m_db, mode, Digits(), this);
    dlg.exec();
    if (dlg.Succeeded()) {
        emit Generated(dlg.Given());
        Report(m_sink, u"准考证生成完成，共为%1名考生生成了准考证号。"_s.arg(dlg.Given()), u"提示"_s,
               MsgIcon::Information);
    } else if (dlg.Cancelled()) {
        Report(m_sink, u"准考证生成已取消，所有考生的准考证号保持不变。"_s, u"提示"_s, MsgIcon::Information);
    } else {
        Report(m_sink, u"准考证生成失败，所有考生的准考证号保持不变！"_s, u"错误"_s, MsgIcon::Error);
    }
}

} // namespace exam
