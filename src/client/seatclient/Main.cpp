/*
 * Runs the login window and owns the session around the exam bar. TDiscovery finds the console;
 * its answer starts LogonTimer, which shows the login panel and connects the TCP client. A login
 * or registration goes out as a STUDENT_RECORD with TimeOutTimer armed, the reply fills a
 * confirmation panel, and OnConfirm opens a new exam in FRun and a new TExamDlg. FRun and FStore
 * live through resets, while Reset tears down the transport (client, message data, UDP endpoint)
 * and NewTransport rebuilds it. Hand-ins run through HandIn, possibly via a worker thread and
 * HandInBuilt, and end in OnHandInOk or OnHandInTimeOut.
 */
#include "Main.h"

#include "Cellfont.h"
#include "Clientdata.h"
#include "Clientdebug.h"
#include "Clientsimpleudp.h"
#include "Discovery.h"
#include "Drawface.h"
#include "Exam.h"
#include "Gbk.h"
#include "Help.h"
#include "Logonrules.h"
#include "Messages.h"
#include "Msgbox.h"
#include "Serverdata.h"
#include "Studentfolder.h"
#include "Tcpclient.h"
#include "Tip.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QValidator>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

// Seat and ticket edits take digits only; control keys pass.
class TDigitValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Every character must pass IsDigitInput; an empty input passes, so the edit can be cleared,
    // and a paste with one non-digit is refused as a whole because Invalid rejects the change.
    State validate(QString &input, int &) const override
    {
        for (const QChar c : input)
            if (!IsDigitInput(c))
                return Invalid;
        return Acceptable;
    }
};

QLabel *AddLabel(QWidget *parent, const QString &text, int x, int y, int w = -1)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    // A given width makes the label 18 px high; without one the label sizes itself to its text.
    if (w > 0)
        l->resize(w, 18);
    else
        l->adjustSize();
    return l;
}

QPushButton *AddButton(QWidget *parent, const QString &text, int x, int y, int w = 80)
{
    auto *b = new QPushButton(text, parent);
    b->setGeometry(x, y, w, 24);
    b->setAutoDefault(false);
    return b;
}

QFrame *AddPanel(QWidget *parent)
{
    // All five panels share this geometry and start hidden; ShowPanel shows one of them.
    auto *f = new QFrame(parent);
    f->setGeometry(8, 32, 324, 223);
    f->setAutoFillBackground(true);
    f->hide();
    return f;
}

QByteArray MachineName()
{
    // Sent cut after 19 bytes by the record.
    return ToGbk(QSysInfo::machineHostName());
}

// The rows of a login or registration by grade, class and seat: "年级:", "班别:" (1班 to
// 20班), "座号:" (digits only) and "姓名:" with `nameText`.
void AddSeatRows(QWidget *panel, const QString &nameText, QComboBox *&grade, QComboBox *&klass,
                 QLineEdit *&seat, QLineEdit *&name)
{
    AddLabel(panel, u"年级:"_s, 20, 14);
    grade = new QComboBox(panel);
    grade->setGeometry(80, 10, 150, 22);
    AddLabel(panel, u"班别:"_s, 20, 44);
    klass = new QComboBox(panel);
    klass->setGeometry(80, 40, 150, 22);
    // Items "1班" to "20班", so item index i is class i + 1.
    for (int i = 1; i <= 20; ++i)
        klass->addItem(QString::number(i) + u"班"_s);
    AddLabel(panel, u"座号:"_s, 20, 74);
    seat = new QLineEdit(panel);
    seat->setGeometry(80, 70, 150, 22);
    // The validator is a child of the edit and goes with it.
    seat->setValidator(new TDigitValidator(seat));
    AddLabel(panel, u"姓名:"_s, 20, 104);
    name = new QLineEdit(nameText, panel);
    name->setGeometry(80, 100, 150, 22);
}

} // namespace

TMainDlg::TMainDlg(QWidget *parent) : TSkinDlg(parent, QSize(340, 263))
{
    setWindowTitle(u"《信息技术》试卷[琦渊]2.3"_s);
    FMachine = MachineName();
    BuildForm();
    // LogonTimer holds the login panel back 500 ms after the console answers; the other two bound
    // the wait for a logon or registration reply and for the hand-in's confirmation.
    LogonTimer.setInterval(500);
    LogonTimer.setSingleShot(true);
    TimeOutTimer.setInterval(kLogonTimeOutMs);
    TimeOutTimer.setSingleShot(true);
    TakeupTimeOutTimer.setInterval(kHandInTimeOutMs);
    TakeupTimeOutTimer.setSingleShot(true);
    connect(&LogonTimer, &QTimer::timeout, this, &TMainDlg::OnLogonTimer);
    connect(&TimeOutTimer, &QTimer::timeout, this, &TMainDlg::OnTimeOut);
    connect(&TakeupTimeOutTimer, &QTimer::timeout, this, &TMainDlg::OnHandInTimeOut);

    // Discovery is created before NewTransport, which hands it the UDP endpoint, and unlike the
    // transport it lives through resets.
    FDiscovery = new TDiscovery(this);
    connect(FDiscovery, &TDiscovery::NoExamRunning, this, [this] { TipLabel->setText(NoExamText()); });
    // Settings from the console refill the grade lists and apply the console's skin when it names
    // one above 0.
    connect(FDiscovery, &TDiscovery::SettingsTaken, this, [this] {
        FillGradeLists();
        if (FDiscovery->Skin() > 0)
            Skin().ApplySkin(FDiscovery->Skin());
    });
    connect(FDiscovery, &TDiscovery::ConsoleAnswered, this, &TMainDlg::OnConsoleAnswered);
    NewTransport();
    Skin().ApplySkin(2);

    // A sheet sent before the program ended and never confirmed: within two hours it goes
    // again to the console it was meant for; older ones stay on disk for the teacher.
    if (const auto pending = FStore.Read();
        pending && TPendingStore::Resendable(*pending, QDateTime::currentDateTimeUtc())) {
        // The run adopts a resendable sheet, and FPendingConsole ties discovery and the connection
        // to that sheet's console until the sheet is confirmed.
        FRun.AdoptPending(pending->Sheet);
        FPendingConsole = pending->Console;
    }
}

TMainDlg::~TMainDlg()
{
    delete FExamDlg;
}

void TMainDlg::BuildForm()
{
    FlashImage = new QLabel(this);
    FlashImage->setGeometry(0, 0, 340, 263);
    QPixmap splash(340, 263);
    {
        QPainter p(&splash);
        QLinearGradient grad(0, 0, 0, 263);
        grad.setColorAt(0, QColor(60, 110, 190));
        grad.setColorAt(1, QColor(200, 220, 245));
        p.fillRect(splash.rect(), grad);
        p.setPen(Qt::white);
        p.setFont(CellFont(24, true));
        p.drawText(QRect(0, 60, 340, 60), Qt::AlignCenter, u"《信息技术》试卷"_s);
    }
    FlashImage->setPixmap(splash);
    TipLabel = new QLabel(TalkingText(), this);
    TipLabel->setGeometry(20, 220, 300, 20);
    TipLabel->setStyleSheet(u"color: white;"_s);

    BuildLoginPanels();
    BuildConfirmPanels();
    BuildPopupMenu();
    // Raised last, the splash picture and its tip cover the panels built after them until
    // OnLogonTimer hides them.
    FlashImage->raise();
    TipLabel->raise();
}

// The panels a student logs on or registers in: by grade, class and seat, by admission
// ticket, and self-registration.
void TMainDlg::BuildLoginPanels()
{
    // Login by grade, class and seat.
    LogPanel = AddPanel(this);
    // The name edit shows its hint text and stays disabled: the name comes back from the console
    // and appears on the confirmation panel.
    AddSeatRows(LogPanel, u"(不需要填)"_s, LogGradeComboBox, LogClassComboBox, LogZHEdit, LogNameEdit);
    LogNameEdit->setEnabled(false);
    LogOkBtn = AddButton(LogPanel, u"登录(&L)"_s, 240, 10);
    LogCancelBtn = AddButton(LogPanel, u"关闭(&C)"_s, 240, 40);
    BtnNewStudent = AddButton(LogPanel, u"考生注册(&N)..."_s, 20, 140, 130);
    HelpBtn = AddButton(LogPanel, u"帮   助(&S)..."_s, 160, 140, 75);
    FlatButton1 = AddButton(LogPanel, u"关   于(&A)..."_s, 240, 140, 75);
    connect(LogOkBtn, &QPushButton::clicked, this, &TMainDlg::OnLogin);
    // Closing from a hidden panel does nothing; close() leads to closeEvent, which resets the
    // window rather than quitting unless the session is ending.
    connect(LogCancelBtn, &QPushButton::clicked, this, [this] {
        if (FrontPanel() == LogPanel)
            close();
    });
    connect(BtnNewStudent, &QPushButton::clicked, this, &TMainDlg::OnNewStudent);
    connect(HelpBtn, &QPushButton::clicked, this, &TMainDlg::OnHelp);
    connect(FlatButton1, &QPushButton::clicked, this, &TMainDlg::OnAbout);

    // Login by admission ticket.
    TKLogPanel = AddPanel(this);
    AddLabel(TKLogPanel, u"准考证号:"_s, 20, 24);
    AllowIDEdit = new QLineEdit(TKLogPanel);
    AllowIDEdit->setGeometry(90, 20, 140, 22);
    AllowIDEdit->setValidator(new TDigitValidator(AllowIDEdit));
    TKLogOkBtn = AddButton(TKLogPanel, u"登录(&L)"_s, 240, 20);
    FlatButton5 = AddButton(TKLogPanel, u"关闭(&C)"_s, 240, 50);
    AddLabel(TKLogPanel, u"1.请在以上的编辑框中输入准考证号;"_s, 20, 90);
    AddLabel(TKLogPanel, u"2.单击[登录]按钮登录;"_s, 20, 114);
    AddLabel(TKLogPanel, u"3.查看"_s, 20, 138);
    auto *helpLink = AddLabel(TKLogPanel, u"<a href=\"help\">帮助</a>"_s, 70, 138);
    auto *aboutLink = AddLabel(TKLogPanel, u"<a href=\"about\">关于</a>"_s, 110, 138);
    connect(helpLink, &QLabel::linkActivated, this, &TMainDlg::OnHelp);
    connect(aboutLink, &QLabel::linkActivated, this, &TMainDlg::OnAbout);
    connect(TKLogOkBtn, &QPushButton::clicked, this, &TMainDlg::OnLogin);
    connect(FlatButton5, &QPushButton::clicked, this, [this] {
        if (FrontPanel() == TKLogPanel)
            close();
    });

    // Self-registration.
    RegPanel = AddPanel(this);
    AddSeatRows(RegPanel, QString(), RegGradeComboBox, RegClassComboBox, RegZHEdit, RegNameEdit);
    RegOkBtn = AddButton(RegPanel, u"注册(&R)"_s, 240, 10);
    RegCancelBtn = AddButton(RegPanel, u"取消(&C)"_s, 240, 40);
    connect(RegOkBtn, &QPushButton::clicked, this, &TMainDlg::OnRegister);
    connect(RegCancelBtn, &QPushButton::clicked, this, &TMainDlg::OnRegisterCancel);
}

// The panels that show a student what he logged on as, with "正确(&Y)" and "错误(&N)".
void TMainDlg::BuildConfirmPanels()
{
    // Both confirmation panels share OnConfirm and OnConfirmWrong, which act only while one of
    // these panels is in front.
    const auto addAnswers = [this](QWidget *panel, QPushButton *&right, QPushButton *&wrong) {
        right = AddButton(panel, u"正确(&Y)"_s, 60, 170);
        wrong = AddButton(panel, u"错误(&N)"_s, 180, 170);
        connect(right, &QPushButton::clicked, this, &TMainDlg::OnConfirm);
        connect(wrong, &QPushButton::clicked, this, &TMainDlg::OnConfirmWrong);
    };

    // Confirmation of a grade/class/seat login.
    ConfirmPanel = AddPanel(this);
    AddLabel(ConfirmPanel, u"请确认你的登录信息"_s, 20, 8);
    CfmGradeLabel = AddLabel(ConfirmPanel, QString(), 40, 34, 260);
    CfmClassLabel = AddLabel(ConfirmPanel, QString(), 40, 58, 260);
    CfmZHLabel = AddLabel(ConfirmPanel, QString(), 40, 82, 260);
    CfmNameLabel = AddLabel(ConfirmPanel, QString(), 40, 106, 260);
    AddLabel(ConfirmPanel, u"以上登录信息正确吗？"_s, 20, 136);
    addAnswers(ConfirmPanel, CfmOkBtn, CfmCancelBtn);

    // Confirmation of a ticket login.
    TKConfirmPanel = AddPanel(this);
    AddLabel(TKConfirmPanel, u"请确认你的登录信息"_s, 20, 8);
    const std::pair<QString, QLabel **> rows[] = {{u"准考证:"_s, &TKCAllowID}, {u"学校:"_s, &TKCSchool},
                                                  {u"年级:"_s, &TKCGrade},     {u"班别:"_s, &TKCClass},
                                                  {u"座号:"_s, &TKCZH},        {u"姓名:"_s, &TKCName}};
    int y = 30;
    // Each row is a caption and a value label 20 px below the previous one, from y 30 to y 130;
    // the values read "(未知)" until OnLoginOk fills them.
    for (const auto &[caption, field] : rows) {
        AddLabel(TKConfirmPanel, caption, 20, y);
        *field = AddLabel(TKConfirmPanel, u"(未知)"_s, 90, y, 220);
        y += 20;
    }
    addAnswers(TKConfirmPanel, TKCfmOkBtn, TKCfmCancelBtn);
}

void TMainDlg::BuildPopupMenu()
{
    // The popup menu: the six skins and "关闭".
    PopupMenu = new QMenu(this);
    // The group makes the skin actions exclusive; skin 2 starts checked because the constructor
    // applies skin 2.
    auto *skins = new QActionGroup(PopupMenu);
    for (int i = 1; i <= 6; ++i) {
        QAction *a = PopupMenu->addAction(TSkin::Caption(i));
        a->setObjectName(u"AcFace"_s + QString::number(i));
        a->setCheckable(true);
        a->setChecked(i == 2);
        skins->addAction(a);
        connect(a, &QAction::triggered, this, [i] { Skin().ApplySkin(i); });
    }
    PopupMenu->addSeparator();
    PopupMenu->addAction(u"关闭"_s, this, [this] { close(); });
}

void TMainDlg::NewTransport()
{
    // Each reset builds a new client, message handler and UDP endpoint, and Reset releases the old
    // ones with deleteLater.
    FUdp = new TClientSimpleUdp(this);
    FDiscovery->SetEndpoint(FUdp);
    FClient = new TTCPClient(this);
    FData = new TClientData(this);
    // The message handler asks through this callback whether a bar exists; FExamDlg is a QPointer,
    // so a deleted bar reads as none.
    FData->SetExamWindowExists([this] { return !FExamDlg.isNull(); });
    connect(FClient, &TTCPClient::MessageReceived, FData, &TClientData::HandleConsoleMessage);
    connect(FClient, &TTCPClient::Connected, this, &TMainDlg::OnConnected);
    // A failed connection forgets the console and starts looking for one again.
    connect(FClient, &TTCPClient::ConnectFailed, this, [this] {
        qCWarning(lcClient) << "connection to the console" << FDiscovery->ConsoleAddress()
                            << "failed; looking for the console again";
        FDiscovery->ClearConsoleFound();
        FDiscovery->RestartProbing();
    });
    connect(FClient, &TTCPClient::ConnectionLost, this, &TMainDlg::OnConnectionLost);
    connect(FData, &TClientData::LoginOk, this, &TMainDlg::OnLoginOk);
    // The three refusals differ only in the reply number OnLoginRefused receives, 13, 14 or 15,
    // which picks the text the student sees.
    connect(FData, &TClientData::LoginDone, this, [this](qint32 s) { OnLoginRefused(13, s); });
    connect(FData, &TClientData::LoginBusy, this, [this](qint32 s) { OnLoginRefused(14, s); });
    connect(FData, &TClientData::LoginUnknown, this, [this](qint32 s) { OnLoginRefused(15, s); });
    connect(FData, &TClientData::RegisterOk, this, &TMainDlg::OnRegisterOk);
    connect(FData, &TClientData::RegisterExists, this, &TMainDlg::OnRegisterExists);
    connect(FData, &TClientData::NoPaper, this, &TMainDlg::OnNoPaper);
    connect(FData, &TClientData::HandInOk, this, &TMainDlg::OnHandInOk);
    // The paper and a forced hand-in only matter while a bar exists; without one they are dropped.
    connect(FData, &TClientData::PaperArrived, this, [this](const QByteArray &paper) {
        if (FExamDlg)
            FExamDlg->PaperArrived(paper);
    });
    connect(FData, &TClientData::ForceHandIn, this, [this] {
        if (FExamDlg)
            FExamDlg->ForceHandIn();
    });
}

int TMainDlg::Box(QWidget *owner, const QString &text, const QString &title, int flags)
{
    // Every box belongs to the login window, which lives for the whole run: the exam bar
    // may go while a box is open (53, 54, a lost connection) without taking the box along.
    Q_UNUSED(owner);
    return SkinMsgBox(this, text, title, flags);
}

void TMainDlg::ErrorBox(QWidget *owner, const QString &text)
{
    Q_UNUSED(owner);
    QMessageBox::critical(this, kProgramTitle, text);
}

bool TMainDlg::TicketMode() const
{
    return FDiscovery->TicketLogin();
}

QFrame *TMainDlg::LoginPanelOfMode() const
{
    return TicketMode() ? TKLogPanel : LogPanel;
}

QFrame *TMainDlg::FrontPanel() const
{
    // isVisibleTo(this) reads each panel's own visibility, so the answer holds while the window
    // itself is hidden; ShowPanel keeps at most one panel shown, and nullptr means none is.
    for (QFrame *p : {LogPanel, TKLogPanel, RegPanel, ConfirmPanel, TKConfirmPanel})
        if (p->isVisibleTo(this))
            return p;
    return nullptr;
}

void TMainDlg::ShowPanel(QFrame *panel)
{
    // One panel at a time, so that the Alt keys the panels share reach the front one only.
    for (QFrame *p : {LogPanel, TKLogPanel, RegPanel, ConfirmPanel, TKConfirmPanel})
        if (p != panel)
            p->hide();
    if (panel) {
        panel->show();
        panel->raise();
    }
}

void TMainDlg::FillGradeLists()
{
    // The current choices are saved and handed to the discovery before the lists are refilled,
    // then restored where they are still in range: index 3 in a refilled list of 2 grades becomes
    // -1, no grade chosen.
    const int login = LogGradeComboBox->currentIndex();
    const int reg = RegGradeComboBox->currentIndex();
    FDiscovery->SetLoginGradeIndex(login);
    FDiscovery->SetRegisterGradeIndex(reg);
    LogGradeComboBox->clear();
    LogGradeComboBox->addItems(FDiscovery->LoginGrades());
    RegGradeComboBox->clear();
    RegGradeComboBox->addItems(FDiscovery->RegisterGrades());
    LogGradeComboBox->setCurrentIndex(login < LogGradeComboBox->count() ? login : -1);
    RegGradeComboBox->setCurrentIndex(reg < RegGradeComboBox->count() ? reg : -1);
}

void TMainDlg::SelectOneClass(QComboBox *grade, QComboBox *klass)
{
    if (!FDiscovery->OneClass())
        return;
    // findText returns -1 when the console's grade or class is not in the list, which leaves
    // nothing selected.
    grade->setCurrentIndex(grade->findText(FromGbk(FDiscovery->Grade())));
    klass->setCurrentIndex(klass->findText(FromGbk(FDiscovery->Class())));
}

void TMainDlg::EnableLoginControls(bool enable)
{
    // In one-class mode SelectOneClass fixes grade and class, so their lists stay disabled even
    // when everything else is enabled.
    const bool lists = enable && !FDiscovery->OneClass();
    LogGradeComboBox->setEnabled(lists);
    LogClassComboBox->setEnabled(lists);
    LogZHEdit->setEnabled(enable);
    AllowIDEdit->setEnabled(enable);
    LogOkBtn->setEnabled(enable);
    TKLogOkBtn->setEnabled(enable);
}

void TMainDlg::OnConsoleAnswered(const QString &address)
{
    // While a sheet from before a restart is pending, an answer from any other console is dropped
    // and the search starts over; an answer from its own console marks the PC as in the exam.
    if (!FPendingConsole.isEmpty()) {
        // A sheet from before a restart goes to its own console only.
        if (address != FPendingConsole) {
            FDiscovery->ClearConsoleFound();
            FDiscovery->RestartProbing();
            return;
        }
        FDiscovery->SetExamInProgress(true);
    }
    // The login panel or the relogin follows after LogonTimer's 500 ms.
    LogonTimer.start();
}

void TMainDlg::OnLogonTimer()
{
    LogonTimer.stop();
    if (FRun.InExam()) {
        // A reconnection during the exam or while a sheet waits for its confirmation.
        hide();
    } else {
        // With the login window hidden and a bar still showing outside an exam: while its download
        // is under way nothing happens here, not even the connection; otherwise the bar is closed
        // and the login panel returns.
        if (!isVisible() && FExamDlg && FExamDlg->isVisible()) {
            if (FExamDlg->Downloading())
                return; // its own 60 s decide
            FExamDlg->CloseQuietly();
            FExamDlg->deleteLater();
            FExamDlg = nullptr;
        }
        show();
        activateWindow();
        FSplash = false;
        FlashImage->hide();
        TipLabel->hide();
        ShowPanel(LoginPanelOfMode());
        SelectOneClass(LogGradeComboBox, LogClassComboBox);
        EnableLoginControls(true);
        if (TicketMode())
            AllowIDEdit->setFocus();
        else
            LogZHEdit->setFocus();
        update();
    }
    // A pending console, when there is one, takes precedence over the console discovery found.
    const QString address = FPendingConsole.isEmpty() ? FDiscovery->ConsoleAddress() : FPendingConsole;
    FClient->ConnectAsync(address);
}

void TMainDlg::OnConnected()
{
    // A new connection during an exam logs the student on again; an ordinary login waits for
    // OnLogin.
    if (FRun.InExam())
        SendRelogin();
}

void TMainDlg::SendRelogin()
{
    STUDENT_RECORD r;
    // The identity comes from the run while the exam runs or when no sheet from before a restart
    // is pending; in ticket mode the ticket is the one in the edit.
    if (FRun.ExamInProgress() || FPendingConsole.isEmpty()) {
        const TIdentity &id = FRun.Identity();
        r.school = id.School;
        r.grade = id.Grade;
        r.klass = id.Class;
        r.seat = id.Seat;
        r.name = id.Name;
        r.ticket = TicketMode() ? ToGbk(AllowIDEdit->text()) : id.AllowID;
    } else {
        // After a restart the identity is the one in the kept sheet's header.
        const QByteArray &s = FRun.KeptSheet();
        // Reads a 20-byte text field at offset at, cut at its first NUL; a field without a NUL
        // keeps all 20 bytes, and a field past the sheet's end comes out short or empty.
        auto field = [&](int at) {
            QByteArray f = s.mid(at, 20);
            const qsizetype z = f.indexOf('\0');
            return z >= 0 ? f.left(z) : f;
        };
        // The seat is a little-endian 32-bit value at bytes 112 to 115, read only when the sheet
        // has at least 116 bytes; the text fields follow at 116, 136, 156, 176 and 196, 20 bytes
        // apart.
        r.seat = s.size() >= 116 ? qFromLittleEndian<qint32>(s.constData() + 112) : 0;
        r.name = field(116);
        r.klass = field(136);
        r.grade = field(156);
        r.school = field(176);
        r.ticket = field(196);
    }
    r.machine = FMachine;
    FClient->Send(MSG_RELOGIN, r.Encode());
    // A sheet sent before the connection was lost goes again, the same bytes.
    if (!FRun.ExamInProgress() && FRun.AwaitingConfirmation())
        SendSheet(FRun.KeptSheet());
}

bool TMainDlg::SendSheet(const QByteArray &sheet)
{
    // The confirmation timeout starts with every send, the resend after a relogin included;
    // OnHandInOk stops it.
    TakeupTimeOutTimer.start();
    return FClient->Send(MSG_HAND_IN, sheet);
}

void TMainDlg::OnConnectionLost()
{
    qCWarning(lcClient) << "connection to the console" << FDiscovery->ConsoleAddress() << "lost";
    FDiscovery->ClearConsoleFound();
    // The login controls stay disabled until a console answers again; on the splash no panel is
    // shown.
    EnableLoginControls(false);
    if (!FSplash)
        ShowPanel(LoginPanelOfMode());
    FDiscovery->RestartProbing();
}

void TMainDlg::OnLogin()
{
    // Only the login panel of the current mode logs in; a shortcut reaching it while another panel
    // is in front does nothing.
    if (FrontPanel() != LoginPanelOfMode())
        return;
    STUDENT_RECORD r;
    r.machine = FMachine;
    if (TicketMode()) {
        // Ticket mode sends only the ticket, the other mode the seat, grade and class; each is
        // checked first, and a failed check shows its text and title in a box.
        const TLogonCheck c = CheckTicketLogin(AllowIDEdit->text());
        if (!c.Ok()) {
            Box(this, c.Text, c.Title, 0);
            AllowIDEdit->setFocus();
            return;
        }
        AllowIDEdit->setEnabled(false);
        r.ticket = ToGbk(AllowIDEdit->text());
    } else {
        const TLogonCheck c =
            CheckLogin(LogGradeComboBox->currentIndex(), LogClassComboBox->currentIndex(), LogZHEdit->text());
        if (!c.Ok()) {
            Box(this, c.Text, c.Title, 0);
            if (c.Focus == TLogonCheck::fSeat) {
                LogZHEdit->setFocus();
                LogZHEdit->selectAll();
            }
            return;
        }
        // The values sent stay locked until the reply or its timeout enables them again.
        LogGradeComboBox->setEnabled(false);
        LogClassComboBox->setEnabled(false);
        LogZHEdit->setEnabled(false);
        r.seat = c.Seat;
        r.grade = ToGbk(LogGradeComboBox->currentText());
        r.klass = ToGbk(LogClassComboBox->currentText());
    }
    LogOkBtn->setEnabled(false);
    TKLogOkBtn->setEnabled(false);
    // OnLoginOk, OnLoginRefused and OnTimeOut each stop or handle this timer.
    TimeOutTimer.start();
    FClient->Send(MSG_LOGIN, r.Encode());
}

void TMainDlg::OnLoginOk()
{
    TimeOutTimer.stop();
    const QString seat = QString::number(FData->Seat());
    if (TicketMode()) {
        TKCAllowID->setText(FromGbk(FData->Ticket()));
        TKCSchool->setText(FromGbk(FData->School()));
        TKCGrade->setText(FromGbk(FData->Grade()));
        TKCClass->setText(FromGbk(FData->Class()));
        TKCZH->setText(seat);
        TKCName->setText(FromGbk(FData->Name()));
        ShowPanel(TKConfirmPanel);
        TKCfmOkBtn->setFocus();
    } else {
        CfmGradeLabel->setText(u"年级: "_s + FromGbk(FData->Grade()));
        CfmClassLabel->setText(u"班别: "_s + FromGbk(FData->Class()));
        CfmZHLabel->setText(u"座号: "_s + seat);
        CfmNameLabel->setText(u"姓名: "_s + FromGbk(FData->Name()));
        ShowPanel(ConfirmPanel);
        CfmOkBtn->setFocus();
    }
    // The folder is named from the identity the console sent back, not from the edits, and
    // OnConfirm hands it to the new exam.
    FStudentFolder = exam::StudentFolder(FData->Grade(), FData->Class(), FData->Seat(), FData->Name());
}

void TMainDlg::OnLoginRefused(int reply, qint32 seat)
{
    TimeOutTimer.stop();
    qCInfo(lcClient) << "the console refused the logon of seat" << seat << FData->Name() << "with reply"
                     << reply;
    QString text;
    if (reply == 13)
        text = LoginDoneText(TicketMode(), seat, FData->Name(), AllowIDEdit->text());
    else if (reply == 14)
        text = LoginBusyText(seat, FData->Name());
    else
        text = LoginUnknownText(TicketMode(), seat, AllowIDEdit->text());
    // The box runs its own event loop; if the window is deleted meanwhile, self reads null and
    // nothing more is touched.
    QPointer<TMainDlg> self(this);
    Box(this, text, u"提示"_s, 0);
    if (!self)
        return;
    LogCancelBtn->setEnabled(true);
    ShowPanel(LoginPanelOfMode());
    EnableLoginControls(true);
}

void TMainDlg::OnTimeOut()
{
    TimeOutTimer.stop();
    qCWarning(lcClient) << "the console" << FDiscovery->ConsoleAddress()
                        << "did not answer the logon in time";
    // The timeout may have ended either a login or a registration, so both sets of controls are
    // enabled again.
    EnableLoginControls(true);
    BtnNewStudent->setEnabled(true);
    RegGradeComboBox->setEnabled(!FDiscovery->OneClass());
    RegClassComboBox->setEnabled(!FDiscovery->OneClass());
    RegZHEdit->setEnabled(true);
    RegNameEdit->setEnabled(true);
    RegOkBtn->setEnabled(true);
    RegCancelBtn->setEnabled(true);
    // A Yes answer closes the window, which resets it through closeEvent.
    if (Box(this, LogonTimeOutQuestion(), u"提示"_s, 4) == TMsgBoxDlg::ResultYes)
        close();
}

void TMainDlg::OnConfirm()
{
    if (FrontPanel() != ConfirmPanel && FrontPanel() != TKConfirmPanel)
        return;
    // The login window hides and any earlier bar closes before the new exam opens, so at most one
    // bar exists.
    hide();
    if (FExamDlg) {
        FExamDlg->CloseQuietly();
        FExamDlg->deleteLater();
        FExamDlg = nullptr;
    }
    TIdentity id;
    id.Seat = FData->Seat();
    id.Name = FData->Name();
    id.Class = FData->Class();
    id.Grade = FData->Grade();
    id.School = FData->School();
    id.AllowID = FData->Ticket();
    // NewExam starts the run from the console's identity and the folder worked out in OnLoginOk.
    FRun.NewExam(id, FStudentFolder, TicketMode());
    FExamDlg = new TExamDlg(this);
    FExamDlg->show();
}

void TMainDlg::OnConfirmWrong()
{
    if (FrontPanel() != ConfirmPanel && FrontPanel() != TKConfirmPanel)
        return;
    ShowPanel(LoginPanelOfMode());
    // A wrong identity logs the seat out at the console, and discovery waits kRejectProbeMs before
    // looking again.
    FClient->Send(MSG_LOGOUT, LogoutBody(FData->Seat()));
    FDiscovery->ClearConsoleFound();
    FDiscovery->RestartProbing(TDiscovery::kRejectProbeMs);
}

void TMainDlg::OnNewStudent()
{
    if (FrontPanel() != LoginPanelOfMode())
        return;
    // Registration needs a console; without one only a warning shows.
    if (!FDiscovery->ConsoleFound()) {
        Box(this, NotConnectedText(), u"警告"_s, 0);
        return;
    }
    // The registration fields are enabled again here because OnRegister disabled them.
    SelectOneClass(RegGradeComboBox, RegClassComboBox);
    RegGradeComboBox->setEnabled(!FDiscovery->OneClass());
    RegClassComboBox->setEnabled(!FDiscovery->OneClass());
    for (QWidget *w : {static_cast<QWidget *>(RegZHEdit), static_cast<QWidget *>(RegNameEdit),
                       static_cast<QWidget *>(RegOkBtn), static_cast<QWidget *>(RegCancelBtn)})
        w->setEnabled(true);
    ShowPanel(RegPanel);
    RegZHEdit->setFocus();
}

void TMainDlg::OnRegister()
{
    if (FrontPanel() != RegPanel)
        return;
    const TLogonCheck c = CheckRegister(RegGradeComboBox->currentIndex(), RegClassComboBox->currentIndex(),
                                        RegZHEdit->text(), RegNameEdit->text());
    if (!c.Ok()) {
        Box(this, c.Text, c.Title, 0);
        // The field named by the check gets the focus, and its text is selected when the check
        // asks for that.
        QLineEdit *edit = c.Focus == TLogonCheck::fSeat   ? RegZHEdit
                          : c.Focus == TLogonCheck::fName ? RegNameEdit
                                                          : nullptr;
        if (edit) {
            edit->setFocus();
            if (c.SelectAll)
                edit->selectAll();
        }
        return;
    }
    for (QWidget *w : {static_cast<QWidget *>(RegGradeComboBox), static_cast<QWidget *>(RegClassComboBox),
                       static_cast<QWidget *>(RegZHEdit), static_cast<QWidget *>(RegNameEdit),
                       static_cast<QWidget *>(RegOkBtn), static_cast<QWidget *>(RegCancelBtn)})
        w->setEnabled(false);
    TimeOutTimer.start();
    STUDENT_RECORD r;
    r.seat = c.Seat;
    r.name = ToGbk(RegNameEdit->text());
    r.machine = FMachine;
    r.grade = ToGbk(RegGradeComboBox->currentText());
    r.klass = ToGbk(RegClassComboBox->currentText());
    if (TicketMode())
        r.ticket = ToGbk(AllowIDEdit->text());
    FClient->Send(MSG_REGISTER, r.Encode());
    // The registered values are copied into the login panel, so once OnRegisterOk returns there
    // the student only has to press login.
    LogGradeComboBox->setCurrentIndex(RegGradeComboBox->currentIndex());
    LogClassComboBox->setCurrentIndex(RegClassComboBox->currentIndex());
    LogZHEdit->setText(RegZHEdit->text());
}

void TMainDlg::OnRegisterCancel()
{
    if (FrontPanel() != RegPanel)
        return;
    // RegPanel is hidden before ShowPanel, and the focus goes to the edit the student types in
    // first.
    RegPanel->hide();
    ShowPanel(LoginPanelOfMode());
    if (TicketMode())
        AllowIDEdit->setFocus();
    else
        LogZHEdit->setFocus();
}

void TMainDlg::OnRegisterOk()
{
    TimeOutTimer.stop();
    QPointer<TMainDlg> self(this);
    Box(this, RegisterOkText(), u"提示"_s, 0);
    // The return to the login panel goes through OnRegisterCancel while RegPanel is still in
    // front, which its guard requires.
    if (self)
        OnRegisterCancel();
}

void TMainDlg::OnRegisterExists(qint32 seat)
{
    TimeOutTimer.stop();
    QPointer<TMainDlg> self(this);
    Box(this, RegisterExistsText(seat, FData->Name()), u"错误"_s, 0);
    if (!self)
        return;
    // The login panel is shown first because OnNewStudent acts only while it is in front;
    // OnNewStudent then reopens registration with its fields enabled.
    ShowPanel(LoginPanelOfMode());
    OnNewStudent();
}

void TMainDlg::OnNoPaper(const QByteArray &body)
{
    QPointer<TMainDlg> self(this);
    // After the box the whole session resets, bar included.
    Box(FExamDlg ? static_cast<QWidget *>(FExamDlg) : this, NoPaperText(body), u"提示"_s, 0);
    if (self)
        Reset();
}

TExamRun::THandInUi TMainDlg::HandInUi()
{
    TExamRun::THandInUi ui;
    // The callbacks the run uses during a hand-in: a Yes to AskGiveUp gives the sheet up,
    // ConfirmPackError needs Yes to both of its questions, Send goes through SendSheet and its
    // timeout, and Tell shows a warning.
    ui.AskGiveUp = [this] {
        return Box(this, u"与管理机连接失败，你要重新登录吗？\r\n注意:若重新登录本次答卷不会被保存"_s,
                   u"提示"_s, 4) == TMsgBoxDlg::ResultYes;
    };
    ui.ConfirmPackError = [this] {
        if (QMessageBox::question(this, u"考试系统"_s, u"保存文件过程中出错，你还要立即上交试卷吗?"_s) !=
            QMessageBox::Yes)
            return false;
        return QMessageBox::question(this, u"考试系统"_s, u"该过程可能造成不确实结果，你还要继续吗?"_s) ==
               QMessageBox::Yes;
    };
    ui.Send = [this](const QByteArray &sheet) { return SendSheet(sheet); };
    ui.Tell = [this](const QString &text) { Box(this, text, u"警告"_s, 0); };
    return ui;
}

int TMainDlg::HandIn(bool forced, QWidget *boxOwner)
{
    Q_UNUSED(boxOwner); // boxes belong to the login window, see Box
    // A pack on the worker thread is under way, so no second hand-in starts.
    if (FRun.Building())
        return TExamRun::hrNothing; // the running hand-in goes on
    if (DecideHandIn(FRun.ExamInProgress(), FDiscovery->ConsoleFound(), FRun.AwaitingConfirmation()) ==
        THandInStep::Build) {
        // Packing the student folder (up to 64 MiB) runs on a worker thread; the rest of the
        // hand-in follows in HandInBuilt. The build owns everything the worker touches.
        const auto build = FRun.PrepareBuild(forced);
        // PrepareBuild may return null, and then nothing is handed in.
        if (!build)
            return TExamRun::hrNothing;
        // Both lambdas share the build, so it lives until HandInBuilt; that connection has this
        // window as context, so HandInBuilt runs on the window's thread.
        QThread *worker = QThread::create([build] { TExamRun::BuildSheet(*build); });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        connect(worker, &QThread::finished, this, [this, build] { HandInBuilt(build); });
        worker->start();
        // HandInBuilding tells the caller that the outcome comes later, through HandInBuilt and
        // HandInDone.
        return HandInBuilding;
    }
    const auto result =
        FRun.HandIn(forced, FDiscovery->ConsoleFound(), HandInUi(), FDiscovery->ConsoleAddress(), &FStore);
    HandInDone(result);
    return result;
}

void TMainDlg::HandInBuilt(const std::shared_ptr<TExamRun::TSheetBuild> &build)
{
    // BuildFinished is called for every build, including one that no longer matters, before
    // IsCurrent drops it.
    FRun.BuildFinished(*build);
    if (!FRun.IsCurrent(*build))
        return; // reset or handed in otherwise while the folder was packed
    // The packer's messages, in order, then its questions.
    for (const auto &m : build->Messages.messages)
        QMessageBox::information(this, m.caption, m.text);
    bool go = true;
    // When AskAboutPackError calls for it, the two pack-error questions decide whether the sheet
    // still goes.
    if (AskAboutPackError(build->Sheet.ErrorCode, build->Forced))
        go = HandInUi().ConfirmPackError();
    HandInDone(FRun.CommitBuild(build, go, HandInUi(), FDiscovery->ConsoleAddress(), &FStore));
}

void TMainDlg::HandInDone(int result)
{
    // Discovery learns after every hand-in whether the PC is still in the exam.
    FDiscovery->SetExamInProgress(FRun.InExam());
    if (result == TExamRun::hrGaveUp) {
        // Giving up discards the kept sheet from the store before the reset.
        FRun.Discard(&FStore);
        if (FExamDlg)
            FExamDlg->CloseQuietly();
        Reset();
        return;
    }
    if (FExamDlg)
        FExamDlg->HandInDone(result);
}

void TMainDlg::OnHandInOk()
{
    TakeupTimeOutTimer.stop();
    // A confirmation arriving when no sheet waits is ignored.
    if (!FRun.AwaitingConfirmation())
        return;
    FRun.Confirmed(&FStore);
    // With the sheet confirmed, the next discovery accepts any console again.
    FPendingConsole.clear();
    FDiscovery->SetExamInProgress(FRun.InExam());
    if (FExamDlg) {
        QPointer<TExamDlg> exam(FExamDlg);
        // The tip is not a child of the bar, which may be gone when the tip's loop returns; the
        // QPointer tells whether it is.
        TTipDlg tip(nullptr, TTipDlg::Takeup, exam);
        tip.exec();
        if (exam)
            exam->CloseQuietly();
    }
    Reset();
}

void TMainDlg::OnHandInTimeOut()
{
    TakeupTimeOutTimer.stop();
    qCWarning(lcClient) << "the console" << FDiscovery->ConsoleAddress()
                        << "did not confirm the hand-in of seat" << FData->Seat() << FData->Name()
                        << "in time";
    QPointer<TMainDlg> self(this);
    const bool retry = Box(FExamDlg ? static_cast<QWidget *>(FExamDlg) : this,
                           u"上交试卷失败，你要重试吗？\r\n按[是]重试上交,按[否]重新开始考试"_s, u"提示"_s,
                           4) == TMsgBoxDlg::ResultYes;
    if (!self)
        return;
    if (retry) {
        // A retry resends only while the sheet still awaits confirmation; otherwise the student is
        // told the hand-in may already have finished.
        if (FRun.AwaitingConfirmation()) {
            HandIn(false, this);
            return;
        }
        Box(this, u"答卷窗口已关闭，重试失败，\r\n可能试卷上交完成！"_s, u"提示"_s, 0);
    } else {
        FRun.Discard(&FStore); // the student gave up this sheet
    }
    if (self)
        Reset();
}

void TMainDlg::ExamClosed(bool downloadFailed)
{
    // The outstanding paper request ends either way.
    FDiscovery->SetPaperRequestOutstanding(false);
    if (downloadFailed) {
        qCWarning(lcClient) << "the paper did not arrive from the console" << FDiscovery->ConsoleAddress();
        // After a failed download the bar goes and the login window shows the failure without a
        // reset, so the transport is kept.
        if (FExamDlg) {
            FExamDlg->deleteLater();
            FExamDlg = nullptr;
        }
        show();
        Box(this, DownloadFailedText(), u"提示"_s, 0);
        return;
    }
    Reset();
}

void TMainDlg::OnHelp()
{
    ShowHelp(u"Exam.chm"_s);
}

void TMainDlg::OnAbout()
{
    QMessageBox::about(this, u"关于"_s, u"《信息技术》试卷[琦渊]2.3"_s);
}

void TMainDlg::Reset()
{
    if (FExamDlg) {
        FExamDlg->CloseQuietly();
        FExamDlg->deleteLater();
        FExamDlg = nullptr;
    }
    // This window's connections to the client are cut first, so nothing the client emits while it
    // disconnects reaches the handlers here.
    FClient->disconnect(this);
    FClient->Disconnect();
    // The transport objects go through deleteLater because Reset can run from inside their own
    // signals, as in OnNoPaper.
    FClient->deleteLater();
    FData->deleteLater();
    FDiscovery->SetEndpoint(nullptr);
    FUdp->deleteLater();
    TimeOutTimer.stop();
    LogonTimer.stop();
    // When the session ends, the program quits without going back to the splash.
    if (FEnding) {
        qApp->quit();
        return;
    }
    FlashImage->show();
    TipLabel->show();
    TipLabel->setText(TalkingText());
    FlashImage->raise();
    TipLabel->raise();
    ShowPanel(nullptr);
    FSplash = true;
    hide();
    // A sheet still waiting for its confirmation keeps the PC in the exam.
    if (!FRun.AwaitingConfirmation())
        FRun.Discard(nullptr);
    // Discovery starts over and is told whether a kept sheet still holds the PC in the exam.
    FDiscovery->Reset();
    FDiscovery->SetExamInProgress(FRun.InExam());
    FDiscovery->SetPaperRequestOutstanding(false);
    LogPanel->raise();
    // A fresh transport for the next round; ResetDone announces that the window is back at the
    // splash.
    NewTransport();
    emit ResetDone();
}

void TMainDlg::EndSession()
{
    // FEnding makes Reset quit and lets closeEvent accept.
    FEnding = true;
    Reset();
}

void TMainDlg::SecondStart()
{
    // Another start of the program shows the splash only when the window is hidden, no console has
    // been found and no exam runs.
    if (!isVisible() && !FDiscovery->ConsoleFound() && !FRun.InExam()) {
        ShowPanel(nullptr);
        TipLabel->setText(TalkingText());
        show();
        activateWindow();
    }
}

void TMainDlg::closeEvent(QCloseEvent *e)
{
    // Closing only resets the window; the session's end ends the program.
    if (FEnding) {
        e->accept();
        return;
    }
    e->ignore();
    Reset();
}

void TMainDlg::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A double click offers to close only on the splash; the close itself resets through
    // closeEvent unless the session is ending.
    if (FSplash && Box(this, CloseQuestion(), u"请问"_s, 4) == TMsgBoxDlg::ResultYes)
        close();
    TSkinDlg::mouseDoubleClickEvent(e);
}

void TMainDlg::mousePressEvent(QMouseEvent *e)
{
    if (FSplash)
        return; // no dragging in splash mode
    TSkinDlg::mousePressEvent(e);
}

void TMainDlg::contextMenuEvent(QContextMenuEvent *e)
{
    // The skin menu built once in BuildPopupMenu, reused at every right click.
    PopupMenu->popup(e->globalPos());
}

void TMainDlg::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        OnHelp();
        return;
    }
    if (e->key() == Qt::Key_Escape)
        return; // a dialog's Escape would hide the window without a reset
    TSkinDlg::keyPressEvent(e);
}

void TMainDlg::paintEvent(QPaintEvent *e)
{
    if (FSplash)
        return; // the splash picture covers the window
    TSkinDlg::paintEvent(e);
}

} // namespace exam
