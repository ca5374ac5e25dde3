// The student client's windows on the offscreen platform against a console scripted from
// the network library: panels and their Alt keys, the exam bar's menu, moving between
// questions, the hand-in, and boxes that are open while the console's messages arrive.
#include "Choicewnd.h"
#include "Discovery.h"
#include "Enumfile.h"
#include "Exam.h"
#include "Maindlg.h"
#include "Modal.h"
#include "Msgbox.h"
#include "Netfixture.h"
#include "Operatewnd.h"
#include "Pending.h"
#include "Qnbase.h"
#include "Receipts.h"
#include "Reply.h"
#include "Resume.h"
#include "Serverdata.h"
#include "Serversimpleudp.h"
#include "Settings.h"
#include "Tcpserver.h"
#include "Testpaper.h"
#include "Tip.h"
#include "Typedwnd.h"
#include "Vxmenu.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace exam;
using namespace Qt::StringLiterals;
using testsupport::OnNextModal;

namespace
{

// The console's side: answers probes and records every message.
struct TScriptedConsole {
    TExamPublicSettings settings;
    TServerSimpleUdp udp{[this] { return settings; }};
    TTCPServer tcp;
    QList<QPair<qint32, QByteArray>> got;
    QString peer;

    TScriptedConsole()
    {
        settings.ExamRunning = true;
        settings.GradeList = {g(u"初一"), g(u"初二")};
        QObject::connect(&tcp, &TTCPServer::MessageReceived, &tcp,
                         [this](const QString &address, qint32 code, const QByteArray &body) {
                             peer = address;
                             got.append({code, body});
                         });
    }
    int Count(qint32 code) const
    {
        int n = 0;
        for (const auto &m : got)
            n += m.first == code;
        return n;
    }
    QByteArray Last(qint32 code) const
    {
        for (qsizetype i = got.size() - 1; i >= 0; --i)
            if (got[i].first == code)
                return got[i].second;
        return {};
    }
    void Send(qint32 code, const QByteArray &body) { QVERIFY(tcp.SendTo(peer, code, body)); }
};

QByteArray LoginOkBody()
{
    STUDENT_RECORD r;
    r.school = g(u"实验中学");
    r.grade = g(u"初一");
    r.klass = g(u"3班");
    r.seat = 12;
    r.name = g(u"张三");
    return r.Encode();
}

// Presses Alt+key in the window the way the keyboard does (in the active window).
void Alt(QWidget *w, Qt::Key key)
{
    QWidget *window = w->window();
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key, Qt::AltModifier);
}

} // namespace

class TestSeatWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelsAndAccelerators();
    void examPath();
    void boxOpenWhileConsoleActs_data();
    void boxOpenWhileConsoleActs();
    void forcedBeforeStart();
    void sheetSurvives_data();
    void sheetSurvives();
    void resumeAfterKill_data();
    void resumeAfterKill();
    void keptExamWaitsForItsConsole();
    void handInQuestionEndsWithItsState();
    void repliesOutsideTheDownload_data();
    void repliesOutsideTheDownload();
    void paperCutShortAskedAgain_data();
    void paperCutShortAskedAgain();
    void everyCloseResets_data();
    void everyCloseResets();
    void selfRegistration_data();
    void selfRegistration();

private:
    // Login window up with the login panel, logged in and confirmed: the exam bar downloads.
    TExamDlg *LogIn(TMainDlg &m);
    // Logged in as LogIn does, and the paper asked for has arrived: "开始" can be pressed.
    TExamDlg *LogInWithPaper(TMainDlg &m);
    // Logged in with the paper and "开始" pressed: the exam runs.
    TExamDlg *StartedExam(TMainDlg &m);
    // "交卷" pressed and "是(&Y)" answered: the sheet the console received.
    QByteArray HandIn(TExamDlg *exam);

    QTemporaryDir FBase;
    std::unique_ptr<TScriptedConsole> FConsole;
};

void TestSeatWindows::initTestCase()
{
    UsePrivatePorts();
    qputenv("EXAM_DISCOVERY_ADDR", "127.0.0.1");
    qputenv("EXAM_BIND_ADDR", "127.0.0.1");
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setApplicationName(QStringLiteral("seatclient"));
    OpenSettings()->setValue(QStringLiteral("BaseDir"), FBase.path());
}

void TestSeatWindows::init()
{
    FConsole = std::make_unique<TScriptedConsole>();
    QVERIFY(FConsole->tcp.IsListening());
    TPendingStore().Remove();
    TResumeStore().Remove();
    QFile::remove(TReceiptStore().Path());
}

void TestSeatWindows::cleanup()
{
    FConsole.reset();
    TPendingStore().Remove();
    TResumeStore().Remove();
    QFile::remove(TReceiptStore().Path());
}

TExamDlg *TestSeatWindows::LogIn(TMainDlg &m)
{
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(m.isVisible() && m.FrontPanel() == m.findChild<QFrame *>(u"LogPanel"_s),
                                 5000);
    }();
    m.activateWindow();
    QApplication::setActiveWindow(&m);
    m.findChild<QComboBox *>(u"LogGradeComboBox"_s)->setCurrentIndex(0);
    m.findChild<QComboBox *>(u"LogClassComboBox"_s)->setCurrentIndex(2);
    m.findChild<QLineEdit *>(u"LogZHEdit"_s)->setText(QStringLiteral("12"));
    Alt(&m, Qt::Key_L);
    [&] { QTRY_COMPARE(FConsole->Count(MSG_LOGIN), 1); }();
    const auto login = STUDENT_RECORD::Decode(FConsole->Last(MSG_LOGIN));
    [&] {
        QVERIFY(login);
        QCOMPARE(login->seat, 12);
        QCOMPARE(login->klass, g(u"3班"));
    }();
    FConsole->Send(MSG_LOGIN_OK, LoginOkBody());
    [&] { QTRY_COMPARE(m.FrontPanel(), m.findChild<QFrame *>(u"ConfirmPanel"_s)); }();
    Alt(&m, Qt::Key_Y);
    [&] { QTRY_VERIFY(m.ExamDlg() && m.ExamDlg()->isVisible()); }();
    return m.ExamDlg();
}

TExamDlg *TestSeatWindows::LogInWithPaper(TMainDlg &m)
{
    TExamDlg *exam = LogIn(m);
    if (!exam)
        return nullptr;
    [&] { QTRY_COMPARE(FConsole->Count(MSG_PAPER), 1); }();
    if (QTest::currentTestFailed())
        return exam;
    FConsole->Send(MSG_PAPER, TestPaper());
    [&] { QTRY_VERIFY(exam->findChild<QPushButton *>(u"StartBtn"_s)->isEnabled()); }();
    return exam;
}

TExamDlg *TestSeatWindows::StartedExam(TMainDlg &m)
{
    TExamDlg *exam = LogInWithPaper(m);
    if (!exam || QTest::currentTestFailed())
        return exam;
    exam->OnStart();
    [&] { QTRY_VERIFY(m.Run().ExamInProgress()); }(); // the paper is read on a worker thread
    return exam;
}

QByteArray TestSeatWindows::HandIn(TExamDlg *exam)
{
    OnNextModal<QWidget>([](QWidget *tip) {
        auto *t = qobject_cast<TTipDlg *>(tip);
        QVERIFY(t);
        t->YesBtn->click();
    });
    exam->findChild<QPushButton *>(u"TakeupBtn"_s)->click();
    [&] { QTRY_COMPARE(FConsole->Count(MSG_HAND_IN), 1); }();
    return FConsole->Last(MSG_HAND_IN);
}

void TestSeatWindows::panelsAndAccelerators()
{
    FConsole->settings.RegBySelf = true; // the registration is opened below
    TMainDlg m;
    QCOMPARE(m.windowTitle(), QStringLiteral("《信息技术》试卷[琦渊]2.3"));
    QCOMPARE(m.size(), QSize(340, 263));
    QVERIFY(!m.isVisible()); // hidden until a console answers
    QTRY_VERIFY_WITH_TIMEOUT(m.isVisible() && m.FrontPanel() == m.findChild<QFrame *>(u"LogPanel"_s), 5000);
    QVERIFY(!m.SplashMode());
    QCOMPARE(m.findChild<QComboBox *>(u"LogGradeComboBox"_s)->count(), 2);
    QApplication::setActiveWindow(&m);

    // Alt+N opens the registration; its Alt+C cancels only the registration.
    Alt(&m, Qt::Key_N);
    QTRY_COMPARE(m.FrontPanel(),
                 m.findChild<QFrame *>(u"RegPanel"_s)); // a mnemonic clicks when the button comes up again
    QVERIFY(!m.findChild<QFrame *>(u"LogPanel"_s)->isVisible());
    Alt(&m, Qt::Key_C);
    QTRY_COMPARE(m.FrontPanel(), m.findChild<QFrame *>(u"LogPanel"_s));
    QVERIFY(m.isVisible());

    // A login check refuses an empty seat with the system's box.
    OnNextModal<QWidget>([](QWidget *box) {
        QVERIFY(box->findChildren<QLabel *>().size() >= 1);
        QCOMPARE(box->windowTitle(), QStringLiteral("错误"));
        static_cast<QDialog *>(box)->reject();
    });
    m.findChild<QComboBox *>(u"LogGradeComboBox"_s)->setCurrentIndex(0);
    m.findChild<QComboBox *>(u"LogClassComboBox"_s)->setCurrentIndex(0);
    Alt(&m, Qt::Key_L);
    QTest::qWait(300);
    QCOMPARE(FConsole->Count(MSG_LOGIN), 0);

    // Letters never reach the seat edit.
    m.findChild<QLineEdit *>(u"LogZHEdit"_s)->setFocus();
    QTest::keyClicks(m.findChild<QLineEdit *>(u"LogZHEdit"_s), QStringLiteral("1a2"));
    QCOMPARE(m.findChild<QLineEdit *>(u"LogZHEdit"_s)->text(), QStringLiteral("12"));
    Alt(&m, Qt::Key_L);
    QTRY_COMPARE(FConsole->Count(MSG_LOGIN), 1);
    QVERIFY(!m.findChild<QPushButton *>(u"LogOkBtn"_s)->isEnabled());

    // Confirmation: "错误(&N)" shares Alt+N with the registration button, and only the
    // front panel's button acts: back to the login panel, 16 to the console.
    FConsole->Send(MSG_LOGIN_OK, LoginOkBody());
    QTRY_COMPARE(m.FrontPanel(), m.findChild<QFrame *>(u"ConfirmPanel"_s));
    QVERIFY(m.findChild<QLabel *>(u"CfmNameLabel"_s)->text().contains(QStringLiteral("张三")));
    Alt(&m, Qt::Key_N);
    QTRY_COMPARE(m.FrontPanel(), m.findChild<QFrame *>(u"LogPanel"_s));
    QTRY_COMPARE(FConsole->Count(MSG_LOGOUT), 1);
    QVERIFY(!m.findChild<QFrame *>(u"RegPanel"_s)->isVisible());

    // Closing resets: hidden, splash, probing again.
    m.close();
    QVERIFY(!m.isVisible());
    QVERIFY(m.SplashMode());
    QCOMPARE(m.FrontPanel(), nullptr);
}

void TestSeatWindows::examPath()
{
    TMainDlg m;
    TExamDlg *exam = LogIn(m);
    QVERIFY(exam);
    QCOMPARE(exam->windowTitle(), QStringLiteral("信息技术试卷"));
    QCOMPARE(exam->size(), QSize(160, 450));
    QVERIFY(!m.isVisible());
    QTRY_COMPARE(FConsole->Count(MSG_PAPER), 1);
    QVERIFY(!exam->findChild<QPushButton *>(u"StartBtn"_s)->isEnabled());
    FConsole->Send(MSG_PAPER, TestPaper());
    QTRY_VERIFY(exam->findChild<QPushButton *>(u"StartBtn"_s)->isEnabled());
    QApplication::setActiveWindow(exam);
    Alt(exam, Qt::Key_O);
    QTRY_VERIFY(m.Run().ExamInProgress());
    QVERIFY(!exam->findChild<QPushButton *>(u"StartBtn"_s)->isEnabled());
    QVERIFY(exam->findChild<QPushButton *>(u"TakeupBtn"_s)->isEnabled());

    // Menu: groups in display order, items with the unvisited image of their kind.
    TVXMenu *menu = exam->findChild<TVXMenu *>(u"QNMenu"_s);
    // The menu is drawn in the button face: its own black default would hide the group captions.
    const QColor face = exam->palette().button().color();
    QCOMPARE(menu->BackColor(), face);
    QCOMPARE(menu->BtnColor(), face);
    QCOMPARE(menu->UpDownBtnColor(), face);
    QCOMPARE(menu->GetSubItemCount(GroupGUID(qkChoice)), 2);
    QCOMPARE(menu->GetSubItemCount(GroupGUID(qkFillIn)), 1);
    QCOMPARE(menu->GetSubItemCount(GroupGUID(qkTyping)), 1);
    QCOMPARE(menu->GetSubItemCount(GroupGUID(qkOperate)), 2);
    QVERIFY(menu->ItemRect(GroupGUID(qkChoice)).top() < menu->ItemRect(GroupGUID(qkFillIn)).top());
    QVERIFY(menu->ItemRect(GroupGUID(qkFillIn)).top() < menu->ItemRect(GroupGUID(qkTyping)).top());
    QVERIFY(menu->ItemRect(GroupGUID(qkTyping)).top() < menu->ItemRect(GroupGUID(qkOperate)).top());

    // The first question: no previous button; answer B.
    exam->ShowQuestion(0x1000001);
    TReplyDlg *reply = exam->ReplyDlg();
    QVERIFY(reply && reply->isVisible());
    QVERIFY(reply->windowTitle().contains(QStringLiteral("张三")));
    QCOMPARE(reply->Current(), static_cast<TQNBase *>(reply->ChoiceWnd()));
    QVERIFY(!TQNBase::CtrlPanelPriorVisible());
    QVERIFY(TQNBase::CtrlPanlNextVisible());
    QVERIFY(QTest::qWaitForWindowExposed(reply));
    reply->ChoiceWnd()->grab(); // the answer field comes with the first paint
    QTest::keyClick(reply->ChoiceWnd(), Qt::Key_B);
    // Next across kinds up to the last: then no next button.
    QList<int> kinds;
    for (int i = 0; i < 5; ++i) {
        emit reply->ChoiceWnd()->NextBtnClick(reply->ChoiceWnd());
        kinds << KindOfGUID(exam->CurrentGUID());
    }
    QCOMPARE(kinds, (QList<int>{qkChoice, qkFillIn, qkTyping, qkOperate, qkOperate}));
    QVERIFY(!TQNBase::CtrlPanlNextVisible());
    QVERIFY(TQNBase::CtrlPanelPriorVisible());
    QCOMPARE(menu->GetSelGUID(), 0x3000006);
    emit reply->OperateWnd()->PirorBtnClick(reply->OperateWnd());
    QCOMPARE(exam->CurrentGUID(), 0x3000005);
    // The first choice was stored when it was left.
    QCOMPARE(static_cast<TChoice *>(m.Run().Find(0x1000001))->Reply, QByteArray("B"));

    // A file in the student folder, then "交卷" and "是(&Y)".
    const QString folder = m.StudentFolder();
    QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("初一(3)班.12.张三"));
    QFile f(folder + QStringLiteral("/mine.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("answer file");
    f.close();
    const QByteArray sheet = HandIn(exam);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(I32(sheet, 112), 12);
    QVERIFY(sheet.contains("answer file"));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(TPendingStore().Read().has_value());
    QVERIFY(m.Run().InExam());

    // 53: "试卷上交完成！", the bar goes, the login window resets.
    OnNextModal<QWidget>([](QWidget *tip) { static_cast<QDialog *>(tip)->accept(); });
    FConsole->Send(MSG_HAND_IN_OK, HandInOkBody());
    QTRY_VERIFY(!m.ExamDlg());
    QVERIFY(!m.Run().InExam());
    QVERIFY(!TPendingStore().Read().has_value());
    QVERIFY(m.SplashMode());
    // The receipt of the bytes the console received is on the login window and kept.
    QVERIFY(m.findChild<QLabel *>(u"ReceiptLabel"_s)->text().contains(ReceiptCode(sheet)));
    QVERIFY(!m.findChild<QLabel *>(u"ReceiptLabel"_s)->isHidden());
    QCOMPARE(TReceiptStore().Read().value(0).Code, ReceiptCode(sheet));
}

void TestSeatWindows::boxOpenWhileConsoleActs_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("54 then 53 during the hand-in question") << QStringLiteral("force");
    QTest::newRow("connection lost during the hand-in question") << QStringLiteral("drop");
}

void TestSeatWindows::boxOpenWhileConsoleActs()
{
    QFETCH(QString, event);
    TMainDlg m;
    QPointer<TExamDlg> exam = StartedExam(m);
    QVERIFY(exam && !QTest::currentTestFailed());
    bool boxSeen = false;
    OnNextModal<QWidget>([&](QWidget *tip) {
        boxSeen = true;
        if (event == QStringLiteral("force")) {
            FConsole->Send(MSG_FORCE_HAND_IN, ForceHandInBody());
            QTRY_COMPARE(FConsole->Count(MSG_HAND_IN), 1);
            // The confirmation's own tip is closed when it comes up.
            OnNextModal<QWidget>([](QWidget *t) { static_cast<QDialog *>(t)->accept(); },
                                 [](QWidget *t) {
                                     auto *tip = qobject_cast<TTipDlg *>(t);
                                     return tip && tip->Index() == TTipDlg::Takeup;
                                 });
            FConsole->Send(MSG_HAND_IN_OK, HandInOkBody());
            QTRY_VERIFY(!m.Run().InExam());
        } else {
            FConsole.reset(); // the console goes away
            QTRY_VERIFY(!m.Discovery()->ConsoleFound());
            // The give-up question: "否" keeps the exam.
            OnNextModal<QWidget>([](QWidget *box) {
                QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
                static_cast<QDialog *>(box)->reject();
            });
        }
        auto *t = qobject_cast<TTipDlg *>(tip);
        if (t)
            t->YesBtn->click();
    });
    exam->findChild<QPushButton *>(u"TakeupBtn"_s)->click();
    QVERIFY(boxSeen);
    if (event == QStringLiteral("force")) {
        QTRY_VERIFY(!exam); // the bar went after the confirmation; nothing crashed
        QCOMPARE(FConsole->Count(MSG_HAND_IN), 1);
    } else {
        QVERIFY(exam);
        QVERIFY(m.Run().ExamInProgress());
        QVERIFY(exam->findChild<QPushButton *>(u"TakeupBtn"_s)->isEnabled());
    }
}

void TestSeatWindows::forcedBeforeStart()
{
    // 54 before Start: the exam starts, and the unanswered sheet goes in 2 s later.
    TMainDlg m;
    QPointer<TExamDlg> exam = LogInWithPaper(m);
    QVERIFY(exam && !QTest::currentTestFailed());
    FConsole->Send(MSG_FORCE_HAND_IN, ForceHandInBody());
    QTRY_VERIFY(m.Run().ExamInProgress());
    QTRY_COMPARE_WITH_TIMEOUT(FConsole->Count(MSG_HAND_IN), 1, 5000);
    TSubjects back;
    back.Load(FConsole->Last(MSG_HAND_IN));
    QCOMPARE(back.Count(qkChoice), 2);
    QCOMPARE(static_cast<TChoice *>(back.FindQuestion(0x1000001))->Reply, QByteArray());
}

void TestSeatWindows::sheetSurvives_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("connection lost after 52") << false;
    QTest::newRow("program ended before 53") << true;
}

void TestSeatWindows::sheetSurvives()
{
    // The sheet was sent, the console never confirmed: after a reconnection (or a restart of
    // the program) the client identifies itself with 18 and sends the same bytes again.
    QFETCH(bool, restart);
    auto m = std::make_unique<TMainDlg>();
    QPointer<TExamDlg> exam = StartedExam(*m);
    QVERIFY(exam && !QTest::currentTestFailed());
    const QString folder = m->StudentFolder();
    const QByteArray first = HandIn(exam);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(TPendingStore().Read()->Sheet, first);

    if (restart)
        m.reset();    // the program ends without a confirmation; only the disk keeps the sheet
    FConsole.reset(); // the connection drops
    FConsole = std::make_unique<TScriptedConsole>(); // and a console answers again
    QVERIFY(FConsole->tcp.IsListening());
    if (restart)
        m = std::make_unique<TMainDlg>();
    QTRY_COMPARE_WITH_TIMEOUT(FConsole->Count(MSG_HAND_IN), 1, 15000);
    QCOMPARE(FConsole->Count(MSG_RELOGIN), 1);
    QVERIFY(FConsole->got.first().first == MSG_RELOGIN);
    const auto relogin = STUDENT_RECORD::Decode(FConsole->Last(MSG_RELOGIN));
    QVERIFY(relogin);
    QCOMPARE(relogin->seat, 12);
    QCOMPARE(relogin->name, g(u"张三"));
    QCOMPARE(FConsole->Last(MSG_HAND_IN), first);
    QVERIFY(!m->isVisible()); // still in the exam: no login panel

    if (!restart) // after a restart no bar shows "试卷上交完成！"
        OnNextModal<QWidget>([](QWidget *t) { static_cast<QDialog *>(t)->accept(); });
    FConsole->Send(MSG_HAND_IN_OK, HandInOkBody());
    QTRY_VERIFY(!m->Run().InExam());
    QVERIFY(!TPendingStore().Read().has_value());
}

void TestSeatWindows::resumeAfterKill_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("right after Start, a file made") << QStringLiteral("start");
    QTest::newRow("a choice answered and left for another question") << QStringLiteral("left");
    QTest::newRow("a choice answered and still on screen at the periodic writing")
        << QStringLiteral("periodic");
    QTest::newRow("a typing test typed into and left") << QStringLiteral("typing");
}

void TestSeatWindows::resumeAfterKill()
{
    // The program dies during the exam (nothing of it runs on the way out) and starts again:
    // the exam comes back from disk with its answers, its student folder as it was and the
    // time left as kept; the console hears 18, no login and no second paper request.
    QFETCH(QString, moment);
    auto m = std::make_unique<TMainDlg>();
    m->Session().KeepMs = 200; // the periodic writing comes quickly here
    QPointer<TExamDlg> exam = StartedExam(*m);
    QVERIFY(exam && !QTest::currentTestFailed());
    QTRY_VERIFY(TResumeStore().Read().has_value()); // kept from the start on
    const QString folder = m->StudentFolder();
    {
        QFile f(folder + QStringLiteral("/work.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("my work");
    }
    const auto choiceOnDisk = [](qint32 guid) {
        const auto st = TResumeStore().Read();
        if (!st)
            return QByteArray("-");
        TSubjects back;
        back.Load(st->Questions);
        const auto *q = static_cast<TChoice *>(back.FindQuestion(guid));
        return q ? q->Reply : QByteArray("-");
    };
    qint32 answered = 0;
    if (moment != QStringLiteral("start") && moment != QStringLiteral("typing")) {
        answered = moment == QStringLiteral("left") ? 0x1000001 : 0x1000002;
        exam->ShowQuestion(answered);
        TReplyDlg *reply = exam->ReplyDlg();
        QVERIFY(QTest::qWaitForWindowExposed(reply));
        reply->ChoiceWnd()->grab();
        QTest::keyClick(reply->ChoiceWnd(), Qt::Key_B);
        if (moment == QStringLiteral("left"))
            exam->ShowQuestion(0x2000003);
        QTRY_COMPARE(choiceOnDisk(answered), QByteArray("B"));
    } else if (moment == QStringLiteral("typing")) {
        exam->ShowQuestion(0x4000004);
        TReplyDlg *reply = exam->ReplyDlg();
        QVERIFY(QTest::qWaitForWindowExposed(reply));
        reply->TypedWnd()->grab();
        QVERIFY(reply->TypedWnd()->TypeText(QStringLiteral("春眠")));
        exam->ShowQuestion(0x1000001);
        QTRY_VERIFY(TResumeStore().Read() && !TResumeStore().Read()->Typing.isEmpty() &&
                    TResumeStore().Read()->Typing.first().TypedLines.join(QString()).contains(
                        QStringLiteral("春眠")));
    }

    m.reset(); // killed: nothing more reaches the disk
    // The kept exam says 123 s are left (as if it had run for a while).
    auto kept = TResumeStore().Read();
    QVERIFY(kept);
    kept->Remaining = 123456;
    QVERIFY(TResumeStore().Write(*kept));
    const int logins = FConsole->Count(MSG_LOGIN);

    m = std::make_unique<TMainDlg>();
    QTRY_VERIFY_WITH_TIMEOUT(m->ExamDlg() && m->ExamDlg()->isVisible(), 10000);
    exam = m->ExamDlg();
    QTRY_COMPARE(FConsole->Count(MSG_RELOGIN), 1);
    const auto relogin = STUDENT_RECORD::Decode(FConsole->Last(MSG_RELOGIN));
    QVERIFY(relogin);
    QCOMPARE(relogin->seat, 12);
    QCOMPARE(relogin->name, g(u"张三"));
    QCOMPARE(relogin->klass, g(u"3班"));
    QCOMPARE(FConsole->Count(MSG_LOGIN), logins);
    QCOMPARE(FConsole->Count(MSG_PAPER), 1);
    QVERIFY(!m->isVisible());
    QVERIFY(m->Run().ExamInProgress());
    QVERIFY(!exam->findChild<QPushButton *>(u"StartBtn"_s)->isEnabled());
    QVERIFY(exam->findChild<QPushButton *>(u"TakeupBtn"_s)->isEnabled());
    QCOMPARE(exam->findChild<TVXMenu *>(u"QNMenu"_s)->GetSubItemCount(GroupGUID(qkChoice)), 2);
    QVERIFY(m->Run().Remaining() <= 123456);
    QVERIFY2(m->Run().Remaining() > 123456 - 5000, qPrintable(QString::number(m->Run().Remaining())));
    // The folder as it was: the student's file and the marker, nothing released again.
    QCOMPARE(m->StudentFolder(), folder);
    QFile work(folder + QStringLiteral("/work.txt"));
    QVERIFY(work.open(QIODevice::ReadOnly));
    QCOMPARE(work.readAll(), QByteArray("my work"));
    QVERIFY(IsMarkedFolder(folder));
    if (answered)
        QCOMPARE(static_cast<TChoice *>(m->Run().Find(answered))->Reply, QByteArray("B"));
    if (moment == QStringLiteral("typing")) {
        const auto *t = static_cast<TTypped *>(m->Run().Find(0x4000004));
        QVERIFY(t->TypedLines.join(QString()).contains(QStringLiteral("春眠")));
        QVERIFY(t->TotalChars > 0);
    }

    // The hand-in carries the answers and the file; the sheet on disk then takes over.
    const QByteArray sheet = HandIn(exam);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(sheet.contains("my work"));
    QCOMPARE(I32(sheet, 112), 12);
    TSubjects back;
    back.Load(sheet);
    if (answered)
        QCOMPARE(static_cast<TChoice *>(back.FindQuestion(answered))->Reply, QByteArray("B"));
    QVERIFY(!TResumeStore().Read().has_value());
}

void TestSeatWindows::keptExamWaitsForItsConsole()
{
    // An exam kept from another console is not taken up by this one, no login is offered
    // in its place, and closing the window keeps it on disk.
    QTemporaryDir dir;
    {
        TExamRun run;
        TIdentity id;
        id.Seat = 12;
        id.Name = g(u"张三");
        run.NewExam(id, dir.filePath(QStringLiteral("s")), false);
        run.PaperArrived(TestPaper());
        QCOMPARE(run.Start(), TExamRun::srStarted);
        auto st = run.Snapshot();
        QVERIFY(st);
        st->Console = QStringLiteral("127.0.0.99");
        QVERIFY(TResumeStore().Write(*st));
    }
    TMainDlg m;
    QTRY_VERIFY_WITH_TIMEOUT(m.Discovery()->FindTeacherTimer()->interval() == TDiscovery::kProbeMs, 5000);
    QTest::qWait(1000); // our console has answered by now
    QVERIFY(!m.isVisible());
    QVERIFY(!m.ExamDlg());
    QCOMPARE(FConsole->Count(MSG_RELOGIN), 0);
    m.Reset();
    QVERIFY(TResumeStore().Read().has_value());
}

void TestSeatWindows::handInQuestionEndsWithItsState()
{
    // The console stored the sheet (a resend after a reconnection) while the hand-in time-out
    // asked "上交试卷失败…": the question closes with the exam, nothing follows from it, and
    // the road ends at the login window.
    TMainDlg m;
    QPointer<TExamDlg> exam = StartedExam(m);
    QVERIFY(exam && !QTest::currentTestFailed());
    HandIn(exam);
    QVERIFY(!QTest::currentTestFailed());

    bool seen = false;
    bool closedWithTheExam = false;
    OnNextModal<QWidget>(
        [&](QWidget *box) {
            seen = true;
            auto *asked = qobject_cast<TMsgBoxDlg *>(box);
            OnNextModal<QWidget>([](QWidget *t) { static_cast<QDialog *>(t)->accept(); },
                                 [](QWidget *t) {
                                     auto *tip = qobject_cast<TTipDlg *>(t);
                                     return tip && tip->Index() == TTipDlg::Takeup;
                                 });
            FConsole->Send(MSG_HAND_IN_OK, HandInOkBody());
            [&] { QTRY_VERIFY(!m.Run().InExam()); }();
            QTest::qWait(300);
            closedWithTheExam = !asked->isVisible();
            if (!closedWithTheExam)
                asked->NoBtn->click(); // let the test go on
        },
        [](QWidget *w) {
            auto *box = qobject_cast<TMsgBoxDlg *>(w);
            return box && box->Label1->text().startsWith(QStringLiteral("上交试卷失败"));
        });
    m.Session().TakeupTimeOutTimer.start(50);
    QTRY_VERIFY(seen);
    QVERIFY2(closedWithTheExam, "the hand-in question stayed open after the console confirmed the sheet");
    QTest::qWait(300);
    QCOMPARE(QApplication::activeModalWidget(), nullptr); // no "答卷窗口已关闭…" either
    QVERIFY(!m.ExamDlg());
    QVERIFY(!TPendingStore().Read().has_value());
    QTRY_VERIFY_WITH_TIMEOUT(m.isVisible() && m.FrontPanel() == m.findChild<QFrame *>(u"LogPanel"_s), 15000);
}

void TestSeatWindows::repliesOutsideTheDownload_data()
{
    QTest::addColumn<qint32>("code");
    QTest::addColumn<bool>("inExam");
    QTest::newRow("55 while the paper is awaited ends the download") << qint32(MSG_NO_PAPER) << false;
    QTest::newRow("55 during the exam is ignored") << qint32(MSG_NO_PAPER) << true;
    QTest::newRow("51 during the exam is ignored") << qint32(MSG_PAPER) << true;
}

void TestSeatWindows::repliesOutsideTheDownload()
{
    // "No paper" (and a paper) act only while the download is awaited; at any other time
    // the exam and its answers go on.
    QFETCH(qint32, code);
    QFETCH(bool, inExam);
    TMainDlg m;
    QPointer<TExamDlg> exam = LogIn(m);
    QTRY_COMPARE(FConsole->Count(MSG_PAPER), 1);
    if (inExam) {
        FConsole->Send(MSG_PAPER, TestPaper());
        QTRY_VERIFY(exam->findChild<QPushButton *>(u"StartBtn"_s)->isEnabled());
        exam->OnStart();
        QTRY_VERIFY(m.Run().ExamInProgress());
        static_cast<TChoice *>(m.Run().Find(0x1000001))->Reply = "B";
    }
    QStringList boxes;
    QTimer watch; // closes (and records) every box while this test runs
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto *b = qobject_cast<TMsgBoxDlg *>(QApplication::activeModalWidget())) {
            boxes << b->Label1->text() + b->Label2->text();
            b->reject();
        }
    });
    watch.start();
    STUDENT_RECORD r;
    r.grade = g(u"初一");
    FConsole->Send(code, code == MSG_NO_PAPER ? r.Encode() : TestPaper());
    if (!inExam) {
        QTRY_COMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().contains(QStringLiteral("初一")));
        QTRY_VERIFY(!m.ExamDlg());
        QVERIFY(m.SplashMode());
        return;
    }
    QTest::qWait(1000);
    QCOMPARE(boxes, QStringList());
    QVERIFY(exam);
    QVERIFY(exam->isVisible());
    QVERIFY(m.Run().ExamInProgress());
    QVERIFY(!exam->findChild<QPushButton *>(u"StartBtn"_s)->isEnabled());
    QCOMPARE(static_cast<TChoice *>(m.Run().Find(0x1000001))->Reply, QByteArray("B"));
}

void TestSeatWindows::paperCutShortAskedAgain_data()
{
    QTest::addColumn<QByteArray>("paper");
    const QByteArray whole = TestPaper();
    QTest::newRow("cut inside the questions") << whole.left(whole.size() - 40);
    QByteArray lying = whole; // the first choice's text length says 2, it holds 6
    qToLittleEndian(qint32(2), lying.data() + 256 + 17);
    QTest::newRow("a record's length lies") << lying;
}

void TestSeatWindows::paperCutShortAskedAgain()
{
    // A paper cut short is refused with a message like a failed download: the bar goes, the
    // confirmation panel stays, and "正确(&Y)" asks for the paper again.
    QFETCH(QByteArray, paper);
    TMainDlg m;
    QPointer<TExamDlg> exam = LogIn(m);
    QTRY_COMPARE(FConsole->Count(MSG_PAPER), 1);
    QStringList boxes;
    QTimer watch; // closes (and records) every box while this test runs
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto *b = qobject_cast<TMsgBoxDlg *>(QApplication::activeModalWidget())) {
            boxes << b->Label1->text() + b->Label2->text();
            b->reject();
        }
    });
    watch.start();
    FConsole->Send(MSG_PAPER, paper);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 5000);
    QCOMPARE(boxes.first(), QStringLiteral("收到的试卷不完整，下载试题失败，请重新登录！"));
    QTRY_VERIFY(!exam);
    QVERIFY(!m.Run().HasPaper());
    QVERIFY(m.isVisible());
    QCOMPARE(m.FrontPanel(), m.findChild<QFrame *>(u"ConfirmPanel"_s));
    Alt(&m, Qt::Key_Y);
    QTRY_VERIFY(m.ExamDlg() && m.ExamDlg()->isVisible());
    QTRY_COMPARE(FConsole->Count(MSG_PAPER), 2);
    FConsole->Send(MSG_PAPER, TestPaper());
    QTRY_VERIFY(m.ExamDlg()->findChild<QPushButton *>(u"StartBtn"_s)->isEnabled());
    QCOMPARE(boxes.size(), 1);
}

void TestSeatWindows::everyCloseResets_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << QStringLiteral("box");
    QTest::newRow("menu item 关闭") << QStringLiteral("menu");
    QTest::newRow("关闭(&C)") << QStringLiteral("button");
}

void TestSeatWindows::everyCloseResets()
{
    // Every way of closing the login window resets it: hidden, splash, probing again, and a
    // second start of the program may bring it up.
    QFETCH(QString, how);
    TMainDlg m;
    QTRY_VERIFY_WITH_TIMEOUT(m.isVisible() && m.FrontPanel() == m.findChild<QFrame *>(u"LogPanel"_s), 5000);
    QVERIFY(m.Discovery()->ConsoleFound());
    QSignalSpy resets(&m, &TMainDlg::ResetDone);
    if (how == QStringLiteral("box")) {
        QVERIFY(m.CloseVisible());
        QTest::mouseClick(&m, Qt::LeftButton, {}, m.CloseRect().center());
    } else if (how == QStringLiteral("menu")) {
        m.findChild<QMenu *>(u"PopupMenu"_s)->actions().last()->trigger();
    } else {
        m.findChild<QPushButton *>(u"LogCancelBtn"_s)->click();
    }
    QTRY_VERIFY(!m.isVisible());
    QCOMPARE(resets.size(), 1);
    QVERIFY(m.SplashMode());
    QVERIFY(!m.Discovery()->ConsoleFound());
    QVERIFY(m.Discovery()->FindTeacherTimer()->isActive());
    m.SecondStart();
    QVERIFY(m.isVisible());
}

void TestSeatWindows::selfRegistration_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("the console allows self-registration") << true;
    QTest::newRow("the console forbids it") << false;
}

void TestSeatWindows::selfRegistration()
{
    // "考生注册(&N)..." follows the console's flag, and so does its Alt key.
    QFETCH(bool, allowed);
    FConsole->settings.RegBySelf = allowed;
    TMainDlg m;
    QTRY_VERIFY_WITH_TIMEOUT(m.isVisible() && m.FrontPanel() == m.findChild<QFrame *>(u"LogPanel"_s), 5000);
    QCOMPARE(m.findChild<QPushButton *>(u"BtnNewStudent"_s)->isEnabled(), allowed);
    Alt(&m, Qt::Key_N);
    QTest::qWait(200);
    QCOMPARE(m.FrontPanel(),
             allowed ? m.findChild<QFrame *>(u"RegPanel"_s) : m.findChild<QFrame *>(u"LogPanel"_s));
    QCOMPARE(FConsole->Count(MSG_REGISTER), 0);
}

QTEST_MAIN(TestSeatWindows)
#include "tst_seatwindows.moc"
