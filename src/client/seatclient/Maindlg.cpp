/*
 * The seat client's login window. It starts as a hidden splash while the session looks for the
 * console, then shows one of five panels: login by grade/class/seat, login by ticket,
 * self-registration, or one of the two confirmations. The constructor builds the form, gives each
 * control its object name, wires the FSession signals to slots and applies skin 2. Student input
 * is checked locally and then sent through FSession, and the session's answers come back as
 * signals that switch panels, open boxes, or create and drop the exam bar FExamDlg. Boxes opened
 * through Box are recorded in FBoxes so Reset can dismiss them, and closing the window only resets
 * unless the session is ending.
 */
#include "Maindlg.h"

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
    // An empty string is Acceptable because the loop never runs, so a cleared edit is allowed; an
    // empty seat or ticket is not rejected here. The cursor position argument is ignored.
    State validate(QString &input, int &) const override
    {
        for (const QChar c : input)
            if (!IsDigitInput(c))
                return Invalid;
        return Acceptable;
    }
};

// With a positive width the label gets that width and a fixed height of 18, which suits labels
// whose text is set later; otherwise it is sized to its current text.
QLabel *AddLabel(QWidget *parent, const QString &text, int x, int y, int w = -1)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    if (w > 0)
        l->resize(w, 18);
    else
        l->adjustSize();
    return l;
}

// Every button is 24 high and 80 wide by default. setAutoDefault(false) keeps a focused button
// from becoming the dialog's default, so Enter does not press it.
QPushButton *AddButton(QWidget *parent, const QString &text, int x, int y, int w = 80)
{
    auto *b = new QPushButton(text, parent);
    b->setGeometry(x, y, w, 24);
    b->setAutoDefault(false);
    return b;
}

// Lays the buttons of one row out from `left` to `right` (the edges of the design): each as
// wide as its design width, and at least as wide as its text needs in the window's font
// (the CJK fonts differ in width); room a button does not need is given to the others.
void FitButtonRow(const QList<QPushButton *> &buttons, const QList<int> &design, int left, int right, int gap)
{
    // need is the width the text asks for in the current font, and width starts at the larger of
    // that and the design width (design.value gives 0 past its end).
    QList<int> need, width;
    // The total starts with the n-1 gaps between buttons, and each button's width is added below.
    int total = gap * int(buttons.size() - 1);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        need << buttons[i]->sizeHint().width();
        width << std::max(design.value(i), need.last());
        total += width.last();
    }
    // Overflow is taken from the left, and each button gives at most what it has beyond its need.
    // Example: room 315-20=295, widths {130,90,75} plus 10 of gaps makes 305, so 10 over; button 0
    // has 130-110=20 spare if it needs 110, gives 10, and the loop stops. If every button is
    // already at its need, the row can still run past right.
    for (qsizetype i = 0; i < buttons.size() && total > right - left; ++i) {
        const int give = std::min(total - (right - left), width[i] - need[i]);
        width[i] -= give;
        total -= give;
    }
    int x = left;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // Only x and width change; each button keeps the y and height AddButton gave it.
        buttons[i]->setGeometry(x, buttons[i]->y(), width[i], buttons[i]->height());
        x += width[i] + gap;
    }
}

// All panels share one rectangle inside the 340x263 window and start hidden. Auto-filled
// backgrounds let the front panel paint over the others, and showPanel decides which one is
// visible.
QFrame *AddPanel(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setGeometry(8, 32, 324, 223);
    f->setAutoFillBackground(true);
    f->hide();
    return f;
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
    for (int i = 1; i <= 20; ++i)
        klass->addItem(QString::number(i) + u"班"_s);
    AddLabel(panel, u"座号:"_s, 20, 74);
    seat = new QLineEdit(panel);
    seat->setGeometry(80, 70, 150, 22);
    // The validator is parented to the edit, so it lives and dies with it.
    seat->setValidator(new TDigitValidator(seat));
    AddLabel(panel, u"姓名:"_s, 20, 104);
    // The name edit starts with nameText: a placeholder on the login panel, where it is disabled,
    // and empty on the registration panel.
    name = new QLineEdit(nameText, panel);
    name->setGeometry(80, 100, 150, 22);
}

} // namespace

// The fixed 340x263 size passed to TSkinDlg matches the splash picture and the panel layout built
// in buildForm.
TMainDlg::TMainDlg(QWidget *parent) : TSkinDlg(parent, QSize(340, 263))
{
    setWindowTitle(u"《信息技术》试卷[琦渊]2.3"_s);
    // The form has to exist before the names table below, which reads the control pointers and
    // calls setObjectName on each, so a control left null there would be dereferenced.
    buildForm();
    // The form's names: tests find the controls by them.
    const std::pair<QObject *, QString> names[] = {{FlashImage, u"FlashImage"_s},
                                                   {TipLabel, u"TipLabel"_s},
                                                   {ReceiptLabel, u"ReceiptLabel"_s},
                                                   {LogPanel, u"LogPanel"_s},
                                                   {TKLogPanel, u"TKLogPanel"_s},
                                                   {RegPanel, u"RegPanel"_s},
                                                   {ConfirmPanel, u"ConfirmPanel"_s},
                                                   {TKConfirmPanel, u"TKConfirmPanel"_s},
                                                   {LogGradeComboBox, u"LogGradeComboBox"_s},
                                                   {LogClassComboBox, u"LogClassComboBox"_s},
                                                   {LogZHEdit, u"LogZHEdit"_s},
                                                   {LogNameEdit, u"LogNameEdit"_s},
                                                   {AllowIDEdit, u"AllowIDEdit"_s},
                                                   {LogOkBtn, u"LogOkBtn"_s},
                                                   {LogCancelBtn, u"LogCancelBtn"_s},
                                                   {BtnNewStudent, u"BtnNewStudent"_s},
                                                   {HelpBtn, u"HelpBtn"_s},
                                                   {FlatButton1, u"FlatButton1"_s},
                                                   {TKLogOkBtn, u"TKLogOkBtn"_s},
                                                   {FlatButton5, u"FlatButton5"_s},
                                                   {RegGradeComboBox, u"RegGradeComboBox"_s},
                                                   {RegClassComboBox, u"RegClassComboBox"_s},
                                                   {RegZHEdit, u"RegZHEdit"_s},
                                                   {RegNameEdit, u"RegNameEdit"_s},
                                                   {RegOkBtn, u"RegOkBtn"_s},
                                                   {RegCancelBtn, u"RegCancelBtn"_s},
                                                   {CfmGradeLabel, u"CfmGradeLabel"_s},
                                                   {CfmClassLabel, u"CfmClassLabel"_s},
                                                   {CfmZHLabel, u"CfmZHLabel"_s},
                                                   {CfmNameLabel, u"CfmNameLabel"_s},
                                                   {CfmOkBtn, u"CfmOkBtn"_s},
                                                   {CfmCancelBtn, u"CfmCancelBtn"_s},
                                                   {TKCAllowID, u"TKCAllowID"_s},
                                                   {TKCSchool, u"TKCSchool"_s},
                                                   {TKCGrade, u"TKCGrade"_s},
                                                   {TKCClass, u"TKCClass"_s},
                                                   {TKCZH, u"TKCZH"_s},
                                                   {TKCName, u"TKCName"_s},
                                                   {TKCfmOkBtn, u"TKCfmOkBtn"_s},
                                                   {TKCfmCancelBtn, u"TKCfmCancelBtn"_s},
                                                   {PopupMenu, u"PopupMenu"_s}};
    for (const auto &[control, name] : names)
        control->setObjectName(name);
    connectSession();
    // Skin 2 matches the popup action that buildPopupMenu checks at start.
    Skin().ApplySkin(2);
}

// FExamDlg is a QPointer, so a bar already deleted through deleteLater leaves it null and the
// delete does nothing.
TMainDlg::~TMainDlg()
{
    delete FExamDlg;
}

void TMainDlg::buildForm()
{
    FlashImage = new QLabel(this);
    FlashImage->setGeometry(0, 0, 340, 263);
    // The splash is painted in code: a vertical blue gradient with the title centred near the top.
    // The painter is scoped so it ends before the pixmap is set.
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

    ReceiptLabel = new QLabel(this);
    // Below the login panel's buttons and above the splash's tip, clear of the caption.
    ReceiptLabel->setGeometry(20, 192, 300, 20);
    // The receipt can be selected with the mouse, so its code can be copied.
    ReceiptLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ReceiptLabel->hide();

    buildLoginPanels();
    buildConfirmPanels();
    buildPopupMenu();
    // Splash and tip are raised last so they cover the panels built after them until onShowLogin
    // hides them.
    FlashImage->raise();
    TipLabel->raise();
}

// The panels a student logs on or registers in: by grade, class and seat, by admission
// ticket, and self-registration.
void TMainDlg::buildLoginPanels()
{
    // Login by grade, class and seat.
    LogPanel = AddPanel(this);
    // On this panel the name is not typed in; it comes back from the console and is shown on the
    // confirmation panel.
    AddSeatRows(LogPanel, u"(不需要填)"_s, LogGradeComboBox, LogClassComboBox, LogZHEdit, LogNameEdit);
    LogNameEdit->setEnabled(false);
    LogOkBtn = AddButton(LogPanel, u"登录(&L)"_s, 240, 10);
    LogCancelBtn = AddButton(LogPanel, u"关闭(&C)"_s, 240, 40);
    BtnNewStudent = AddButton(LogPanel, u"考生注册(&N)..."_s, 20, 140, 130);
    HelpBtn = AddButton(LogPanel, u"帮   助(&S)..."_s, 160, 140, 75);
    FlatButton1 = AddButton(LogPanel, u"关   于(&A)..."_s, 240, 140, 75);
    // The design widths repeat the widths given to AddButton, so a font that fits keeps the
    // designed layout.
    FitButtonRow({BtnNewStudent, HelpBtn, FlatButton1}, {130, 75, 75}, 20, 315, 5);
    connect(LogOkBtn, &QPushButton::clicked, this, &TMainDlg::onLogin);
    // Cancel closes only while its own panel is in front, and close() goes through closeEvent,
    // which resets instead of quitting unless the session is ending.
    connect(LogCancelBtn, &QPushButton::clicked, this, [this] {
        if (FrontPanel() == LogPanel)
            close();
    });
    connect(BtnNewStudent, &QPushButton::clicked, this, &TMainDlg::onNewStudent);
    connect(HelpBtn, &QPushButton::clicked, this, &TMainDlg::onHelp);
    connect(FlatButton1, &QPushButton::clicked, this, &TMainDlg::onAbout);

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
    // linkActivated carries the href, which the slots ignore; each link only opens help or about.
    connect(helpLink, &QLabel::linkActivated, this, &TMainDlg::onHelp);
    connect(aboutLink, &QLabel::linkActivated, this, &TMainDlg::onAbout);
    connect(TKLogOkBtn, &QPushButton::clicked, this, &TMainDlg::onLogin);
    connect(FlatButton5, &QPushButton::clicked, this, [this] {
        if (FrontPanel() == TKLogPanel)
            close();
    });

    // Self-registration.
    RegPanel = AddPanel(this);
    AddSeatRows(RegPanel, QString(), RegGradeComboBox, RegClassComboBox, RegZHEdit, RegNameEdit);
    RegOkBtn = AddButton(RegPanel, u"注册(&R)"_s, 240, 10);
    RegCancelBtn = AddButton(RegPanel, u"取消(&C)"_s, 240, 40);
    connect(RegOkBtn, &QPushButton::clicked, this, &TMainDlg::onRegister);
    connect(RegCancelBtn, &QPushButton::clicked, this, &TMainDlg::onRegisterCancel);
}

// The panels that show a student what he logged on as, with "正确(&Y)" and "错误(&N)".
void TMainDlg::buildConfirmPanels()
{
    // Both confirmation panels share onConfirm and onConfirmWrong, which check that a confirmation
    // panel is in front before acting.
    const auto addAnswers = [this](QWidget *panel, QPushButton *&right, QPushButton *&wrong) {
        right = AddButton(panel, u"正确(&Y)"_s, 60, 170);
        wrong = AddButton(panel, u"错误(&N)"_s, 180, 170);
        connect(right, &QPushButton::clicked, this, &TMainDlg::onConfirm);
        connect(wrong, &QPushButton::clicked, this, &TMainDlg::onConfirmWrong);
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
    // Captions and value labels go in rows 20 apart, from y 30 to y 130. Each value label starts
    // as "(未知)" and is written through the stored pointer-to-member by onLoginOk.
    int y = 30;
    for (const auto &[caption, field] : rows) {
        AddLabel(TKConfirmPanel, caption, 20, y);
        *field = AddLabel(TKConfirmPanel, u"(未知)"_s, 90, y, 220);
        y += 20;
    }
    addAnswers(TKConfirmPanel, TKCfmOkBtn, TKCfmCancelBtn);
}

void TMainDlg::buildPopupMenu()
{
    // The popup menu: the six skins and "关闭".
    PopupMenu = new QMenu(this);
    // The action group makes the six skin actions exclusive, so checking one unchecks the rest.
    auto *skins = new QActionGroup(PopupMenu);
    for (int i = 1; i <= 6; ++i) {
        QAction *a = PopupMenu->addAction(TSkin::Caption(i));
        a->setObjectName(u"AcFace"_s + QString::number(i));
        a->setCheckable(true);
        a->setChecked(i == 2);
        skins->addAction(a);
        // i is captured by value, so each action applies its own skin.
        connect(a, &QAction::triggered, this, [i] { Skin().ApplySkin(i); });
    }
    PopupMenu->addSeparator();
    // The menu's close goes through closeEvent like every other close, so it resets the window.
    PopupMenu->addAction(u"关闭"_s, this, [this] { close(); });
}

void TMainDlg::connectSession()
{
    TSeatSession &session = FSession;
    connect(&session, &TSeatSession::NoExamRunning, this, [this] { TipLabel->setText(NoExamText()); });
    connect(&session, &TSeatSession::SettingsTaken, this, [this] {
        fillGradeLists();
        // Registration is enabled or disabled from the console settings each time they arrive.
        BtnNewStudent->setEnabled(Discovery()->RegBySelf()); // the console may forbid it
        // A skin of 0 or less from the console keeps the current skin.
        if (Discovery()->Skin() > 0)
            Skin().ApplySkin(Discovery()->Skin());
    });
    connect(&session, &TSeatSession::ShowLogin, this, &TMainDlg::onShowLogin);
    connect(&session, &TSeatSession::HideForExam, this, &QWidget::hide);
    connect(&session, &TSeatSession::ConnectionLost, this, &TMainDlg::onConnectionLost);
    connect(&session, &TSeatSession::LoginOk, this, &TMainDlg::onLoginOk);
    connect(&session, &TSeatSession::LoginRefused, this, &TMainDlg::onLoginRefused);
    connect(&session, &TSeatSession::LogonTimedOut, this, &TMainDlg::onTimeOut);
    connect(&session, &TSeatSession::RegisterOk, this, &TMainDlg::onRegisterOk);
    connect(&session, &TSeatSession::RegisterExists, this, &TMainDlg::onRegisterExists);
    // Paper, forced hand-in and store requests go to the exam bar only while it exists; with no
    // bar they are dropped.
    connect(&session, &TSeatSession::PaperArrived, this, [this](const QByteArray &paper) {
        if (FExamDlg)
            FExamDlg->PaperArrived(paper);
    });
    connect(&session, &TSeatSession::DownloadFailed, this, &TMainDlg::onDownloadFailed);
    connect(&session, &TSeatSession::NoPaper, this, &TMainDlg::onNoPaper);
    connect(&session, &TSeatSession::ForceHandIn, this, [this] {
        if (FExamDlg)
            FExamDlg->ForceHandIn();
    });
    connect(&session, &TSeatSession::HandInDone, this, &TMainDlg::onHandInDone);
    connect(&session, &TSeatSession::HandInConfirmed, this, &TMainDlg::onHandInOk);
    connect(&session, &TSeatSession::HandInTimedOut, this, &TMainDlg::onHandInTimeOut);
    connect(&session, &TSeatSession::ExamResumed, this, &TMainDlg::onExamResumed);
    connect(&session, &TSeatSession::StoreAnswersNow, this, [this] {
        if (FExamDlg)
            FExamDlg->KeepExam(true);
    });
    // Quit is queued so the application leaves only after the current event handling returns.
    connect(&session, &TSeatSession::Quit, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // The session asks the UI through these callbacks. AskGiveUp is true only when Yes is chosen,
    // and a box dismissed by Reset counts as No.
    session.Ui.AskGiveUp = [this] {
        return Box(this, u"与管理机连接失败，你要重新登录吗？\r\n注意:若重新登录本次答卷不会被保存"_s,
                   u"提示"_s, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // Both questions must be answered Yes; && skips the second question when the first is
    // declined.
    session.Ui.ConfirmPackError = [this] {
        return box::Ask(this, u"保存文件过程中出错，你还要立即上交试卷吗?"_s, u"考试系统"_s) &&
               box::Ask(this, u"该过程可能造成不确实结果，你还要继续吗?"_s, u"考试系统"_s);
    };
    session.Ui.Tell = [this](const QString &text) { Box(this, text, u"警告"_s, QMessageBox::Ok); };
    session.Messages = &FMessages;
}

QMessageBox::StandardButton TMainDlg::Box(QWidget *owner, const QString &text, const QString &title,
                                          QMessageBox::StandardButtons buttons)
{
    // Every box belongs to the login window, which lives for the whole run: the exam bar
    // may go while a box is open (53, 54, a lost connection) without taking the box along.
    // A reset closes the open boxes: what they ask about has ended.
    Q_UNUSED(owner);
    TMsgBoxDlg box(this);
    box.Setup(text, title, buttons);
    // The box is centred on the login window even while that window is hidden.
    box.move(geometry().center() - QPoint(box.width() / 2, box.height() / 2));
    // The box is on the stack, and its entry lives in FBoxes only while exec runs, so Reset can
    // reject it and end the nested loop.
    FBoxes.append(&box);
    const int result = box.exec();
    FBoxes.removeAll(&box);
    // Any result other than Yes, including Ok and a box rejected by Reset, comes back as No, so
    // callers that test for Yes treat a dismissed box as a refusal.
    return result == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

void TMainDlg::ErrorBox(QWidget *owner, const QString &text)
{
    Q_UNUSED(owner);
    // The owner is ignored here too; the error box is parented to the login window and titled with
    // kProgramTitle.
    box::Error(this, text, kProgramTitle);
}

bool TMainDlg::ticketMode() const
{
    return FSession.TicketMode();
}

QFrame *TMainDlg::loginPanelOfMode() const
{
    return ticketMode() ? TKLogPanel : LogPanel;
}

// isVisibleTo(this) checks each panel's own shown state relative to the window, so the answer
// holds while the window itself is hidden. It returns nullptr in splash mode, when showPanel has
// hidden every panel.
QFrame *TMainDlg::FrontPanel() const
{
    for (QFrame *p : {LogPanel, TKLogPanel, RegPanel, ConfirmPanel, TKConfirmPanel})
        if (p->isVisibleTo(this))
            return p;
    return nullptr;
}

void TMainDlg::showPanel(QFrame *panel)
{
    // One panel at a time, so that the Alt keys the panels share reach the front one only.
    for (QFrame *p : {LogPanel, TKLogPanel, RegPanel, ConfirmPanel, TKConfirmPanel})
        if (p != panel)
            p->hide();
    // A null panel hides all five, which is the splash state that Reset sets.
    if (panel) {
        panel->show();
        panel->raise();
    }
    ReceiptLabel->raise(); // the last receipt stays readable over the panels
}

void TMainDlg::fillGradeLists()
{
    // The current indexes are read before clear(), which would reset them to -1. They are passed
    // to Discovery and restored if still in range, otherwise nothing is selected. Example: login
    // index 3 with a new list of 2 grades gives index -1.
    const int login = LogGradeComboBox->currentIndex();
    const int reg = RegGradeComboBox->currentIndex();
    Discovery()->SetLoginGradeIndex(login);
    Discovery()->SetRegisterGradeIndex(reg);
    LogGradeComboBox->clear();
    LogGradeComboBox->addItems(Discovery()->LoginGrades());
    RegGradeComboBox->clear();
    RegGradeComboBox->addItems(Discovery()->RegisterGrades());
    LogGradeComboBox->setCurrentIndex(login < LogGradeComboBox->count() ? login : -1);
    RegGradeComboBox->setCurrentIndex(reg < RegGradeComboBox->count() ? reg : -1);
}

void TMainDlg::selectOneClass(QComboBox *grade, QComboBox *klass)
{
    // Only in one-class mode. findText gives -1 for a grade or class not in the list, which leaves
    // the combo box with no selection.
    if (!Discovery()->OneClass())
        return;
    grade->setCurrentIndex(grade->findText(FromGbk(Discovery()->Grade())));
    klass->setCurrentIndex(klass->findText(FromGbk(Discovery()->Class())));
}

void TMainDlg::enableLoginControls(bool enable)
{
    // The grade and class lists stay locked in one-class mode even when the rest is enabled. Both
    // panels' controls are set whatever the mode, and the name edit is never touched.
    const bool lists = enable && !Discovery()->OneClass();
    LogGradeComboBox->setEnabled(lists);
    LogClassComboBox->setEnabled(lists);
    LogZHEdit->setEnabled(enable);
    AllowIDEdit->setEnabled(enable);
    LogOkBtn->setEnabled(enable);
    TKLogOkBtn->setEnabled(enable);
}

void TMainDlg::onShowLogin()
{
    // A bar that exists while the window is hidden is closed quietly and nulled, so the later
    // FExamDlg checks see no bar.
    if (!isVisible() && FExamDlg) {
        // A bar left from before (the paper came, the connection went before Start).
        FExamDlg->CloseQuietly();
        FExamDlg->deleteLater();
        FExamDlg = nullptr;
    }
    show();
    activateWindow();
    // Leaving splash mode turns skin painting and window dragging back on (see paintEvent and
    // mousePressEvent).
    FSplash = false;
    FlashImage->hide();
    TipLabel->hide();
    showPanel(loginPanelOfMode());
    selectOneClass(LogGradeComboBox, LogClassComboBox);
    enableLoginControls(true);
    if (ticketMode())
        AllowIDEdit->setFocus();
    else
        LogZHEdit->setFocus();
    update();
}

void TMainDlg::onConnectionLost()
{
    enableLoginControls(false);
    // In splash mode no panel is brought forward; the controls are only disabled, ready for the
    // next onShowLogin.
    if (!FSplash)
        showPanel(loginPanelOfMode());
}

void TMainDlg::onLogin()
{
    // Both login buttons reach this slot, and the guard drops a press from the panel that does not
    // match the current mode or from a panel that is not in front.
    if (FrontPanel() != loginPanelOfMode())
        return;
    STUDENT_RECORD r;
    if (ticketMode()) {
        const TLogonCheck c = CheckTicketLogin(AllowIDEdit->text());
        if (!c.Ok()) {
            Box(this, c.Text, c.Title, QMessageBox::Ok);
            AllowIDEdit->setFocus();
            return;
        }
        // The controls are disabled until the session answers; onLoginRefused, onTimeOut and
        // onShowLogin enable them again.
        AllowIDEdit->setEnabled(false);
        r.ticket = ToGbk(AllowIDEdit->text());
    } else {
        const TLogonCheck c =
            CheckLogin(LogGradeComboBox->currentIndex(), LogClassComboBox->currentIndex(), LogZHEdit->text());
        if (!c.Ok()) {
            Box(this, c.Text, c.Title, QMessageBox::Ok);
            if (c.Focus == TLogonCheck::fSeat) {
                LogZHEdit->setFocus();
                LogZHEdit->selectAll();
            }
            return;
        }
        LogGradeComboBox->setEnabled(false);
        LogClassComboBox->setEnabled(false);
        LogZHEdit->setEnabled(false);
        r.seat = c.Seat;
        r.grade = ToGbk(LogGradeComboBox->currentText());
        r.klass = ToGbk(LogClassComboBox->currentText());
    }
    LogOkBtn->setEnabled(false);
    TKLogOkBtn->setEnabled(false);
    FSession.SendLogin(r);
}

void TMainDlg::onLoginOk()
{
    // The confirmation shows what the session's data holds after the login, not what was typed, so
    // the student checks the console's record.
    const TClientData *data = FSession.Data();
    const QString seat = QString::number(data->Seat());
    if (ticketMode()) {
        TKCAllowID->setText(FromGbk(data->Ticket()));
        TKCSchool->setText(FromGbk(data->School()));
        TKCGrade->setText(FromGbk(data->Grade()));
        TKCClass->setText(FromGbk(data->Class()));
        TKCZH->setText(seat);
        TKCName->setText(FromGbk(data->Name()));
        showPanel(TKConfirmPanel);
        TKCfmOkBtn->setFocus();
    } else {
        CfmGradeLabel->setText(u"年级: "_s + FromGbk(data->Grade()));
        CfmClassLabel->setText(u"班别: "_s + FromGbk(data->Class()));
        CfmZHLabel->setText(u"座号: "_s + seat);
        CfmNameLabel->setText(u"姓名: "_s + FromGbk(data->Name()));
        showPanel(ConfirmPanel);
        CfmOkBtn->setFocus();
    }
}

void TMainDlg::onLoginRefused(int reply, qint32 seat)
{
    const QByteArray name = FSession.Data()->Name();
    QString text;
    // Reply 13 and reply 14 each get their own text; every other reply gets the generic text.
    if (reply == 13)
        text = LoginDoneText(ticketMode(), seat, name, AllowIDEdit->text());
    else if (reply == 14)
        text = LoginBusyText(seat, name);
    else
        text = LoginUnknownText(ticketMode(), seat, AllowIDEdit->text());
    // Box runs a nested event loop; the QPointer tells whether the window still exists before any
    // member is touched afterwards.
    QPointer<TMainDlg> self(this);
    Box(this, text, u"提示"_s, QMessageBox::Ok);
    if (!self)
        return;
    LogCancelBtn->setEnabled(true);
    showPanel(loginPanelOfMode());
    enableLoginControls(true);
}

void TMainDlg::onTimeOut()
{
    // Both the login and the registration controls are enabled again before the question. Yes
    // closes the window, which resets it.
    enableLoginControls(true);
    BtnNewStudent->setEnabled(Discovery()->RegBySelf());
    RegGradeComboBox->setEnabled(!Discovery()->OneClass());
    RegClassComboBox->setEnabled(!Discovery()->OneClass());
    RegZHEdit->setEnabled(true);
    RegNameEdit->setEnabled(true);
    RegOkBtn->setEnabled(true);
    RegCancelBtn->setEnabled(true);
    if (Box(this, LogonTimeOutQuestion(), u"提示"_s, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        close();
}

void TMainDlg::onConfirm()
{
    if (FrontPanel() != ConfirmPanel && FrontPanel() != TKConfirmPanel)
        return;
    // The login window hides, and any old bar is dropped before ConfirmIdentity, so the new bar is
    // the only one the session's forwarded signals reach.
    hide();
    if (FExamDlg) {
        FExamDlg->CloseQuietly();
        FExamDlg->deleteLater();
        FExamDlg = nullptr;
    }
    FSession.ConfirmIdentity();
    FExamDlg = new TExamDlg(this);
    FExamDlg->show();
}

void TMainDlg::onConfirmWrong()
{
    if (FrontPanel() != ConfirmPanel && FrontPanel() != TKConfirmPanel)
        return;
    showPanel(loginPanelOfMode());
    // The login panel comes back first, and the session is then told that the identity was
    // rejected.
    FSession.RejectIdentity();
}

void TMainDlg::onNewStudent()
{
    // Registration opens only from the login panel in front and only when the console allows
    // self-registration.
    if (FrontPanel() != loginPanelOfMode() || !Discovery()->RegBySelf())
        return;
    if (!Discovery()->ConsoleFound()) {
        Box(this, NotConnectedText(), u"警告"_s, QMessageBox::Ok);
        return;
    }
    selectOneClass(RegGradeComboBox, RegClassComboBox);
    RegGradeComboBox->setEnabled(!Discovery()->OneClass());
    RegClassComboBox->setEnabled(!Discovery()->OneClass());
    for (QWidget *w : {static_cast<QWidget *>(RegZHEdit), static_cast<QWidget *>(RegNameEdit),
                       static_cast<QWidget *>(RegOkBtn), static_cast<QWidget *>(RegCancelBtn)})
        w->setEnabled(true);
    showPanel(RegPanel);
    RegZHEdit->setFocus();
}

void TMainDlg::onRegister()
{
    if (FrontPanel() != RegPanel)
        return;
    // On a failed check, focus goes to the field the check names (seat or name), selecting its
    // text when the check asks for it; other failures only show the box.
    const TLogonCheck c = CheckRegister(RegGradeComboBox->currentIndex(), RegClassComboBox->currentIndex(),
                                        RegZHEdit->text(), RegNameEdit->text());
    if (!c.Ok()) {
        Box(this, c.Text, c.Title, QMessageBox::Ok);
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
    // The whole registration panel is locked until the session answers; onNewStudent or onTimeOut
    // enable it again.
    for (QWidget *w : {static_cast<QWidget *>(RegGradeComboBox), static_cast<QWidget *>(RegClassComboBox),
                       static_cast<QWidget *>(RegZHEdit), static_cast<QWidget *>(RegNameEdit),
                       static_cast<QWidget *>(RegOkBtn), static_cast<QWidget *>(RegCancelBtn)})
        w->setEnabled(false);
    STUDENT_RECORD r;
    r.seat = c.Seat;
    r.name = ToGbk(RegNameEdit->text());
    r.grade = ToGbk(RegGradeComboBox->currentText());
    r.klass = ToGbk(RegClassComboBox->currentText());
    // In ticket mode the record also carries the ticket typed on the ticket login panel.
    if (ticketMode())
        r.ticket = ToGbk(AllowIDEdit->text());
    FSession.SendRegister(r);
    // The registration choices are copied to the login panel, so after a successful registration
    // the seat login is already filled in.
    LogGradeComboBox->setCurrentIndex(RegGradeComboBox->currentIndex());
    LogClassComboBox->setCurrentIndex(RegClassComboBox->currentIndex());
    LogZHEdit->setText(RegZHEdit->text());
}

void TMainDlg::onRegisterCancel()
{
    // The guard keeps the callers (the cancel button and onRegisterOk) from leaving any panel
    // other than registration.
    if (FrontPanel() != RegPanel)
        return;
    RegPanel->hide();
    showPanel(loginPanelOfMode());
    if (ticketMode())
        AllowIDEdit->setFocus();
    else
        LogZHEdit->setFocus();
}

void TMainDlg::onRegisterOk()
{
    QPointer<TMainDlg> self(this);
    Box(this, RegisterOkText(), u"提示"_s, QMessageBox::Ok);
    // Returning to login goes through onRegisterCancel, so it happens only while the registration
    // panel is still in front.
    if (self)
        onRegisterCancel();
}

void TMainDlg::onRegisterExists(qint32 seat)
{
    QPointer<TMainDlg> self(this);
    Box(this, RegisterExistsText(seat, FSession.Data()->Name()), u"错误"_s, QMessageBox::Ok);
    if (!self)
        return;
    // The login panel must be in front first, because onNewStudent returns unless it is; then
    // registration reopens with its controls enabled.
    showPanel(loginPanelOfMode());
    onNewStudent();
}

void TMainDlg::onNoPaper(const QString &text)
{
    QPointer<TMainDlg> self(this);
    // Box ignores the owner argument, so the box sits on the login window either way; after it,
    // the window resets if it still exists.
    Box(FExamDlg ? static_cast<QWidget *>(FExamDlg) : this, text, u"提示"_s, QMessageBox::Ok);
    if (self)
        Reset();
}

void TMainDlg::onDownloadFailed(const QString &text)
{
    // The bar goes; the confirmation panel is still there, so "正确(&Y)" downloads again.
    if (FExamDlg) {
        FExamDlg->CloseQuietly();
        FExamDlg->deleteLater();
        FExamDlg = nullptr;
    }
    // The window is shown so the box appears over the confirmation panel that is still in place.
    show();
    Box(this, text, u"提示"_s, QMessageBox::Ok);
}

void TMainDlg::onExamResumed()
{
    // The exam from before the restart: the bar shows it running, the login window stays hidden.
    hide();
    // The old bar is closed quietly and scheduled for deletion; FExamDlg is replaced on the next
    // line, so it is not nulled here.
    if (FExamDlg) {
        FExamDlg->CloseQuietly();
        FExamDlg->deleteLater();
    }
    FExamDlg = new TExamDlg(this);
    FExamDlg->show();
    FExamDlg->ShowRunning(FSession.ResumedQuestion());
}

int TMainDlg::HandIn(bool forced, QWidget *boxOwner)
{
    Q_UNUSED(boxOwner); // boxes belong to the login window, see Box
    // The result comes straight from the session: a THandInResult, or HandInBuilding while the
    // sheet is packed, with onHandInDone following.
    return FSession.HandIn(forced);
}

void TMainDlg::onHandInDone(int result)
{
    // A hand-in given up closes the bar and resets the window; every other result goes to the bar
    // to show.
    if (result == TExamRun::hrGaveUp) {
        if (FExamDlg)
            FExamDlg->CloseQuietly();
        Reset();
        return;
    }
    if (FExamDlg)
        FExamDlg->HandInDone(result);
}

void TMainDlg::onHandInOk()
{
    // The receipt stays on the login window until the next hand-in: the pupil reads it to
    // the teacher, whose roster shows the code of the sheet as it arrived.
    const TReceipt &receipt = FSession.LastReceipt();
    // An empty receipt code leaves the label as it was, which may still show an earlier receipt.
    if (!receipt.Code.isEmpty()) {
        ReceiptLabel->setText(
            u"交卷回执：%1  (%2)"_s.arg(receipt.Code, receipt.Stamp.toLocalTime().toString(u"HH:mm:ss"_s)));
        ReceiptLabel->show();
    }
    if (FExamDlg) {
        // The tip runs its own loop, and the bar may go while it is open; the QPointer keeps the
        // later CloseQuietly off a deleted bar.
        QPointer<TExamDlg> exam(FExamDlg);
        TTipDlg tip(nullptr, TTipDlg::Takeup, exam);
        tip.exec();
        if (exam)
            exam->CloseQuietly();
    }
    Reset();
}

void TMainDlg::onHandInTimeOut()
{
    QPointer<TMainDlg> self(this);
    // The session's reset count taken before the box shows afterwards whether a reset happened
    // while the box was open.
    const quint64 resets = FSession.Resets();
    const bool retry = Box(FExamDlg ? static_cast<QWidget *>(FExamDlg) : this,
                           u"上交试卷失败，你要重试吗？\r\n按[是]重试上交,按[否]重新开始考试"_s, u"提示"_s,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    // The confirmation came (through a resend after a reconnection) or the window was reset
    // while the question was open: the box was closed and there is nothing to decide.
    if (!self || FSession.Resets() != resets)
        return;
    if (retry) {
        // A retry the session accepts leaves the bar open to wait; a refused retry is reported and
        // the window resets.
        if (FSession.RetryHandIn())
            return;
        Box(this, u"答卷窗口已关闭，重试失败，\r\n可能试卷上交完成！"_s, u"提示"_s, QMessageBox::Ok);
    } else {
        // No drops the kept sheet through the session, and the window then resets.
        FSession.GiveUpSheet();
    }
    if (self)
        Reset();
}

void TMainDlg::onHelp()
{
    ShowHelp(u"Exam.chm"_s);
}

void TMainDlg::onAbout()
{
    QMessageBox::about(this, u"关于"_s, u"《信息技术》试卷[琦渊]2.3"_s);
}

void TMainDlg::Reset()
{
    // Open boxes are rejected first, which ends their nested exec loops once control returns to
    // them; their callers then see No.
    for (const QPointer<TMsgBoxDlg> &box : std::as_const(FBoxes))
        if (box)
            box->reject();
    if (FExamDlg) {
        FExamDlg->CloseQuietly();
        FExamDlg->deleteLater();
        FExamDlg = nullptr;
    }
    // While the session is ending, the window is left as it is and only the bar and the session
    // are reset; otherwise it returns to the hidden splash with the tip text restored.
    if (!FSession.Ending()) {
        FlashImage->show();
        TipLabel->show();
        TipLabel->setText(TalkingText());
        FlashImage->raise();
        TipLabel->raise();
        ReceiptLabel->raise();
        showPanel(nullptr);
        FSplash = true;
        hide();
        LogPanel->raise();
    }
    // The session is reset after the window, and ResetDone is emitted only while the session is
    // not ending.
    FSession.Reset();
    if (!FSession.Ending())
        emit ResetDone();
}

void TMainDlg::EndSession()
{
    FSession.EndSession();
}

void TMainDlg::SecondStart()
{
    // A second start shows the window only while it is hidden, no console has been found and no
    // exam is running; it comes up as the splash with every panel hidden.
    if (!isVisible() && !Discovery()->ConsoleFound() && !Run().InExam()) {
        showPanel(nullptr);
        TipLabel->setText(TalkingText());
        show();
        activateWindow();
    }
}

void TMainDlg::reject()
{
    // QDialog's own reject only hides the window: discovery would stay stopped.
    close();
}

void TMainDlg::closeEvent(QCloseEvent *e)
{
    // Closing only resets the window; the session's end ends the program.
    if (FSession.Ending()) {
        // Only while the session is ending does the window really close.
        e->accept();
        return;
    }
    // Any other close is ignored and becomes a reset: the window hides and discovery starts again.
    e->ignore();
    Reset();
}

void TMainDlg::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Only the splash asks; Yes closes the window, which resets it. The base handler runs in every
    // case.
    if (FSplash && Box(this, CloseQuestion(), u"请问"_s, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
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
    // The skin and close menu opens at the cursor in every mode, splash included.
    PopupMenu->popup(e->globalPos());
}

void TMainDlg::keyPressEvent(QKeyEvent *e)
{
    // F1 opens help from any panel, and Escape is swallowed before the base dialog sees it.
    if (e->key() == Qt::Key_F1) {
        onHelp();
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
