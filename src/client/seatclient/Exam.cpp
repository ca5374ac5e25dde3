/*
 * Runs the exam bar from the paper's download to the hand-in, keeping no exam state of its own:
 * paper, clock and answers sit in FMain->Run() and outlive the bar. The constructor arms
 * DownLoadSubject, which requests the paper and starts OverTimeTimer; PaperArrived enables Start;
 * OnStart reads the paper on a worker thread, and startLoaded shows the running exam through
 * ShowRunning. While the exam runs, ShowQuestion stores the shown question's answers before
 * showing the next one, and onExamTick keeps the exam on disk and follows the run's clock.
 * Hand-ins pass from handIn to FMain->HandIn, which reports back through HandInDone.
 */
#include "Exam.h"

#include "Cellfont.h"
#include "Choicewnd.h"
#include "Discovery.h"
#include "Drawface.h"
#include "Fillinwnd.h"
#include "Gbk.h"
#include "Help.h"
#include "Maindlg.h"
#include "Operatewnd.h"
#include "Placement.h"
#include "Reply.h"
#include "Serverdata.h"
#include "Tcpclient.h"
#include "Tip.h"
#include "Typedwnd.h"
#include "Vxmenu.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

// Menu tiles: unvisited and visited for choice, fill-in, typing test and operation.
QList<QPixmap> MenuImages()
{
    const QColor colours[4] = {QColor(70, 120, 200), QColor(60, 160, 90), QColor(200, 130, 40),
                               QColor(150, 80, 170)};
    return KindTiles(colours);
}

QPushButton *Button(QWidget *parent, const QString &text, const QString &hint, QRect r)
{
    // Auto-default off: the button never becomes a default button that Enter presses just because
    // it has the focus.
    auto *b = new QPushButton(text, parent);
    b->setGeometry(r);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

// Right-aligns `label` at `right` as wide as its text needs in its font (at least
// `minWidth`); where the text is wider than `maxWidth` in the window's CJK font, the font
// shrinks a pixel at a time until it fits.
void FitLabel(QLabel *label, int right, int minWidth, int maxWidth)
{
    QFont font = label->font();
    // Shrinking stops at 9 px even when the text is still wider than maxWidth; the clamp below
    // then cuts the label to maxWidth.
    while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(label->text()) > maxWidth)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    // Two pixels of slack beside the text, kept within [minWidth, maxWidth]. For the time label
    // (right 149, width 141 to 145): an advance of 120 gives 122, raised to 141, so the label
    // spans x 8 to 149; an advance of 150 gives 152, cut to 145, so it starts at x 4.
    const int width = std::clamp(QFontMetrics(font).horizontalAdvance(label->text()) + 2, minWidth, maxWidth);
    label->setGeometry(right - width, label->y(), width, label->height());
}

} // namespace

TExamDlg::TExamDlg(TMainDlg *main) : TSkinDlg(nullptr, QSize(160, 450)), FMain(main)
{
    setWindowTitle(u"信息技术试卷"_s);
    SetCloseVisible(false);
    TimeLabel = new QLabel(u"请单击“开始”按钮"_s, this);
    TimeLabel->setGeometry(8, 32, 144, 20);
    TimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TimeLabel->setStyleSheet(u"color: navy;"_s);
    FitLabel(TimeLabel, 149, 141, 145); // from x 4, clear of the skin's right frame
    StartBtn = Button(this, u"开始(&O)"_s, u"开始考试"_s, QRect(8, 56, 70, 24));
    TakeupBtn = Button(this, u"交卷"_s, u"上交试卷"_s, QRect(82, 56, 70, 24));
    DirBtn = Button(this, u"考生文件夹"_s, FMain->StudentFolder(), QRect(8, 84, 100, 24));
    FlatButton5 = Button(this, u"?"_s, u"关于"_s, QRect(112, 84, 18, 24));
    FlatButton1 = Button(this, u"i"_s, u"关于"_s, QRect(134, 84, 18, 24));
    // Start waits for PaperArrived; the hand-in and folder buttons wait for ShowRunning, which
    // enables them.
    StartBtn->setEnabled(false);
    TakeupBtn->setEnabled(false);
    DirBtn->setEnabled(false);
    QNMenu = new TVXMenu(this);
    QNMenu->setGeometry(8, 114, 144, 326);
    QNMenu->SetMainItemHeight(22);
    QNMenu->SetSubItemHeight(60);
    // AddQuestionGroups adds only the group items; the question items under them come from
    // ShowRunning once the paper is read.
    QNMenu->SetImage(MenuImages());
    // The menu's own colours default to black: the window gives it the button face, so the
    // group captions show.
    const QColor face = palette().button().color();
    QNMenu->SetBackColor(face);
    QNMenu->SetBtnColor(face);
    QNMenu->SetUpDownBtnColor(face);
    AddQuestionGroups(*QNMenu, true);
    // A click on a group item also arrives here; ShowQuestion ignores any id that the run's Find
    // does not resolve to a question.
    connect(QNMenu, &TVXMenu::Click, this, [this](int id) { ShowQuestion(id); });

    // Same position as the top of the menu and created after it, so it is drawn over the menu
    // until PaperArrived or ShowRunning hides it.
    DownLoadPanel = new QFrame(this);
    DownLoadPanel->setGeometry(8, 114, 144, 120);
    DownLoadPanel->setAutoFillBackground(true);
    auto *downloading = new QLabel(u"正在下载试题..."_s, DownLoadPanel);
    downloading->move(10, 10);
    DownLoadAnimate = new QLabel(DownLoadPanel);
    DownLoadAnimate->setGeometry(10, 36, 124, 76);
    const QString gif = QCoreApplication::applicationDirPath() + u"/DOWNLOAD.gif"_s;
    // The animation is optional: without the file FMovie stays null, which is why PaperArrived and
    // ShowRunning test it before stopping it.
    if (QFileInfo::exists(gif)) {
        FMovie = new QMovie(gif, QByteArray(), this);
        DownLoadAnimate->setMovie(FMovie);
        FMovie->start();
    }
    // The form's names: tests find the controls by them.
    for (const auto &[control, name] : {std::pair<QObject *, QString>{DownLoadPanel, u"DownLoadPanel"_s},
                                        {DownLoadAnimate, u"DownLoadAnimate"_s},
                                        {TimeLabel, u"TimeLabel"_s},
                                        {StartBtn, u"StartBtn"_s},
                                        {TakeupBtn, u"TakeupBtn"_s},
                                        {DirBtn, u"DirBtn"_s},
                                        {FlatButton5, u"FlatButton5"_s},
                                        {FlatButton1, u"FlatButton1"_s},
                                        {QNMenu, u"QNMenu"_s}})
        control->setObjectName(name);

    connect(StartBtn, &QPushButton::clicked, this, &TExamDlg::OnStart);
    connect(TakeupBtn, &QPushButton::clicked, this, &TExamDlg::OnTakeup);
    connect(DirBtn, &QPushButton::clicked, this, [this] {
        // mkpath comes first so the file manager opens an existing folder even before anything was
        // written to it; it changes nothing when the folder already exists.
        QDir().mkpath(FMain->StudentFolder());
        QDesktopServices::openUrl(QUrl::fromLocalFile(FMain->StudentFolder()));
    });
    connect(FlatButton5, &QPushButton::clicked, this, [] { ShowHelp(u"Exam.chm"_s); });
    connect(FlatButton1, &QPushButton::clicked, this, [this] {
        // One about box at a time: the previous one is deleted first. FAbout is a QPointer, so
        // once a box closes and deletes itself (WA_DeleteOnClose) this deletes nothing.
        delete FAbout;
        FAbout = new QMessageBox(QMessageBox::Information, u"关于"_s, u"《信息技术》试卷[琦渊]2.3"_s,
                                 QMessageBox::Ok, this);
        FAbout->setAttribute(Qt::WA_DeleteOnClose);
        FAbout->show();
    });

    // Download sequence: DownLoadSubject fires once after kDownloadDelayMs, requests the paper and
    // starts OverTimeTimer; PaperArrived stops that timer, otherwise onDownloadTimeOut reports the
    // failure to the session. Downloading() is true exactly while OverTimeTimer runs. ExamTimer is
    // the only one of the three that repeats.
    DownLoadSubject.setInterval(kDownloadDelayMs);
    DownLoadSubject.setSingleShot(true);
    OverTimeTimer.setInterval(kDownloadTimeOutMs);
    OverTimeTimer.setSingleShot(true);
    ExamTimer.setInterval(kExamTickMs);
    connect(&DownLoadSubject, &QTimer::timeout, this, [this] {
        FMain->Session().RequestPaper();
        OverTimeTimer.start();
    });
    connect(&OverTimeTimer, &QTimer::timeout, this, &TExamDlg::onDownloadTimeOut);
    connect(&ExamTimer, &QTimer::timeout, this, &TExamDlg::onExamTick);
    if (!FMain->Run().ExamInProgress())
        DownLoadSubject.start(); // an exam taken up again has its questions

    // ExamBarPosition places the bar inside the primary screen's available area; without a primary
    // screen the bar keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(ExamBarPosition(screen->availableGeometry(), size()));
}

TExamDlg::~TExamDlg()
{
    // All three are QPointers: a reply window, tip or about box that was already deleted reads as
    // null here, and deleting null does nothing.
    delete FReply;
    delete FTip;
    delete FAbout;
}

// Hiding the panel and stopping OverTimeTimer ends the download, so Downloading() turns false;
// Start becomes the student's next step, announced by the Start tip.
void TExamDlg::PaperArrived(const QByteArray &)
{
    DownLoadPanel->hide();
    if (FMovie)
        FMovie->stop();
    OverTimeTimer.stop();
    StartBtn->setEnabled(true);
    showTip(TTipDlg::Start);
}

void TExamDlg::onDownloadTimeOut()
{
    OverTimeTimer.stop();
    FMain->Session().DownloadTimedOut();
}

void TExamDlg::showTip(int index)
{
    // At most one tip is open: the previous one goes first. FTip is a QPointer, so a tip that
    // closed and deleted itself reads as null.
    delete FTip;
    FTip = new TTipDlg(this, index, this);
    FTip->setAttribute(Qt::WA_DeleteOnClose);
    FTip->show();
    // repaint paints at once, so the tip is on screen before any work that follows without
    // returning to the event loop, such as the hand-in right after the Over tip in onExamTick.
    FTip->repaint();
}

void TExamDlg::OnStart()
{
    // The Start tip goes away with the click.
    delete FTip;
    TExamRun &run = FMain->Run();
    // srNoPaper resets the login window unless a start is already under way (Starting());
    // srVersion only reports; srStarted goes on to read the paper.
    switch (run.BeginStart()) {
    case TExamRun::srNoPaper:
        if (!run.Starting())
            FMain->Reset();
        return;
    case TExamRun::srVersion:
        FMain->ErrorBox(this, TExamRun::VersionText());
        return;
    case TExamRun::srStarted:
        break;
    }
    StartBtn->setEnabled(false);
    FMain->Discovery()->SetExamInProgress(true);
    // Reading the paper and releasing its files (up to 64 MiB) runs on a worker thread so
    // that the windows keep painting; the load owns everything the worker touches.
    const auto load = run.PrepareLoad();
    // The shared load is captured by both lambdas, so it lives until startLoaded has run. The
    // finished connection has this window as context: startLoaded runs on the window's thread, and
    // not at all if the bar was deleted meanwhile, while the worker still deletes itself.
    QThread *worker = QThread::create([load] { TExamRun::LoadPaper(*load); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, load] { startLoaded(load); });
    worker->start();
}

void TExamDlg::startLoaded(const std::shared_ptr<TExamRun::TPaperLoad> &load)
{
    TExamRun &run = FMain->Run();
    // FinishStart comes before the boxes, so the run's state is settled even if the bar is deleted
    // while a box is open.
    const TExamRun::TStartResult result = run.FinishStart(load);
    QPointer<TExamDlg> self(this);
    for (const auto &m : load->Messages.messages)
        box::Info(FMain, m.text, m.caption);
    // Each box runs its own event loop, in which the bar may be reset away; self reads null then
    // and nothing more of the bar is touched.
    if (!self || result != TExamRun::srStarted)
        return;
    ShowRunning();
    FMain->Session().ExamStarted();
    if (FForcePending) {
        // A forced hand-in before Start: started, shown, then handed in 2 s later.
        FForcePending = false;
        repaint();
        QTimer::singleShot(kForcedStartWaitMs, this, [this] { handIn(true); });
    }
}

void TExamDlg::ShowRunning(qint32 current)
{
    TExamRun &run = FMain->Run();
    DownLoadPanel->hide();
    if (FMovie)
        FMovie->stop();
    StartBtn->setEnabled(false);
    // Rebuilt from the run's list on each call, so showing the running exam again does not
    // duplicate items; each question gets QuestionImage(kind, false), and ShowQuestion switches it
    // to the true image once the question is opened.
    QNMenu->ClearSubItems();
    for (TSubject *q : run.Questions())
        QNMenu->AddItem(q->GUID, QString(), GroupGUID(q->Kind), QuestionImage(q->Kind, false), false);
    QNMenu->SetTH(-1);
    QNMenu->update();
    ExamTimer.start();
    TakeupBtn->setEnabled(true);
    DirBtn->setEnabled(true);
    // A question is opened and selected only when Find resolves current to one; otherwise the
    // reply window is left as it is.
    if (const TSubject *q = run.Find(current)) {
        QNMenu->ExpandSubItem(GroupGUID(q->Kind));
        ShowQuestion(q->GUID);
        QNMenu->SetSelItem(GroupGUID(q->Kind), q->GUID);
    }
    onExamTick(); // the time left at once
}

void TExamDlg::KeepExam(bool exact)
{
    // Answers are stored first, so the state kept on disk includes what is on screen; exact false
    // keeps a running typing clock going.
    StoreAnswers(FCurrent, exact);
    FMain->Session().KeepExam(FCurrent);
}

namespace
{

// The reply of a choice or fill-in window, stored into the question Q when the window
// shows that question.
template <class Q, class Wnd> void StoreReply(Wnd *wnd, TSubject *q, qint32 guid)
{
    // GetResult reports the id of the question the window shows, and the reply is stored only when
    // that id is guid. For example, when the window shows 12 and guid is 7, question 7 keeps the
    // reply it already had.
    int id = 0;
    QByteArray reply;
    wnd->GetResult(id, reply);
    if (id == guid)
        static_cast<Q *>(q)->Reply = reply;
}

} // namespace

void TExamDlg::StoreAnswers(qint32 guid, bool exact)
{
    TSubject *q = FMain->Run().Find(guid);
    // Without a question, or without a reply window (no question shown yet), there is nothing to
    // store.
    if (!q || !FReply || FMain->Run().Building()) // the questions are being saved
        return;
    switch (q->Kind) {
    case qkChoice:
        StoreReply<TChoice>(FReply->ChoiceWnd(), q, guid);
        break;
    case qkFillIn:
        StoreReply<TFillIn>(FReply->FillinWnd(), q, guid);
        break;
    // Operation questions fall to the default case: nothing is read from their window.
    case qkTyping: {
        auto *t = static_cast<TTypped *>(q);
        TTypedWnd *w = FReply->TypedWnd();
        if (!exact) {
            // Kept while the student types: reading the clock would stop it, so the clock
            // stays as it was stored when the test was last left.
            t->RightChars = w->RightChars();
            t->TotalChars = w->TotalChars();
            t->CaretCol = w->CaretCol();
            t->CaretRow = w->CaretRow();
            t->TopRow = w->TopRow();
            t->Finished = w->Finished();
            t->TypedLines.clear();
            for (const QByteArray &line : w->TypedLines())
                t->TypedLines << FromGbk(line);
            break;
        }
        QList<QByteArray> lines;
        // Unlike the branch above, this also reads the time used and the typing clock.
        const TTypedWnd::TResult r = FReply->TypedWnd()->GetResult(&lines);
        t->RightChars = r.RightChars;
        t->TotalChars = r.TotalChars;
        t->UsedSecs = r.UsedSecs;
        t->TypingClock = r.TypingClock;
        t->CaretCol = r.CaretCol;
        t->CaretRow = r.CaretRow;
        t->TopRow = r.TopRow;
        t->Finished = r.Finished;
        t->TypedLines.clear();
        for (const QByteArray &line : lines)
            t->TypedLines << FromGbk(line);
        break;
    }
    default:
        break;
    }
}

void TExamDlg::ShowQuestion(qint32 guid)
{
    TExamRun &run = FMain->Run();
    TSubject *q = run.Find(guid);
    if (!q || run.Building())
        return; // a group or nothing, or the questions are being saved
    // The previous question's answers are stored before FCurrent changes, while the reply window
    // still shows that question, because StoreReply matches the window's id against FCurrent.
    StoreAnswers(FCurrent);
    FCurrent = guid;
    // The reply window is made once, on the first question shown, and reused after that; its
    // caption shows the ticket in a ticket login and grade, class and name otherwise.
    if (!FReply) {
        const TIdentity &id = run.Identity();
        QString caption;
        if (run.TicketLogin())
            caption = u"准考证:"_s + FromGbk(id.AllowID);
        else
            caption = u"年级:"_s + FromGbk(id.Grade) + u" 班别:"_s + FromGbk(id.Class) + u" 姓名:"_s +
                      FromGbk(id.Name);
        FReply = new TReplyDlg(caption, this);
        connect(FReply, &TReplyDlg::NetBtnClick, this, [this] { ShowNext(true); });
        connect(FReply, &TReplyDlg::PirorBtnClick, this, [this] { ShowNext(false); });
    }
    // Class-wide settings: set before the control paints.
    TQNBase::SetCtrlPanelPriorVisible(run.Prior(q) != nullptr);
    // The Prior button hides at the run's first question and Next at its last.
    TQNBase::SetCtrlPanlNextVisible(run.Next(q) != nullptr);
    run.QuestionShown(q->Kind);
    switch (q->Kind) {
    case qkChoice: {
        auto *c = static_cast<TChoice *>(q);
        FReply->ShowKind(qkChoice);
        FReply->ChoiceWnd()->AddSuject(guid, q->Number, c->Subject, c->Option1, c->Option2, c->Option3,
                                       c->Option4, c->Reply);
        break;
    }
    case qkFillIn: {
        auto *f = static_cast<TFillIn *>(q);
        FReply->ShowKind(qkFillIn);
        FReply->FillinWnd()->AddSubject(guid, q->Number, f->Subject, f->Reply);
        break;
    }
    case qkOperate: {
        auto *o = static_cast<TOperate *>(q);
        TExamRun::PreparePicture(o);
        FReply->ShowKind(qkOperate);
        FReply->OperateWnd()->AddSubject(guid, q->Number, o->Subject, o->Bitmap);
        break;
    }
    case qkTyping: {
        auto *t = static_cast<TTypped *>(q);
        FReply->ShowKind(qkTyping);
        QList<QByteArray> lines;
        // The run keeps typed lines as text and the window takes them as GBK bytes, the reverse of
        // the conversion in StoreAnswers.
        for (const QString &line : t->TypedLines)
            lines << ToGbk(line);
        FReply->TypedWnd()->AddSubject(guid, q->Number, t->RightChars, t->TotalChars, t->LimitSecs,
                                       t->LimitByTime != 0, t->TypingClock, t->UsedSecs, t->LimitChars,
                                       t->CaretCol, t->CaretRow, t->TopRow, t->Mother, &lines,
                                       t->Finished != 0, t->Score);
        break;
    }
    }
    FReply->update();
    if (QWidget *w = FReply->Current())
        w->update();
    // The question's tile switches to its visited image.
    QNMenu->SetImageIndex(GroupGUID(q->Kind), guid, QuestionImage(q->Kind, true));
    FMain->Session().KeepExam(guid); // every change of question is kept on disk
}

void TExamDlg::ShowNext(bool forward)
{
    TExamRun &run = FMain->Run();
    const TSubject *current = run.Find(FCurrent);
    if (!current)
        return;
    // At the first or last question there is no prior or next one, and nothing changes.
    TSubject *q = forward ? run.Next(current) : run.Prior(current);
    if (!q)
        return;
    // The group is expanded before the item is selected, so the selection is visible in the menu.
    QNMenu->ExpandSubItem(GroupGUID(q->Kind));
    ShowQuestion(q->GUID);
    QNMenu->SetSelItem(GroupGUID(q->Kind), q->GUID);
    QNMenu->update();
}

void TExamDlg::onExamTick()
{
    // Kept with exact false, so keeping the exam on disk does not stop a typing test's clock while
    // the student types.
    if (FMain->Run().ExamInProgress() && FMain->Session().KeepDue())
        KeepExam(false);
    const TExamRun::TTick t = FMain->Run().Tick();
    // A tick that changes nothing leaves the label alone.
    if (!t.Updated)
        return;
    if (t.Red)
        TimeLabel->setStyleSheet(u"color: red;"_s);
    if (t.SaveTip)
        showTip(TTipDlg::Save);
    if (!t.Text.isEmpty())
        TimeLabel->setText(t.Text);
    // The timer stops first so that no further tick starts a second hand-in; FTimeUpHandIn lets
    // HandInDone restart the clock if this hand-in is refused.
    if (t.TimeUp) {
        ExamTimer.stop();
        showTip(TTipDlg::Over);
        FTimeUpHandIn = true;
        handIn(false);
    }
}

void TExamDlg::handIn(bool forced)
{
    if (FMain->Run().Building())
        return; // the sheet is being packed; that hand-in goes on
    // The control holds the current question's answers until they are stored.
    StoreAnswers(FCurrent);
    FMain->HandIn(forced, this);
}

void TExamDlg::HandInDone(int result)
{
    // Sent: the clock and the hand-in button stop for good; the login window closes the bar once
    // the console confirms.
    if (result == TExamRun::hrSent) {
        ExamTimer.stop();
        TakeupBtn->setEnabled(false);
    } else if (FTimeUpHandIn && FMain->Run().ExamInProgress()) {
        // Refused (the student kept the files the packer could not take): the next tick asks again.
        FMain->Run().StartClock();
        ExamTimer.start();
    }
    // Cleared on every outcome, so a later hand-in by the button does not restart the clock.
    FTimeUpHandIn = false;
}

void TExamDlg::OnTakeup()
{
    QPointer<TExamDlg> self(this);
    TTipDlg ask(nullptr, TTipDlg::IsTakeup, this); // not a child: the bar may go while it is open
    const int answer = ask.exec();
    // The bar may have gone while the question was open (53, 54, a reset).
    if (!self || answer != TTipDlg::ResultYes)
        return;
    handIn(false);
}

void TExamDlg::ForceHandIn()
{
    // The Force tip shows whichever of the three cases below applies.
    showTip(TTipDlg::Force);
    TExamRun &run = FMain->Run();
    // While the paper is being read, startLoaded finds FForcePending and hands in
    // kForcedStartWaitMs after showing the exam.
    if (run.Starting()) {
        FForcePending = true; // handed in once the paper is read
        return;
    }
    // Paper downloaded but not started (no exam running, no sheet awaiting confirmation, no
    // questions): start it now and let startLoaded hand in. In every other case the hand-in
    // happens at once.
    if (!run.ExamInProgress() && !run.AwaitingConfirmation() && run.Questions().isEmpty()) {
        FForcePending = true;
        OnStart();
        return;
    }
    handIn(true);
}

void TExamDlg::CloseQuietly()
{
    // Runs once; FClosing also lets closeEvent accept from here on.
    if (FClosing)
        return;
    FClosing = true;
    // The answers on screen are stored before anything stops, so the run holds what the student
    // entered when the bar goes.
    StoreAnswers(FCurrent);
    // With all three timers stopped, no paper request, download timeout or clock tick reaches a
    // closed bar.
    ExamTimer.stop();
    OverTimeTimer.stop();
    DownLoadSubject.stop();
    if (FReply)
        FReply->hide();
    delete FTip;
    delete FAbout;
    hide();
}

void TExamDlg::closeEvent(QCloseEvent *e)
{
    // The student can't close the bar; only the program does.
    if (!FClosing)
        e->ignore();
}

void TExamDlg::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        return;
    if (e->key() == Qt::Key_F1) {
        ShowHelp(u"Exam.chm"_s);
        return;
    }
    TSkinDlg::keyPressEvent(e);
}

void TExamDlg::moveEvent(QMoveEvent *e)
{
    TSkinDlg::moveEvent(e);
    // move() below causes a nested moveEvent; FSnapping keeps that nested call from snapping
    // again.
    if (FSnapping)
        return;
    if (const QScreen *s = screen()) {
        const QPoint snapped = SnapToWorkArea(pos(), size(), s->availableGeometry());
        if (snapped != pos()) {
            FSnapping = true;
            move(snapped);
            FSnapping = false;
        }
    }
    // The reply window moves by the bar's own displacement: a bar dragged 30 px right moves it 30
    // px right. A null old position is skipped.
    if (FReply && FReply->isVisible() && e->oldPos() != QPoint())
        FReply->FollowBy(pos() - e->oldPos());
}

void TExamDlg::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu menu(this);
    // Skins 1 to 6 with the current one checked; the menu is built anew on each right click, so
    // the check follows the skin in use.
    for (int i = 1; i <= 6; ++i) {
        QAction *a = menu.addAction(TSkin::Caption(i));
        a->setCheckable(true);
        a->setChecked(Skin().SkinIndex() == i);
        connect(a, &QAction::triggered, this, [i] { Skin().ApplySkin(i); });
    }
    menu.exec(e->globalPos());
}

void TExamDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The skin draws the frame, and the title is painted over it, centred in a 20 px band from y
    // 8.
    Skin().DrawSkinFrame(p, width(), height());
    p.setFont(CellFont(12, true));
    p.drawText(QRect(0, 8, width(), 20), Qt::AlignHCenter | Qt::AlignTop, windowTitle());
}

} // namespace exam
