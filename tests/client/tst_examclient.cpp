// The student client's rules without widgets: the student folder, the login checks and
// reply texts, the exam clock, the hand-in, the answer sheet's bytes and the kept sheet.
#include "Clientdata.h"
#include "Enumfile.h"
#include "Examrun.h"
#include "Gbk.h"
#include "Logonrules.h"
#include "Messages.h"
#include "Pending.h"
#include "Placement.h"
#include "Receipts.h"
#include "Resume.h"
#include "Seatsession.h"
#include "Serverdata.h"
#include "Smalldisk.h"
#include "Studentfolder.h"
#include "Subjects.h"
#include "Testpaper.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

struct FakeClock {
    qint64 now = 1000;
    TExamRun::TClock fn()
    {
        return [this] { return now; };
    }
};

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A hand-in's user side that keeps what is sent and reports it sent.
TExamRun::THandInUi Collecting(QList<QByteArray> &sent)
{
    TExamRun::THandInUi ui;
    ui.Send = [&sent](const QByteArray &b) {
        sent << b;
        return true;
    };
    return ui;
}

// The log lines of exam.client written while it lives.
class TClientLog
{
public:
    TClientLog() { gLines.clear(), FPrevious = qInstallMessageHandler(&TClientLog::handler); }
    ~TClientLog() { qInstallMessageHandler(FPrevious); }
    // The first line that holds `phrase` (empty: none).
    QString Line(const QString &phrase) const
    {
        for (const QString &line : gLines)
            if (line.contains(phrase))
                return line;
        return QString();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (QByteArrayView(context.category) == "exam.client")
            gLines << message;
    }
    static inline QStringList gLines;
    QtMessageHandler FPrevious;
};

TIdentity Pupil();

// The student's exam in `folder` with its paper arrived, not yet started.
void Begin(TExamRun &run, const QString &folder, const QByteArray &paper = TestPaper())
{
    run.NewExam(Pupil(), folder, false);
    run.PaperArrived(paper);
}

// The student's exam in `folder` with its paper arrived, started; how the start went.
auto Started(TExamRun &run, const QString &folder, const QByteArray &paper = TestPaper())
{
    Begin(run, folder, paper);
    return run.Start();
}

// The state the client keeps of a started exam, taken at the console 127.0.0.5.
std::optional<TResumeState> Kept(TExamRun &run)
{
    auto state = run.Snapshot();
    if (state)
        state->Console = u"127.0.0.5"_s;
    return state;
}

// A student's exam on a clock of the test's own, the paper arrived, not yet started.
struct TClockedRun {
    explicit TClockedRun(const QByteArray &paper) { Begin(run, dir.filePath(u"s"_s), paper); }
    QTemporaryDir dir;
    FakeClock c;
    TExamRun run{c.fn()};
};

TIdentity Pupil()
{
    TIdentity id;
    id.Seat = 12;
    id.Name = g(u"张三");
    id.Class = g(u"3班");
    id.Grade = g(u"初一");
    id.School = g(u"实验中学");
    id.AllowID = "2026001";
    return id;
}

// The student's answers on the test paper: choice B, "x" in the first blank, 8 of 10 typed
// characters right. The typing question, for the test to add the typing's progress.
TTypped *Answer(TExamRun &run)
{
    static_cast<TChoice *>(run.Find(0x1000001))->Reply = "B";
    static_cast<TFillIn *>(run.Find(0x2000003))->Reply = QByteArray("\0"
                                                                    "1.x",
                                                                    4);
    auto *typed = static_cast<TTypped *>(run.Find(0x4000004));
    typed->RightChars = 8;
    typed->TotalChars = 10;
    return typed;
}

// A distinct receipt code for each receipt of a test.
QString ReceiptCodeOf(int i)
{
    return u"%1"_s.arg(0xC0DE0000u + unsigned(i), 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TestExamClient : public QObject
{
    Q_OBJECT

private slots:
    void studentFolder_data();
    void studentFolder();
    void loginChecks_data();
    void loginChecks();
    void replyTexts_data();
    void replyTexts();
    void clock_data();
    void clock();
    void typingPause_data();
    void typingPause();
    void refusedHandInRestartsClock();
    void handInDecision_data();
    void handInDecision();
    void snapping_data();
    void snapping();
    void sheetBytes();
    void emptyFolderAndRetry();
    void longIdentityIsCut();
    void startRefusedByVersion();
    void staleLoadDropped();
    void folderAfterHandIn_data();
    void folderAfterHandIn();
    void folderRemovedInBackground_data();
    void folderRemovedInBackground();
    void awaitingConfirmation();
    void pendingStore();
    void receiptStore_data();
    void receiptStore();
    void keptExam();
    void keptExamDamaged_data();
    void keptExamDamaged();
    void paperCheck_data();
    void paperCheck();
    void filesOverLimitSaid();
    void namesLoggedAsText_data();
    void namesLoggedAsText();
};

void TestExamClient::studentFolder_data()
{
    QTest::addColumn<QByteArray>("grade");
    QTest::addColumn<QByteArray>("klass");
    QTest::addColumn<int>("seat");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grade and class") << g(u"初一") << g(u"3班") << 12 << g(u"张三") << u"初一(3)班.12.张三"_s;
    QTest::newRow("class of two bytes") << g(u"初一") << g(u"班") << 7 << g(u"李四") << u"7.李四"_s;
    QTest::newRow("two-digit class") << g(u"高三") << g(u"12班") << 1 << g(u"王") << u"高三(12)班.1.王"_s;
    QTest::newRow("traversal name") << g(u"初一") << g(u"3班") << 2 << QByteArray("x/../Documents")
                                    << u"初一(3)班.2.x_.._Documents"_s;
    QTest::newRow("backslash and slash in class")
        << QByteArray("a/b") << QByteArray("..\\1\xb0\xe0") << 3 << QByteArray("n") << u"a_b(.._1)班.3.n"_s;
    QTest::newRow("nul") << QByteArray() << QByteArray() << 4 << QByteArray("a\0b", 3) << u"4.a_b"_s;
}

void TestExamClient::studentFolder()
{
    QFETCH(QByteArray, grade);
    QFETCH(QByteArray, klass);
    QFETCH(int, seat);
    QFETCH(QByteArray, name);
    QFETCH(QString, expected);
    QCOMPARE(StudentFolderName(grade, klass, seat, name), expected);
    QTemporaryDir base;
    const QString folder = StudentFolder(grade, klass, seat, name, base.path());
    // Always one element directly in the base folder.
    QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(base.path()).absoluteFilePath());
    QCOMPARE(QFileInfo(folder).fileName(), expected);
}

void TestExamClient::loginChecks_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("klass");
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("parsedSeat");
    const QString grade = u"年级不能为空，请重新选择！"_s, klass = u"班别不能为空，请重新选择！"_s,
                  seat = u"座号输入错误，请重新输入！"_s, name = u"名字不能为空，请重新输入！"_s;
    QTest::newRow("login ok") << false << 0 << 2 << u"12"_s << QString() << QString() << QString()
                              << int(TLogonCheck::fNone) << 12;
    QTest::newRow("login seat 0") << false << 0 << 0 << u"0"_s << QString() << QString() << QString()
                                  << int(TLogonCheck::fNone) << 0;
    QTest::newRow("login no grade before bad seat")
        << false << -1 << -1 << u"x"_s << QString() << grade << u"错误"_s << int(TLogonCheck::fNone) << 0;
    QTest::newRow("login no class") << false << 3 << -1 << u"1"_s << QString() << klass << u"错误"_s
                                    << int(TLogonCheck::fNone) << 0;
    QTest::newRow("login empty seat")
        << false << 3 << 1 << QString() << QString() << seat << u"错误"_s << int(TLogonCheck::fSeat) << 0;
    QTest::newRow("login seat beyond int32") << false << 3 << 1 << u"2147483648"_s << QString() << seat
                                             << u"错误"_s << int(TLogonCheck::fSeat) << 0;
    QTest::newRow("login largest seat") << false << 3 << 1 << u"2147483647"_s << QString() << QString()
                                        << QString() << int(TLogonCheck::fNone) << 2147483647;
    QTest::newRow("register seat 0") << true << 3 << 1 << u"0"_s << u"张三"_s << seat << u"错误"_s
                                     << int(TLogonCheck::fSeat) << 0;
    QTest::newRow("register no name")
        << true << 3 << 1 << u"5"_s << QString() << name << u"提示"_s << int(TLogonCheck::fName) << 0;
    QTest::newRow("register bad name")
        << true << 3 << 1 << u"5"_s << u"a/b"_s << u"输入的字符中不能含有以下字符：\\ / : * ? \" < > |"_s
        << u"提示"_s << int(TLogonCheck::fName) << 0;
    QTest::newRow("register ok") << true << 3 << 1 << u"5"_s << u"张三"_s << QString() << QString()
                                 << int(TLogonCheck::fNone) << 5;
}

void TestExamClient::loginChecks()
{
    QFETCH(bool, registration);
    QFETCH(int, grade);
    QFETCH(int, klass);
    QFETCH(QString, seat);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, focus);
    QFETCH(int, parsedSeat);
    const TLogonCheck c =
        registration ? CheckRegister(grade, klass, seat, name) : CheckLogin(grade, klass, seat);
    QCOMPARE(c.Text, text);
    QCOMPARE(c.Title, title);
    QCOMPARE(int(c.Focus), focus);
    QCOMPARE(c.SelectAll, focus == TLogonCheck::fSeat);
    if (c.Ok())
        QCOMPARE(c.Seat, parsedSeat);
    QCOMPARE(CheckTicketLogin(QString()).Text, u"请输入准考证号！"_s);
    QVERIFY(CheckTicketLogin(u"1"_s).Ok());
}

void TestExamClient::replyTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QByteArray name = g(u"张三");
    QTest::newRow("13 seat") << LoginDoneText(false, 12, name, u"99"_s)
                             << u"考试已完成(座号:12 姓名:张三),\r\n请确认你的座号,或与监考老师联系."_s;
    QTest::newRow("13 ticket") << LoginDoneText(true, 12, name, u"99"_s)
                               << u"考试已完成(准考证号:99),\r\n请确认你的座号,或与监考老师联系."_s;
    QTest::newRow("14") << LoginBusyText(3, name)
                        << u"该生正在考试(座号:3 姓名:张三)\r\n请确定你的座号,或与监考老师联系."_s;
    QTest::newRow("15 seat") << LoginUnknownText(false, 7, u"99"_s)
                             << u"座号是7号的考生不存在，\r\n请单击[考生注册]按钮进行注册！"_s;
    QTest::newRow("15 ticket") << LoginUnknownText(true, 7, u"99"_s)
                               << u"准考证号为99的考生不存在，\r\n请重新输入准考证号或与监考老师联系！"_s;
    QTest::newRow("31") << RegisterOkText() << u"考生注册成功,请按[登录]按钮登录."_s;
    QTest::newRow("32") << RegisterExistsText(5, name)
                        << u"考生已存在(座号:5 姓名:张三)，\r\n请重新注册，或与监考老师联系！"_s;
    QByteArray body(124, '\0');
    const QByteArray grade = g(u"高三");
    body.replace(20, grade.size(), grade);
    body[30] = 'Z'; // after the zero: not part of the grade
    QTest::newRow("55") << NoPaperText(body) << u"试卷下载失败:当前管理端没有\r\n“高三”年级的试卷！"_s;
    QTest::newRow("55 short body") << NoPaperText(QByteArray("x"))
                                   << u"试卷下载失败:当前管理端没有\r\n“”年级的试卷！"_s;
    QTest::newRow("30 s") << LogonTimeOutQuestion() << u"登录超时，你要重新建立连接吗？"_s;
}

void TestExamClient::replyTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestExamClient::clock_data()
{
    QTest::addColumn<qint64>("elapsed"); // ms after Start, one tick
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");
    QTest::addColumn<bool>("saveTip");
    QTest::addColumn<bool>("timeUp");
    const qint64 total = 30 * 60000;
    QTest::newRow("first second") << qint64(1000) << u"29分59秒"_s << false << false << false;
    QTest::newRow("6:00 left") << total - 360000 << u" 6分 0秒"_s << false << false << false;
    QTest::newRow("5:59 left") << total - 359000 << u" 5分59秒"_s << true << false << false;
    QTest::newRow("5:02 left") << total - 302000 << u" 5分 2秒"_s << true << false << false;
    QTest::newRow("5:01 left") << total - 301000 << u" 5分 1秒"_s << true << true << false;
    QTest::newRow("5:00 left") << total - 300000 << u" 5分 0秒"_s << true << true << false;
    QTest::newRow("4:59 left") << total - 299000 << u" 4分59秒"_s << false << false << false;
    QTest::newRow("9 s left") << total - 9000 << u" 9秒"_s << false << false << false;
    QTest::newRow("0.5 s left") << total - 500 << u" 0秒"_s << false << false << true;
    QTest::newRow("overdue") << total + 1500 << QString() << false << false << true;
}

void TestExamClient::clock()
{
    QFETCH(qint64, elapsed);
    QFETCH(QString, text);
    QFETCH(bool, red);
    QFETCH(bool, saveTip);
    QFETCH(bool, timeUp);
    TClockedRun fx(TestPaper());
    QCOMPARE(fx.run.Start(), TExamRun::srStarted);
    fx.c.now += elapsed;
    const TExamRun::TTick t = fx.run.Tick();
    QVERIFY(t.Updated);
    QCOMPARE(t.Text, text);
    QCOMPARE(t.Red, red);
    QCOMPARE(t.SaveTip, saveTip);
    QCOMPARE(t.TimeUp, timeUp);
    QCOMPARE(fx.run.ClockRunning(), !timeUp);
}

void TestExamClient::typingPause_data()
{
    QTest::addColumn<bool>("ownClock");
    QTest::addColumn<qint64>("remaining");
    // 10 s on a choice, 60 s on the typing test, 5 s back on a choice.
    QTest::newRow("own clock: typing not counted") << true << qint64(30 * 60000 - 15000);
    QTest::newRow("shared clock: typing counted") << false << qint64(30 * 60000 - 75000);
}

void TestExamClient::typingPause()
{
    QFETCH(bool, ownClock);
    QFETCH(qint64, remaining);
    TClockedRun fx(TestPaper(QString(), ownClock));
    TExamRun &run = fx.run;
    FakeClock &c = fx.c;
    QCOMPARE(run.Start(), TExamRun::srStarted);
    run.QuestionShown(qkChoice);
    c.now += 10000;
    run.Tick();
    run.QuestionShown(qkTyping);
    QCOMPARE(run.Paused(), ownClock);
    for (int i = 0; i < 60; ++i) {
        c.now += 1000;
        QCOMPARE(run.Tick().Updated, !ownClock);
    }
    run.QuestionShown(qkFillIn);
    QVERIFY(!run.Paused());
    c.now += 5000;
    run.Tick();
    QCOMPARE(run.Remaining(), remaining);
}

void TestExamClient::refusedHandInRestartsClock()
{
    // Time is up while the student refuses to hand in without the files the packer could
    // not take (a folder over 64 MiB): the clock runs again and the next tick hands in again.
    QTemporaryDir dir, data;
    const QString folder = dir.filePath(u"s"_s);
    FakeClock c;
    TExamRun run(c.fn());
    QCOMPARE(Started(run, folder, TestPaper(QString(), false, 1)), TExamRun::srStarted);
    {
        QFile big(folder + u"/big.bin"_s);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(kPackLimit + 1));
    }
    TPendingStore store(data.path());
    int asked = 0, sent = 0;
    TExamRun::THandInUi ui;
    ui.ConfirmPackError = [&] { return ++asked > 1; };
    ui.Send = [&](const QByteArray &) { return ++sent > 0; };
    c.now += 61000;
    TExamRun::TTick t = run.Tick();
    QVERIFY(t.TimeUp);
    TCollectingPrompter sink;
    QCOMPARE(run.HandIn(false, true, ui, u"127.0.0.1"_s, &store, &sink), TExamRun::hrRefused);
    QVERIFY(run.ExamInProgress());
    QVERIFY(!sink.messages.isEmpty()); // the packer told about the file
    run.StartClock();
    c.now += 1000;
    t = run.Tick();
    QVERIFY(t.TimeUp);
    QCOMPARE(run.HandIn(false, true, ui, u"127.0.0.1"_s, &store, &sink), TExamRun::hrSent);
    QCOMPARE(asked, 2);
    QCOMPARE(sent, 1);
    QVERIFY(QFileInfo::exists(folder + u"/big.bin"_s)); // not in the sheet: kept
}

void TestExamClient::handInDecision_data()
{
    QTest::addColumn<bool>("inExam");
    QTest::addColumn<bool>("consoleFound");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("step");
    QTest::newRow("in exam, console lost") << true << false << false << int(THandInStep::AskGiveUp);
    QTest::newRow("in exam, console lost, kept") << true << false << true << int(THandInStep::AskGiveUp);
    QTest::newRow("in exam") << true << true << false << int(THandInStep::Build);
    QTest::newRow("retry") << false << true << true << int(THandInStep::Resend);
    QTest::newRow("retry, console lost") << false << false << true << int(THandInStep::Resend);
    QTest::newRow("nothing") << false << true << false << int(THandInStep::Nothing);
}

void TestExamClient::handInDecision()
{
    QFETCH(bool, inExam);
    QFETCH(bool, consoleFound);
    QFETCH(bool, kept);
    QFETCH(int, step);
    QCOMPARE(int(DecideHandIn(inExam, consoleFound, kept)), step);
    // Packer errors: asked only when the student handed in himself; the folder goes only
    // when everything is in the sheet and the sheet is on disk.
    for (int code = 0; code <= 3; ++code) {
        QCOMPARE(AskAboutPackError(code, false), code != 0);
        QVERIFY(!AskAboutPackError(code, true));
        QCOMPARE(DeleteFolderAfterBuild(code, true), code == 0);
        QVERIFY(!DeleteFolderAfterBuild(code, false));
    }
}

void TestExamClient::snapping_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QPoint>("expected");
    // Exam bar at (800, 100), 160 x 450; answer window 450 wide.
    QTest::newRow("right edge 9 px left of bar") << QPoint(800 - 450 - 9, 105) << QPoint(350, 100);
    QTest::newRow("right edge 9 px into bar") << QPoint(800 - 450 + 9, 300) << QPoint(350, 300);
    QTest::newRow("right edge 10 px away") << QPoint(800 - 450 - 10, 105) << QPoint(340, 105);
    QTest::newRow("left edge 9 px right of bar") << QPoint(969, 91) << QPoint(960, 100);
    QTest::newRow("left edge 10 px right of bar") << QPoint(970, 100) << QPoint(970, 100);
    QTest::newRow("top 10 px off") << QPoint(960, 110) << QPoint(960, 110);
}

void TestExamClient::snapping()
{
    QFETCH(QPoint, pos);
    QFETCH(QPoint, expected);
    QCOMPARE(SnapToExamBar(pos, 450, QRect(800, 100, 160, 450)), expected);
    // The bar against the work area: 9 px snaps, 10 px does not.
    const QRect work(0, 0, 1024, 740);
    QCOMPARE(SnapToWorkArea(QPoint(9, 300), QSize(160, 450), work), QPoint(0, 300));
    QCOMPARE(SnapToWorkArea(QPoint(10, 300), QSize(160, 450), work), QPoint(10, 300));
    QCOMPARE(SnapToWorkArea(QPoint(1024 - 160 - 9, 740 - 450 + 9), QSize(160, 450), work), QPoint(864, 290));
    QCOMPARE(ExamBarPosition(work, QSize(160, 450)), QPoint(864, 145));
    QCOMPARE(AnswerWindowPosition(QRect(864, 145, 160, 450), 450, 1024), QPoint(414, 145));
    QCOMPARE(AnswerWindowPosition(QRect(0, 145, 160, 450), 450, 1024), QPoint(160, 145));
}

void TestExamClient::sheetBytes()
{
    QTemporaryDir dir, data;
    const QString folder = dir.filePath(u"s"_s);
    const QByteArray paper = TestPaper();
    FakeClock c;
    TExamRun run(c.fn());
    TIdentity id = Pupil();
    run.NewExam(id, folder, true);
    run.PaperArrived(paper);
    QCOMPARE(run.Start(), TExamRun::srStarted);
    QVERIFY(run.ExamInProgress());
    // Paper order, typing clock at LimitSecs x 1000.
    QList<qint32> guids;
    for (TSubject *q : run.Questions())
        guids << q->GUID;
    QCOMPARE(guids, (QList<qint32>{0x1000001, 0x1000002, 0x2000003, 0x4000004, 0x3000005, 0x3000006}));
    QCOMPARE(static_cast<TTypped *>(run.Find(0x4000004))->TypingClock, 300000);
    QList<qint32> numbers;
    for (TSubject *q : run.Questions())
        numbers << q->Number;
    QCOMPARE(numbers, (QList<qint32>{1, 2, 1, 1, 1, 2}));
    QCOMPARE(run.Prior(run.Questions().first()), nullptr);
    QCOMPARE(run.Next(run.Find(0x2000003))->GUID, 0x4000004);
    QCOMPARE(run.Next(run.Questions().last()), nullptr);

    // Answers, a typing result, one displayed picture, one file in the folder.
    auto *typed = Answer(run);
    typed->UsedSecs = 60;
    auto *shown = static_cast<TOperate *>(run.Find(0x3000005));
    TExamRun::PreparePicture(shown);
    QVERIFY(!shown->Bitmap.isNull());
    QVERIFY(shown->Picture && shown->Picture->isEmpty());
    WriteFile(folder + u"/a.txt"_s, "hello");

    TPendingStore store(data.path());
    QList<QByteArray> sent;
    TExamRun::THandInUi ui = Collecting(sent);
    QCOMPARE(run.HandIn(false, true, ui, u"127.0.0.1"_s, &store), TExamRun::hrSent);
    QCOMPARE(sent.size(), 1);
    const QByteArray sheet = sent.first();

    // Header: 8-23 rewritten, 112-215 the identity with the paper's bytes after each zero.
    QCOMPARE(sheet.left(8), paper.left(8));
    QCOMPARE(sheet.mid(24, 112 - 24), paper.mid(24, 112 - 24));
    QCOMPARE(sheet.mid(216, 40), paper.mid(216, 40));
    QCOMPARE(I32(sheet, 8), 256);
    QCOMPARE(I32(sheet, 16), 256 + I32(sheet, 12));
    QCOMPARE(I32(sheet, 16) + I32(sheet, 20), sheet.size());
    QCOMPARE(I32(sheet, 112), 12);
    QCOMPARE(sheet.mid(116, 20), g(u"张三") + '\0' + QByteArray(14, 'X') + '\0');
    QCOMPARE(sheet.mid(196, 8), QByteArray("2026001\0", 8));
    QCOMPARE(sheet.mid(204, 12), paper.mid(204, 12));

    // Questions: read back, everything equal but the answers and the one picture.
    TSubjects back;
    back.Load(sheet);
    TSubjects orig;
    orig.Load(paper);
    QCOMPARE(static_cast<TChoice *>(back.FindQuestion(0x1000001))->Reply, QByteArray("B"));
    QCOMPARE(static_cast<TChoice *>(back.FindQuestion(0x1000002))->Reply, QByteArray());
    QCOMPARE(static_cast<TFillIn *>(back.FindQuestion(0x2000003))->Reply, QByteArray("\0"
                                                                                     "1.x",
                                                                                     4));
    auto *backTyped = static_cast<TTypped *>(back.FindQuestion(0x4000004));
    QCOMPARE(backTyped->RightChars, 8);
    QCOMPARE(backTyped->UsedSecs, 60);
    auto *backShown = static_cast<TOperate *>(back.FindQuestion(0x3000005));
    QCOMPARE(QImage::fromData(*backShown->Picture).pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(*static_cast<TOperate *>(back.FindQuestion(0x3000006))->Picture,
             *static_cast<TOperate *>(orig.FindQuestion(0x3000006))->Picture);
    // The record of a question without answers is byte for byte the paper's.
    const qsizetype choiceSize = orig.FindQuestion(0x1000001)->Save(nullptr);
    const qsizetype secondSize = orig.FindQuestion(0x1000002)->Save(nullptr);
    QCOMPARE(sheet.mid(256 + choiceSize + 1 /* "B" */, secondSize), paper.mid(256 + choiceSize, secondSize));

    // Files: the folder is in the sheet, and the folder is gone.
    const QList<TEnumFile::TEntry> files = ParseFileArea(sheet, I32(sheet, 16));
    bool found = false;
    for (const auto &e : files)
        found = found || (e.Name == "a.txt" && e.Content == "hello");
    QVERIFY(found);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!run.ExamInProgress());
}

void TestExamClient::emptyFolderAndRetry()
{
    QTemporaryDir dir, data;
    const QString folder = dir.filePath(u"s"_s);
    TExamRun run;
    QCOMPARE(Started(run, folder), TExamRun::srStarted);
    // The released folder holds only its marker, which is never packed.
    QVERIFY(QFileInfo::exists(folder + u"/guid.dat"_s));
    TPendingStore store(data.path());
    QList<QByteArray> sent;
    TExamRun::THandInUi ui = Collecting(sent);
    QCOMPARE(run.HandIn(false, true, ui, u"127.0.0.1"_s, &store), TExamRun::hrSent);
    QCOMPARE(I32(sent[0], 20), 0);
    QCOMPARE(I32(sent[0], 16), sent[0].size());
    // Ticket field empty outside a ticket login, the paper's bytes after the zero.
    QCOMPARE(sent[0].mid(196, 20), QByteArray(1, '\0') + QByteArray(18, 'X') + '\0');
    // A retry sends exactly the same bytes.
    QCOMPARE(run.HandIn(false, true, ui, u"127.0.0.1"_s, &store), TExamRun::hrSent);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[1], sent[0]);
}

void TestExamClient::longIdentityIsCut()
{
    QTemporaryDir dir;
    TExamRun run;
    TIdentity id = Pupil();
    id.School = g(u"第一实验中学附属小学校"); // 22 bytes: cut after the 19th, inside a character
    run.NewExam(id, dir.filePath(u"s"_s), false);
    run.PaperArrived(TestPaper());
    QCOMPARE(run.Start(), TExamRun::srStarted);
    const QByteArray sheet = run.BuildAnswerSheet(true).Bytes;
    QCOMPARE(sheet.mid(176, 20), id.School.left(19) + '\0');
}

void TestExamClient::startRefusedByVersion()
{
    // A paper of another version is refused before anything changes: no exam, the paper kept.
    QTemporaryDir dir;
    QByteArray paper = TestPaper();
    qToLittleEndian<quint32>(199999, paper.data() + 4);
    TExamRun run;
    run.NewExam(Pupil(), dir.filePath(u"s"_s), false);
    QCOMPARE(run.Start(), TExamRun::srNoPaper);
    run.PaperArrived(paper);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^the paper could not be loaded: "_s));
    QCOMPARE(run.Start(), TExamRun::srVersion);
    QVERIFY(!run.ExamInProgress());
    QVERIFY(!run.InExam());
    QVERIFY(run.HasPaper());
    QVERIFY(run.Questions().isEmpty());
    QVERIFY(!run.ClockRunning());
    QVERIFY(!QFileInfo::exists(dir.filePath(u"s"_s)));
    QCOMPARE(TExamRun::VersionText(), u"试卷的版本与本程序不匹配，请与教师联系！"_s);
}

void TestExamClient::staleLoadDropped()
{
    // The paper is read on a worker thread; an exam bar reset meanwhile drops the result.
    QTemporaryDir dir;
    TExamRun run;
    Begin(run, dir.filePath(u"s"_s));
    QCOMPARE(run.BeginStart(), TExamRun::srStarted);
    const auto load = run.PrepareLoad();
    QVERIFY(run.Starting());
    QVERIFY(run.InExam());                           // a reconnection meanwhile keeps the bar
    QCOMPARE(run.BeginStart(), TExamRun::srNoPaper); // no second start
    run.NewExam(Pupil(), dir.filePath(u"t"_s), false);
    TExamRun::LoadPaper(*load);
    QCOMPARE(run.FinishStart(load), TExamRun::srNoPaper);
    QVERIFY(!run.ExamInProgress());
    QVERIFY(!run.InExam());
    QVERIFY(run.Questions().isEmpty());
}

void TestExamClient::folderAfterHandIn_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("folderKept");
    QTest::addColumn<bool>("pendingWritten");
    QTest::newRow("clean") << QString() << false << false << true;
    QTest::newRow("too large, forced") << u"large"_s << true << true << true;
    QTest::newRow("unreadable, forced") << u"unreadable"_s << true << true << true;
    QTest::newRow("pending store unwritable") << u"store"_s << false << true << false;
    QTest::newRow("pending store on a full disk") << u"full"_s << false << true << false;
}

void TestExamClient::folderAfterHandIn()
{
    QFETCH(QString, damage);
    QFETCH(bool, forced);
    QFETCH(bool, folderKept);
    QFETCH(bool, pendingWritten);
    QTemporaryDir dir, data;
    const QString folder = dir.filePath(u"s"_s);
    TExamRun run;
    QCOMPARE(Started(run, folder), TExamRun::srStarted);
    WriteFile(folder + u"/work.txt"_s, "my work");
    QString storeFolder = data.filePath(u"pending"_s);
    if (damage == u"large") {
        QFile big(folder + u"/big.bin"_s);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(kPackLimit + 1));
    } else if (damage == u"unreadable") {
        WriteFile(folder + u"/locked.txt"_s, "x");
        QFile::setPermissions(folder + u"/locked.txt"_s, QFileDevice::Permissions());
        if (QFile(folder + u"/locked.txt"_s).open(QIODevice::ReadOnly))
            QSKIP("files stay readable for this user");
    } else if (damage == u"store") {
        WriteFile(storeFolder, "a file where the folder should be");
    }
    std::unique_ptr<test::TSmallDisk> disk;
    if (damage == u"full") {
        disk = std::make_unique<test::TSmallDisk>(storeFolder, "64k");
        if (!disk->Mounted())
            QSKIP(qPrintable(u"cannot mount a tmpfs (needs root): "_s + disk->Why()));
        QVERIFY(disk->Fill(u"filler"_s));
    }
    TPendingStore store(storeFolder);
    int sent = 0;
    TExamRun::THandInUi ui;
    ui.ConfirmPackError = [] { return true; };
    QList<QByteArray> sentSheets;
    ui.Send = [&](const QByteArray &sheet) {
        sentSheets << sheet;
        return ++sent > 0;
    };
    QStringList told;
    ui.Tell = [&](const QString &text) {
        QCOMPARE(sent, 1); // after the sheet went out
        told << text;
    };
    TCollectingPrompter sink;
    QCOMPARE(run.HandIn(forced, true, ui, u"127.0.0.1"_s, &store, &sink), TExamRun::hrSent);
    QCOMPARE(sent, 1);
    // A sheet that could not be kept on the disk is still sent, and the pupil is told why.
    QCOMPARE(told.size(), pendingWritten ? 0 : 1);
    if (!pendingWritten)
        QVERIFY2(told[0].contains(damage == u"full" ? u"磁盘已满"_s : u"答卷无法保存在本机"_s), qPrintable(told[0]));
    // The answers stay in memory: a resend before the confirmation sends the same sheet.
    QCOMPARE(run.HandIn(forced, true, ui, u"127.0.0.1"_s, &store, &sink), TExamRun::hrSent);
    QCOMPARE(sent, 2);
    QVERIFY(!sentSheets[0].isEmpty() && sentSheets[1] == sentSheets[0]);
    if (forced)
        QVERIFY(sink.messages.isEmpty()); // the packer shows nothing on a forced hand-in
    QCOMPARE(QFileInfo::exists(folder + u"/work.txt"_s), folderKept);
    QCOMPARE(store.Read().has_value(), pendingWritten);
    // Confirmed: the durable copy goes; a folder whose files are not in the sheet stays.
    run.Confirmed(&store);
    QVERIFY(!store.Read().has_value());
    QCOMPARE(QFileInfo::exists(folder + u"/work.txt"_s), folderKept);
    if (damage == u"unreadable")
        QFile::setPermissions(folder + u"/locked.txt"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestExamClient::folderRemovedInBackground_data()
{
    // A hidden folder beside the student folder, as a removal cut short by a crash leaves it
    // (".s.removing-<hex>"), and whether the next hand-in deletes it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("markedAs"); // the folder its marker names; empty: no marker
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a crash") << u".s.removing-1f"_s << u"s"_s << true;
    QTest::newRow("another pupil's, left by a crash") << u".t.removing-2e"_s << u"t"_s << true;
    QTest::newRow("marker of another folder") << u".s.removing-3d"_s << u"t"_s << false;
    QTest::newRow("no marker") << u".s.removing-4c"_s << QString() << false;
    QTest::newRow("not a removal's name") << u".s.kept"_s << u"s"_s << false;
}

void TestExamClient::folderRemovedInBackground()
{
    QFETCH(QString, name);
    QFETCH(QString, markedAs);
    QFETCH(bool, removed);
    QTemporaryDir dir, data;
    const QString folder = dir.filePath(u"s"_s);
    const QString other = dir.filePath(name);
    QVERIFY(QDir().mkpath(other));
    WriteFile(other + u"/work.txt"_s, "old work");
    if (!markedAs.isEmpty()) {
        // The marker as it was written for the folder before it was renamed.
        WriteFile(other + u"/guid.dat"_s, MarkerContent(dir.filePath(markedAs)));
    }
    TExamRun run;
    QCOMPARE(Started(run, folder), TExamRun::srStarted);
    WriteFile(folder + u"/answer.txt"_s, "my answer");
    TPendingStore store(data.path());
    bool folderAtSend = false, keptAtSend = false;
    TExamRun::THandInUi ui;
    ui.Send = [&](const QByteArray &) {
        // The sheet is on disk before it goes out; the folder goes only after that.
        keptAtSend = store.Read().has_value();
        folderAtSend = QFileInfo::exists(folder + u"/answer.txt"_s);
        return true;
    };
    QCOMPARE(run.HandIn(false, true, ui, u"127.0.0.1"_s, &store), TExamRun::hrSent);
    QVERIFY(keptAtSend);
    QVERIFY(folderAtSend);
    // The folder's name is free at once, for the next exam.
    QVERIFY(!QFileInfo::exists(folder));
    run.FolderRemoval().Wait();
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left, removed ? QStringList() : QStringList{name});
    QVERIFY(store.Read()->Sheet.contains("my answer"));
}

void TestExamClient::awaitingConfirmation()
{
    // Between 52 and 53 the PC is still in the exam: the sheet is kept and a retry after a
    // lost connection sends the same bytes; a give-up question is not asked.
    QTemporaryDir dir, data;
    TExamRun run;
    QCOMPARE(Started(run, dir.filePath(u"s"_s)), TExamRun::srStarted);
    TPendingStore store(data.path());
    QList<QByteArray> sent;
    bool asked = false;
    TExamRun::THandInUi ui = Collecting(sent);
    ui.AskGiveUp = [&] { return asked = true; };
    QCOMPARE(run.HandIn(false, true, ui, u"127.0.0.1"_s, &store), TExamRun::hrSent);
    QVERIFY(!run.ExamInProgress());
    QVERIFY(run.InExam());
    QVERIFY(run.AwaitingConfirmation());
    // A new exam bar (the logon timer after a reconnection) keeps the sheet.
    run.NewExam(Pupil(), dir.filePath(u"s"_s), false);
    QVERIFY(run.InExam());
    QCOMPARE(run.HandIn(false, false, ui, u"127.0.0.1"_s, &store), TExamRun::hrSent);
    QVERIFY(!asked);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[1], sent[0]);
    QCOMPARE(store.Read()->Sheet, sent[0]);
    run.Confirmed(&store);
    QVERIFY(!run.InExam());
    QCOMPARE(run.HandIn(false, true, ui, u"127.0.0.1"_s, &store), TExamRun::hrNothing);

    // In the exam with the console lost: the student is asked; a give-up discards.
    QCOMPARE(Started(run, dir.filePath(u"s"_s)), TExamRun::srStarted);
    QCOMPARE(run.HandIn(false, false, ui, u"127.0.0.1"_s, &store), TExamRun::hrGaveUp);
    QVERIFY(asked);
    QCOMPARE(sent.size(), 2);
}

void TestExamClient::pendingStore()
{
    QTemporaryDir data;
    TPendingStore store(data.filePath(u"a/b"_s));
    QVERIFY(!store.Read());
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(-60);
    QVERIFY(store.Write({TestPaper(), u"127.0.0.5"_s, stamp}));
    const auto p = store.Read();
    QVERIFY(p);
    QCOMPARE(p->Sheet, TestPaper());
    QCOMPARE(p->Console, u"127.0.0.5"_s);
    QCOMPARE(p->Stamp.toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    QVERIFY(!QFileInfo::exists(store.SheetPath() + u".tmp"_s));
    QVERIFY(TPendingStore::Resendable(*p, stamp.addSecs(2 * 3600)));
    QVERIFY(!TPendingStore::Resendable(*p, stamp.addSecs(2 * 3600 + 1)));
    QVERIFY(!TPendingStore::Resendable(*p, stamp.addSecs(-10)));
    store.Remove();
    QVERIFY(!store.Read());
    QVERIFY(!QFileInfo::exists(store.SheetPath()));
}

void TestExamClient::receiptStore_data()
{
    // A file already there ("" none), receipts added (seats 1..n), the seats read back.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("added");
    QTest::addColumn<QList<int>>("seats");
    QList<int> last20;
    for (int i = 6; i <= 25; ++i)
        last20 << i;
    QTest::newRow("none yet") << QByteArray() << 0 << QList<int>{};
    QTest::newRow("a few, oldest first") << QByteArray() << 3 << QList<int>{1, 2, 3};
    QTest::newRow("only the newest 20") << QByteArray() << 25 << last20;
    QTest::newRow("damaged file starts afresh") << QByteArray("{\"time\":") << 2 << QList<int>{1, 2};
    QTest::newRow("entries without a time or code are dropped")
        << QByteArray(R"([{"seat":9,"code":"ABCDEF01"},{"time":"2026-01-01T08:00:00.000Z","seat":8}])") << 1
        << QList<int>{1};
}

void TestExamClient::receiptStore()
{
    QFETCH(QByteArray, before);
    QFETCH(int, added);
    QFETCH(QList<int>, seats);
    QTemporaryDir data;
    TReceiptStore store(data.filePath(u"a/b"_s));
    if (!before.isEmpty()) {
        QVERIFY(QDir().mkpath(data.filePath(u"a/b"_s)));
        WriteFile(store.Path(), before);
    }
    const QDateTime start = QDateTime::fromString(u"2026-12-13T08:00:00.250Z"_s, Qt::ISODateWithMs);
    QList<TReceipt> expected;
    for (int i = 1; i <= added; ++i) {
        const TReceipt r{start.addSecs(i), u"127.0.0.%1"_s.arg(i), i, ReceiptCodeOf(i)};
        QVERIFY(store.Add(r));
        expected << r;
    }
    // A new store over the same folder reads what the last one wrote.
    const QList<TReceipt> back = TReceiptStore(data.filePath(u"a/b"_s)).Read();
    QList<int> got;
    for (const TReceipt &r : back) {
        got << r.Seat;
        const TReceipt &want = expected.at(r.Seat - 1);
        QCOMPARE(r.Console, want.Console);
        QCOMPARE(r.Code, want.Code);
        QCOMPARE(r.Stamp, want.Stamp);
    }
    QCOMPARE(got, seats);
    QVERIFY(!QFileInfo::exists(store.Path() + u".tmp"_s));
}

void TestExamClient::keptExam()
{
    // An exam kept on disk and taken up by a new run: answers, typing progress and the time
    // left come back, the student folder stays as the student left it (the paper's files
    // are not released over it), and the sheet of the new run carries it all.
    QTemporaryDir dir, data, source;
    WriteFile(source.filePath(u"b.txt"_s), "from the paper");
    const QString folder = dir.filePath(u"s"_s);
    FakeClock c;
    TExamRun run(c.fn());
    QCOMPARE(Started(run, folder, TestPaper(source.path())), TExamRun::srStarted);
    QVERIFY(QFileInfo::exists(folder + u"/b.txt"_s));
    auto *typed = Answer(run);
    typed->TypingClock = 250000;
    typed->CaretCol = 4;
    typed->TypedLines = {u"春眠不"_s};
    QVERIFY(QFile::remove(folder + u"/b.txt"_s)); // the operation question done
    WriteFile(folder + u"/mine.txt"_s, "my work");
    c.now += 65000;
    QVERIFY(run.Tick().Updated);
    c.now += 400; // between two ticks

    auto state = Kept(run);
    QVERIFY(state);
    state->Current = 0x2000003;
    QCOMPARE(state->Remaining, 30 * 60000 - 65400);
    TResumeStore store(data.filePath(u"kept"_s));
    QVERIFY(store.Write(*state));
    QVERIFY(!QFileInfo::exists(store.Path() + u".tmp"_s));
    const auto back = store.Read();
    QVERIFY(back);
    QVERIFY(back->SameExam(u"127.0.0.5"_s, Pupil()));
    QVERIFY(!back->SameExam(u"127.0.0.6"_s, Pupil()));
    QCOMPARE(back->Current, 0x2000003);
    QCOMPARE(back->PaperTitle, g(u"期末考试"));
    QCOMPARE(back->PaperDigest.size(), 20);

    FakeClock c2;
    TExamRun again(c2.fn());
    QVERIFY(again.Resume(*back));
    QVERIFY(again.ExamInProgress());
    QCOMPARE(again.Remaining(), 30 * 60000 - 65400);
    QCOMPARE(again.StudentFolder(), folder);
    QCOMPARE(again.Identity().Name, g(u"张三"));
    QCOMPARE(again.Questions().size(), 6);
    QCOMPARE(static_cast<TChoice *>(again.Find(0x1000001))->Reply, QByteArray("B"));
    QCOMPARE(static_cast<TFillIn *>(again.Find(0x2000003))->Reply, QByteArray("\0"
                                                                              "1.x",
                                                                              4));
    const auto *t = static_cast<TTypped *>(again.Find(0x4000004));
    QCOMPARE(t->RightChars, 8);
    QCOMPARE(t->TotalChars, 10);
    QCOMPARE(t->TypingClock, 250000);
    QCOMPARE(t->CaretCol, 4);
    QCOMPARE(t->TypedLines, QStringList{u"春眠不"_s});
    QVERIFY(!QFileInfo::exists(folder + u"/b.txt"_s));
    QVERIFY(QFileInfo::exists(folder + u"/mine.txt"_s));
    // The clock goes on from the time kept.
    c2.now += 1000;
    QCOMPARE(again.Tick().Text, TExamRun::TimeText(28, 53));

    QList<QByteArray> sent;
    TPendingStore pending(data.filePath(u"pending"_s));
    QCOMPARE(again.HandIn(false, true, Collecting(sent), u"127.0.0.5"_s, &pending), TExamRun::hrSent);
    QCOMPARE(I32(sent[0], 112), 12);
    TSubjects sheet;
    sheet.Load(sent[0]);
    QCOMPARE(static_cast<TChoice *>(sheet.FindQuestion(0x1000001))->Reply, QByteArray("B"));
    QCOMPARE(static_cast<TTypped *>(sheet.FindQuestion(0x4000004))->RightChars, 8);
    QStringList names;
    for (const auto &e : ParseFileArea(sent[0], I32(sent[0], 16)))
        names << QString::fromLatin1(e.Name);
    QCOMPARE(names, QStringList{u"mine.txt"_s});
}

void TestExamClient::keptExamDamaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("one byte changed") << u"flip"_s;
    QTest::newRow("cut short") << u"cut"_s;
    QTest::newRow("empty file") << u"empty"_s;
    QTest::newRow("older than two hours") << u"old"_s;
}

void TestExamClient::keptExamDamaged()
{
    // A kept exam that is damaged or stale is never taken up.
    QFETCH(QString, damage);
    QTemporaryDir dir, data;
    TExamRun run;
    QCOMPARE(Started(run, dir.filePath(u"s"_s)), TExamRun::srStarted);
    auto state = Kept(run);
    QVERIFY(state);
    if (damage == u"old")
        state->Stamp = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600 - 5);
    TResumeStore store(data.path());
    QVERIFY(store.Write(*state));
    QByteArray bytes;
    {
        QFile f(store.Path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    if (damage == u"flip")
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
    else if (damage == u"cut")
        bytes.chop(7);
    else if (damage == u"empty")
        bytes.clear();
    WriteFile(store.Path(), bytes);
    const auto back = store.Read();
    if (damage == u"old") {
        QVERIFY(back);
        QVERIFY(!TResumeStore::Resumable(*back, QDateTime::currentDateTimeUtc()));
    } else {
        QVERIFY(!back);
    }
}

namespace
{

// One entry of the attached-file area at the top of the folder.
QByteArray FileEntry(const QByteArray &name, const QByteArray &content, qint64 size = -1)
{
    QByteArray e;
    const auto put = [&e](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        e.append(b, 4);
    };
    put(0); // dir
    put(quint32(name.size()));
    e += name;
    put(0x20); // archive
    put(quint32(size < 0 ? content.size() : size));
    e += content;
    return e;
}

// The test paper with the given file area; the header's file size follows it.
QByteArray PaperWithFiles(const QByteArray &area)
{
    QByteArray paper = TestPaper();
    qToLittleEndian(quint32(area.size()), paper.data() + 20);
    return paper + area;
}

} // namespace

void TestExamClient::paperCheck_data()
{
    QTest::addColumn<QByteArray>("paper");
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<int>("overLimit");
    const QByteArray whole = PaperWithFiles(FileEntry("a.txt", "hello"));
    const int subjectEnd = I32(whole, 8) + I32(whole, 12);
    QTest::newRow("whole") << whole << false << 0;
    QByteArray empty;
    {
        TSubjects none;
        none.Save(empty);
    }
    QTest::newRow("no questions, no files") << empty << false << 0;
    QTest::newRow("cut inside the header") << whole.left(100) << true << 0;
    QTest::newRow("cut inside the questions") << whole.left(subjectEnd - 10) << true << 0;
    QTest::newRow("cut inside a file") << whole.left(whole.size() - 2) << true << 0;
    QByteArray shortText = whole; // the first choice's text says 2 bytes, it holds 6
    qToLittleEndian(qint32(2), shortText.data() + 256 + 17);
    QTest::newRow("a record's text length says less") << shortText << true << 0;
    QByteArray longText = whole; // ... or more than there is
    qToLittleEndian(qint32(1 << 20), longText.data() + 256 + 17);
    QTest::newRow("a record's text length says more") << longText << true << 0;
    QByteArray moreQuestions = whole; // the header's question area reaches into the files
    qToLittleEndian(quint32(I32(whole, 12) + 8), moreQuestions.data() + 12);
    QTest::newRow("the header's question size lies") << moreQuestions << true << 0;
    QByteArray bigFile = whole;
    bigFile.chop(5 + 4); // the size and content of a.txt
    bigFile += QByteArray(4, '\xff') + "hello";
    QTest::newRow("a file entry's size lies") << bigFile << true << 0;
    QByteArray other = whole;
    other[4] = 1; // another version: Start refuses it with its own message
    QTest::newRow("another version") << other << false << 0;
    QTest::newRow("files past 64 MiB")
        << PaperWithFiles(FileEntry("a.txt", "hello") + FileEntry("big.bin", QByteArray(kPackLimit, 'x')) +
                          FileEntry("c.txt", "late"))
        << false << 2;
}

void TestExamClient::paperCheck()
{
    QFETCH(QByteArray, paper);
    QFETCH(bool, cutShort);
    QFETCH(int, overLimit);
    const TPaperCheck c = CheckPaper(paper);
    QCOMPARE(c.CutShort, cutShort);
    QCOMPARE(c.FilesOverLimit, overLimit);
}

void TestExamClient::filesOverLimitSaid()
{
    // The release stops at 64 MiB: the files after the limit are left out and the student
    // is told how many.
    const QByteArray paper =
        PaperWithFiles(FileEntry("a.txt", "hello") + FileEntry("big.bin", QByteArray(kPackLimit, 'x')) +
                       FileEntry("c.txt", "late"));
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"s"_s);
    TExamRun run;
    Begin(run, folder, paper);
    TCollectingPrompter sink;
    QCOMPARE(run.Start(&sink), TExamRun::srStarted);
    QVERIFY(QFileInfo::exists(folder + u"/a.txt"_s));
    QVERIFY(!QFileInfo::exists(folder + u"/big.bin"_s));
    QVERIFY(!QFileInfo::exists(folder + u"/c.txt"_s));
    const QString said = sink.texts().join(u'|');
    QVERIFY2(said.contains(u"64M"_s) && said.contains(u"2个文件"_s), qPrintable(said));
}

void TestExamClient::namesLoggedAsText_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("phrase"); // what the log line says
    QTest::newRow("kept exam found at start") << u"kept"_s << u"is taken up again when that console answers"_s;
    QTest::newRow("logon refused") << u"refused"_s << u"the console refused the logon of seat"_s;
    QTest::newRow("hand-in not confirmed") << u"unconfirmed"_s << u"did not confirm the hand-in of seat"_s;
}

void TestExamClient::namesLoggedAsText()
{
    // The student's name arrives and is kept as GBK bytes; the log shows it as text, so an
    // operator reads "张三", not "\xD5\xC5\xC8\xFD".
    QFETCH(QString, event);
    QFETCH(QString, phrase);
    // The session's probes stay on this machine.
    qputenv("EXAM_BIND_ADDR", "127.0.0.1");
    qputenv("EXAM_DISCOVERY_ADDR", "127.0.0.1");
    QTemporaryDir dir, data;
    if (event == u"kept") {
        TExamRun run;
        QCOMPARE(Started(run, dir.filePath(u"s"_s)), TExamRun::srStarted);
        auto state = Kept(run);
        QVERIFY(state);
        QVERIFY(TResumeStore(data.path()).Write(*state));
    }
    TClientLog log;
    TSeatSession session(data.path());
    if (event == u"refused") {
        STUDENT_RECORD record;
        record.seat = 12;
        record.name = Pupil().Name;
        QSignalSpy refused(&session, &TSeatSession::LoginRefused);
        session.Data()->HandleConsoleMessage(MSG_LOGIN_DONE, record.Encode());
        QCOMPARE(refused.count(), 1);
    } else if (event == u"unconfirmed") {
        session.Run().NewExam(Pupil(), dir.filePath(u"s"_s), false);
        QSignalSpy timedOut(&session, &TSeatSession::HandInTimedOut);
        session.TakeupTimeOutTimer.start(0);
        QTRY_COMPARE(timedOut.count(), 1);
    }
    const QString line = log.Line(phrase);
    QVERIFY2(!line.isEmpty(), qPrintable(phrase));
    QVERIFY2(line.contains(u"张三"_s), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestExamClient)
#include "tst_examclient.moc"
