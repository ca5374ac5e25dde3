// One exam day of a school, played with the real programs on private X displays and
// driven by keys: the school's pupils get admission tickets from ticketgen before the
// class exams; a paper is authored with examtool; a class exam is started in the roomdesk
// window; three pupils sit it at their own PCs (one hands in, one is forced to hand in
// from the console, one PC is killed after answering and started again); markbench marks;
// the scores are exported; then a unified exam by ticket; and at the end of the day the
// teacher clears the sheets after a backup and restores them. Every step is checked in
// the files, the database rows and the exported scores, not only in the windows.
//
// The slots run in order and share the day; a step that fails leaves the others to run.
#include "Connection.h"
#include "Enumfile.h"
#include "Examdb.h"
#include "Memcpy.h"
#include "Schema.h"
#include "Subjects.h"
#include "Testports.h"
#include "Xsession.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStringDecoder>
#include <QTest>
#include <QtEndian>

#include <array>
#include <csignal>
#include <memory>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

const QString kSchool = u"城南实验中学"_s;
const QString kExamGrade = u"初一"_s;
const QString kExamClass = u"1班"_s;
const QString kUnifiedGrade = u"初二"_s;
const QString kUnifiedClass = u"1班"_s;
// The teacher's password: the initial account gets it when the database is made.
const QString kPassword = u"Jiaowu-2026"_s;

const QString kDeskTitle = u"琦渊中小学《信息技息》考试系统-考试管理2.3"_s;
const QString kLoginTitle = u"《信息技术》试卷[琦渊]2.3"_s;
const QString kBarTitle = u"信息技术试卷"_s;
const QString kTipTitle = u"提 示"_s;

// The class paper: a minute of exam time, so that the end of the clock is part of the day.
constexpr int kExamMinutes = 1;
constexpr qint32 kChoice1 = 0x1000001, kChoice2 = 0x1000002, kFillIn = 0x2000003;

struct TClassPlan {
    QString grade, name;
    int pupils;
};
// The school: two grades of two classes each, every pupil with a name of his own.
const TClassPlan kClasses[] = {{u"初一"_s, u"1班"_s, 45},
                               {u"初一"_s, u"2班"_s, 44},
                               {u"初二"_s, u"1班"_s, 42},
                               {u"初二"_s, u"2班"_s, 43}};

// Pupils' names as a school has them: family name and given name, a compound family name
// and given names with characters beyond GB2312.
QString PupilName(int classIndex, int i)
{
    static const QStringList families =
        u"王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹"_s.split(
            u' ');
    static const QStringList given =
        u"子涵 浩然 欣怡 梓轩 雨桐 宇航 思远 佳怡 俊杰 诗涵 一诺 家豪 若曦 博文 雅琪 "
        u"明轩 语嫣 天佑 梦瑶 志强 晓雯 嘉懿 昊天 紫萱 文博 芷若 睿 喆 堃 婧"_s.split(u' ');
    if (i == 39)
        return u"欧阳"_s + given.at((classIndex * 7) % given.size());
    return families.at((i + classIndex * 3) % families.size()) +
           given.at((i * 7 + i / 30 + classIndex * 11) % given.size());
}

struct TPupil {
    int seat = 0;
    QString name, ticket;
};

// The pupils of the class exam at their PCs.
enum { kHandsIn, kForced, kKilled, kPcCount };
constexpr int kSeats[kPcCount] = {7, 18, 33};

// One pupil's PC: a display and a home of its own, its own address.
struct TPc {
    test::TXSession x;
    QProcess client;
    QString address;
    TPupil pupil;

    QString Folder() const
    {
        return x.path(u"home"_s) + u"/初一(1)班.%1.%2"_s.arg(pupil.seat).arg(pupil.name);
    }
};

// A console process with what it printed: the JSON events on stdout, the log on stderr.
struct TConsole {
    QProcess p;
    QList<QJsonObject> events;
    QByteArray log;

    ~TConsole()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    void Listen()
    {
        QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [this] {
            while (p.canReadLine()) {
                const QJsonDocument d = QJsonDocument::fromJson(p.readLine().trimmed());
                if (d.isObject())
                    events.append(d.object());
            }
        });
        QObject::connect(&p, &QProcess::readyReadStandardError, &p,
                         [this] { log += p.readAllStandardError(); });
    }
    // The last roster line of a seat of the class from event `from` on; empty when none.
    QJsonObject Roster(int seat, const QString &grade, const QString &klass, qsizetype from = 0) const
    {
        for (qsizetype i = events.size() - 1; i >= from; --i) {
            const QJsonObject &e = events.at(i);
            if (e.value(u"event"_s) == u"roster"_s && e.value(u"seat"_s).toInt() == seat &&
                e.value(u"grade"_s).toString() == grade && e.value(u"class"_s).toString() == klass)
                return e;
        }
        return {};
    }
    int State(int seat, const QString &grade = kExamGrade, const QString &klass = kExamClass) const
    {
        return Roster(seat, grade, klass).value(u"state"_s).toInt();
    }
    // The stored sheet of a seat of the class, as the console reported it; empty when none.
    QString Sheet(int seat, const QString &grade = kExamGrade, const QString &klass = kExamClass) const
    {
        const QString tail = u"/%1/%2/%3.DJF"_s.arg(grade, klass).arg(seat);
        for (const QJsonObject &e : events)
            if (e.value(u"event"_s) == u"sheet"_s && e.value(u"path"_s).toString().endsWith(tail))
                return e.value(u"path"_s).toString();
        return {};
    }
    int Count(const QString &event) const
    {
        return int(std::count_if(events.cbegin(), events.cend(),
                                 [&](const QJsonObject &e) { return e.value(u"event"_s) == event; }));
    }
    // The console's log lines that hold `word`, for a failure's message.
    QByteArray Lines(const char *word) const
    {
        QByteArray out;
        for (const QByteArray &line : log.split('\n'))
            if (line.contains(word))
                out += line + '\n';
        return out.isEmpty() ? QByteArray("(none)") : out;
    }
};

template <class F> bool Until(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return done();
        QTest::qWait(50);
    }
    return true;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every answer sheet below the store, by its path inside it.
QMap<QString, QByteArray> Sheets(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, {u"*.DJF"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(root).relativeFilePath(path), ReadFile(path));
    }
    return out;
}

// A question of `kind` as examtool reads it from a paper's JSON, with the fields of its kind
// besides; a `guid` of 0 leaves the GUID to examtool.
QJsonObject QuestionJson(int kind, qint32 guid, int points, const QString &subject, QJsonObject fields)
{
    fields.insert(u"Kind"_s, kind);
    if (guid)
        fields.insert(u"GUID"_s, guid);
    fields.insert(u"Points"_s, points);
    fields.insert(u"Subject"_s, subject);
    return fields;
}

// A choice question: its four options and the letter of the right one.
QJsonObject ChoiceJson(qint32 guid, int points, const QString &subject, const QStringList &options,
                       const QString &result)
{
    QJsonObject fields{{u"Result"_s, result}};
    for (int i = 0; i < options.size(); ++i)
        fields.insert(u"Option%1"_s.arg(i + 1), options[i]);
    return QuestionJson(1, guid, points, subject, fields);
}

} // namespace

class tst_ExamDay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void classExamStarted();
    void pupilKilledAfterAnsweringResumes();
    void pupilWithTicketHandsIn();
    void pupilForcedFromConsole();
    void resumedPupilKeepsTimeLeft();
    void classExamStopped();
    void marked();
    void scoresExported();
    void unifiedExamByTicket();
    void backupAndRestore();
    void cleanupTestCase();

private:
    int Tool(const QString &name, const QStringList &args, QByteArray *out = nullptr,
             const QProcessEnvironment &extra = {});
    std::unique_ptr<TExamDb> Db();
    QList<TStudentIdentity> Students();
    QString Store() const { return FDesk.path(u"root"_s) + u"/学生答卷"_s; }
    void AuthorPapers();
    void OpenDesk(TConsole &desk, QString *main);
    void QuitDesk(TConsole &desk, const QString &main);
    bool Press(const test::TXSession &x, const QString &win, const QString &keys);
    void StartClient(TPc &pc);
    void LogIn(TPc &pc);
    void StartPaper(TPc &pc);
    TPc *PupilInExam(int pc);
    void Answer(TPc &pc, const QStringList &steps);
    void CheckSheet(const TPc &pc, const QString &path, const QMap<qint32, QString> &replies,
                    const QStringList &present, const QStringList &absent);
    QString Log(const TPc &pc) const;
    QString Said(const TPc &pc) const;

    test::TPortOffset FPorts;
    test::TXSession FDesk;
    QProcessEnvironment FEnv; // the teacher's machine: settings, root, database
    std::unique_ptr<TDbConnection> FConn;
    QString FPaperSet;
    std::array<TPc, kPcCount> FPc;
    std::unique_ptr<TConsole> FClassDesk;
    QString FMain;
    QDateTime FRestarted; // when the killed pupil's PC was started again
    QDateTime FResumed;   // when its exam bar was back
};

int tst_ExamDay::Tool(const QString &name, const QStringList &args, QByteArray *out,
                      const QProcessEnvironment &extra)
{
    QProcessEnvironment env = FEnv;
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    const test::TRunResult r = test::RunProgram(test::ToolPath(name), args, env);
    if (out)
        *out = r.out;
    if (r.code != 0)
        qWarning().noquote() << name << args.join(u' ') << "ended with" << r.code << QString::fromUtf8(r.err);
    return r.code;
}

std::unique_ptr<TExamDb> tst_ExamDay::Db()
{
    if (!FConn)
        FConn = TDbConnection::Open(TDbSettings::Read());
    return FConn ? std::make_unique<TExamDb>(FConn->Database()) : nullptr;
}

QList<TStudentIdentity> tst_ExamDay::Students()
{
    const auto db = Db();
    const auto rows = db ? db->StudentsWithClasses() : std::nullopt;
    return rows.value_or(QList<TStudentIdentity>());
}

void tst_ExamDay::initTestCase()
{
    QVERIFY2(FDesk.start(), "Xvfb and xdotool are installed by scripts/install-deps");
    QVERIFY(FPorts.isValid());
    FDesk.share();
    FEnv = FDesk.env();
    FEnv.insert(u"EXAM_PORT_OFFSET"_s, QString::number(FPorts.offset()));
    FEnv.insert(u"EXAM_DISCOVERY_ADDR"_s, u"127.0.0.1"_s);
    FEnv.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"VOZurudi"_s);
        s.setValue(u"InitialPassword"_s, kPassword);
    }

    // The school's pupils in the database.
    QCOMPARE(Tool(u"examtool"_s, {u"db"_s, u"init"_s}), 0);
    {
        const auto db = Db();
        QVERIFY(db);
        for (int c = 0; c < int(std::size(kClasses)); ++c) {
            const auto id = db->AddClass(kSchool, kClasses[c].grade, kClasses[c].name);
            QVERIFY2(id, qPrintable(db->LastError()));
            QList<TStudentRow> rows;
            QSet<QString> names;
            for (int i = 0; i < kClasses[c].pupils; ++i) {
                TStudentRow r;
                r.classId = *id;
                r.seat = i + 1;
                r.name = PupilName(c, i);
                r.state = 1;
                names.insert(r.name);
                rows.append(r);
            }
            QCOMPARE(names.size(), kClasses[c].pupils);
            QVERIFY2(db->AddStudents(rows), qPrintable(db->LastError()));
        }
    }

    // Before the exam season every pupil of the school gets his admission ticket.
    QByteArray out;
    QProcessEnvironment secret;
    secret.insert(u"TICKETGEN_PASSWORD"_s, kPassword);
    QCOMPARE(Tool(u"ticketgen"_s,
                  {u"--headless"_s, u"--generate"_s, u"random"_s, u"--digits"_s, u"6"_s, u"--user"_s,
                   InitialUserName()},
                  &out, secret),
             0);
    const QList<TStudentIdentity> all = Students();
    QCOMPARE(all.size(), 45 + 44 + 42 + 43);
    QSet<QString> tickets;
    for (const TStudentIdentity &s : all) {
        QVERIFY2(s.student.allowId.size() == 6, qPrintable(s.student.name));
        tickets.insert(s.student.allowId);
    }
    QCOMPARE(tickets.size(), all.size());

    AuthorPapers();
    if (QTest::currentTestFailed())
        return;

    // The console's start dialog opens on the teacher's last choices: this paper set, the
    // school, the grade and one class.
    {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"VOZurudi"_s);
        s.setValue(u"SJFile"_s, FPaperSet);
        s.setValue(u"School"_s, kSchool);
        s.setValue(u"PriorGrade"_s, kExamGrade);
        s.setValue(u"IsOneClass"_s, true);
        s.setValue(u"TK"_s, false);
    }

    // The pupils of the class exam, each at a PC of his own.
    for (int i = 0; i < kPcCount; ++i) {
        TPc &pc = FPc[i];
        QVERIFY(pc.x.start());
        pc.address = u"127.0.0.%1"_s.arg(21 + i);
        for (const TStudentIdentity &s : all)
            if (s.grade == kExamGrade && s.className == kExamClass && s.student.seat == kSeats[i])
                pc.pupil = {s.student.seat, s.student.name, s.student.allowId};
        QVERIFY(!pc.pupil.ticket.isEmpty());
    }
}

// Two papers, authored as JSON and built with examtool, in one paper set: the class exam's
// paper of 初一 with files for its operation questions, and 初二's paper of the unified exam.
void tst_ExamDay::AuthorPapers()
{
    const QString dir = FDesk.path(u"authoring"_s);
    QVERIFY(QDir().mkpath(dir));
    for (const auto &[file, colour] :
         {std::pair{u"new.bmp"_s, Qt::darkGreen}, std::pair{u"del.bmp"_s, Qt::red}}) {
        QImage picture(48, 32, QImage::Format_RGB32);
        picture.fill(colour);
        QVERIFY(picture.save(dir + u'/' + file, "BMP"));
    }
    QVERIFY(WriteFile(dir + u"/素材/旧文件.txt"_s, "这个文件要删除\r\n"));
    QVERIFY(WriteFile(dir + u"/素材/说明/读我.txt"_s, "考试说明\r\n"));
    const QJsonObject classPaper{
        {u"Header"_s,
         QJsonObject{{u"Title"_s, u"期末考试"_s}, {u"ExamTime"_s, kExamMinutes}, {u"Author"_s, u"信息组"_s}}},
        {u"Questions"_s,
         QJsonArray{
             ChoiceJson(kChoice1, 10, u"计算机中负责运算和控制的部件是"_s,
                        {u"CPU"_s, u"内存"_s, u"硬盘"_s, u"键盘"_s}, u"A"_s),
             ChoiceJson(kChoice2, 10, u"1个字节由几个二进制位组成"_s, {u"4"_s, u"8"_s, u"16"_s, u"32"_s},
                        u"B"_s),
             QuestionJson(2, kFillIn, 20, u"中央处理器的英文缩写是#1.6#"_s,
                          {{u"Result"_s, QString(QString(QChar(0)) + u"1.CPU"_s)}}),
             QuestionJson(
                 3, 0, 20, u"在考生文件夹中新建文件“作业.txt”"_s,
                 {{u"OpType"_s, 1}, {u"DestName"_s, u"作业.txt"_s}, {u"PictureFile"_s, u"new.bmp"_s}}),
             QuestionJson(
                 3, 0, 20, u"删除考生文件夹中的“旧文件.txt”"_s,
                 {{u"OpType"_s, 3}, {u"SrcName"_s, u"旧文件.txt"_s}, {u"PictureFile"_s, u"del.bmp"_s}}),
         }}};
    const QJsonObject unifiedPaper{
        {u"Header"_s,
         QJsonObject{{u"Title"_s, u"统一考试"_s}, {u"ExamTime"_s, 45}, {u"Author"_s, u"教研室"_s}}},
        {u"Questions"_s, QJsonArray{ChoiceJson(0, 50, u"下列属于输入设备的是"_s,
                                               {u"显示器"_s, u"打印机"_s, u"键盘"_s, u"音箱"_s}, u"C"_s),
                                    QuestionJson(2, 0, 50, u"网址中的WWW是#1.10#的缩写"_s,
                                                 {{u"Result"_s, QString(QString(QChar(0)) +
                                                                        u"1.万维网;World Wide Web"_s)}})}}};
    QVERIFY(WriteFile(dir + u"/期末.json"_s, QJsonDocument(classPaper).toJson()));
    QVERIFY(WriteFile(dir + u"/统考.json"_s, QJsonDocument(unifiedPaper).toJson()));
    QCOMPARE(Tool(u"examtool"_s, {u"paper"_s, u"build"_s, dir + u"/期末.json"_s, dir + u"/期末.paper"_s,
                                  u"--folder"_s, dir + u"/素材"_s}),
             0);
    QCOMPARE(Tool(u"examtool"_s, {u"paper"_s, u"build"_s, dir + u"/统考.json"_s, dir + u"/统考.paper"_s}), 0);
    FPaperSet = FDesk.path(u"root"_s) + u"/试卷集/2026秋.TX"_s;
    QVERIFY(QDir().mkpath(QFileInfo(FPaperSet).path()));
    QCOMPARE(Tool(u"examtool"_s, {u"paperset"_s, u"new"_s, FPaperSet}), 0);
    QCOMPARE(Tool(u"examtool"_s,
                  {u"paperset"_s, u"add"_s, FPaperSet, kExamGrade, u"期末"_s, dir + u"/期末.paper"_s}),
             0);
    QCOMPARE(Tool(u"examtool"_s,
                  {u"paperset"_s, u"add"_s, FPaperSet, kUnifiedGrade, u"统考"_s, dir + u"/统考.paper"_s}),
             0);
}

// Keys to a window once it has the focus: the platform activates a window a moment after
// it gets the input focus, and keys before that are lost.
bool tst_ExamDay::Press(const test::TXSession &x, const QString &win, const QString &keys)
{
    if (!x.focus(win))
        return false;
    QTest::qWait(400);
    return x.key(win, keys);
}

// roomdesk's window on the teacher's display, logged on.
void tst_ExamDay::OpenDesk(TConsole &desk, QString *main)
{
    desk.Listen();
    desk.p.setProcessEnvironment(FEnv);
    desk.p.start(test::ToolPath(u"roomdesk"_s), {u"--events"_s});
    QVERIFY(desk.p.waitForStarted());
    const QString logon = FDesk.waitWindow(u"用户登录"_s);
    QVERIFY2(!logon.isEmpty(), desk.log.constData());
    QVERIFY(FDesk.focus(logon));
    QTest::qWait(500);
    QVERIFY(FDesk.type(logon, kPassword));
    QVERIFY(FDesk.key(logon, u"Return"_s));
    *main = FDesk.waitWindow(kDeskTitle);
    QVERIFY2(!main->isEmpty(), desk.log.constData());
}

// "考试管理(&E)" → "退出(&E)"; the question a running exam asks is answered Yes. The
// console is killed when it does not end.
void tst_ExamDay::QuitDesk(TConsole &desk, const QString &main)
{
    if (desk.p.state() == QProcess::NotRunning)
        return;
    if (!main.isEmpty() && Press(FDesk, main, u"alt+e"_s)) {
        QTest::qWait(400);
        FDesk.key(main, u"e"_s);
        if (!desk.p.waitForFinished(3000)) {
            const QString ask = FDesk.findWindow(u"考试管理"_s);
            if (!ask.isEmpty())
                Press(FDesk, ask, u"alt+y"_s);
            desk.p.waitForFinished(15000);
        }
    }
    if (desk.p.state() != QProcess::NotRunning) {
        qWarning("the console did not end; killed");
        desk.p.kill();
        desk.p.waitForFinished(5000);
    }
}

void tst_ExamDay::StartClient(TPc &pc)
{
    // The PC's display must be there: on a shared machine its X server has been seen gone
    // before the first client came up, which would fail the day for a reason of its own.
    bool up = false;
    pc.x.xdotool({u"getdisplaygeometry"_s}, &up);
    if (!up) {
        qWarning().noquote() << "the display" << pc.x.display() << "of" << pc.address
                             << "is gone; started again";
        pc.x.stop();
        QVERIFY(pc.x.start());
    }
    QProcessEnvironment env = pc.x.env();
    env.insert(u"EXAM_PORT_OFFSET"_s, QString::number(FPorts.offset()));
    env.insert(u"EXAM_DISCOVERY_ADDR"_s, u"127.0.0.1"_s);
    env.insert(u"EXAM_BIND_ADDR"_s, pc.address);
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    pc.client.setStandardOutputFile(pc.x.path(u"seatclient.log"_s), QIODevice::Append);
    pc.client.setStandardErrorFile(pc.x.path(u"seatclient.log"_s), QIODevice::Append);
    QVERIFY(test::StartProgram(pc.client, test::ToolPath(u"seatclient"_s), env));
}

QString tst_ExamDay::Log(const TPc &pc) const
{
    return QString::fromUtf8(ReadFile(pc.x.path(u"seatclient.log"_s)).right(3000));
}

// What the console and the pupil's client said about a hand-in, for a failure's message.
QString tst_ExamDay::Said(const TPc &pc) const
{
    return u"\nthe console said: "_s + QString::fromUtf8(FClassDesk->Lines("refused")) +
           u"\nthe client said: "_s + Log(pc);
}

// The pupil logs in with his seat (grade and class are the exam's) and confirms who he is:
// the exam bar comes.
void tst_ExamDay::LogIn(TPc &pc)
{
    const QString login = pc.x.waitWindow(kLoginTitle);
    QVERIFY2(!login.isEmpty(), qPrintable(u"the login window did not come: "_s + Log(pc)));
    QTest::qWait(500);
    const qsizetype from = FClassDesk->events.size();
    QVERIFY(pc.x.type(login, QString::number(pc.pupil.seat)));
    QVERIFY(pc.x.key(login, u"alt+l"_s));
    QVERIFY2(Until(
                 [&] {
                     const QJsonObject r = FClassDesk->Roster(pc.pupil.seat, kExamGrade, kExamClass, from);
                     const int state = r.value(u"state"_s).toInt();
                     return (state == 3 || state == 4) && r.value(u"ip"_s).toString() == pc.address;
                 },
                 20000),
             qPrintable(u"the console did not log in seat %1: "_s.arg(pc.pupil.seat) +
                        QString::fromUtf8(FClassDesk->Lines("refused"))));
    QTest::qWait(300);
    QVERIFY(pc.x.key(login, u"alt+y"_s));
    QVERIFY2(!pc.x.waitWindow(kBarTitle, 20000).isEmpty(), qPrintable(Log(pc)));
}

// The class exam runs and the pupil at PC `pc` has logged in and started the paper; null when
// a step failed (and said so).
TPc *tst_ExamDay::PupilInExam(int pc)
{
    [&] { QVERIFY(FClassDesk && FClassDesk->p.state() == QProcess::Running); }();
    if (QTest::currentTestFailed())
        return nullptr;
    LogIn(FPc[pc]);
    if (QTest::currentTestFailed())
        return nullptr;
    StartPaper(FPc[pc]);
    return QTest::currentTestFailed() ? nullptr : &FPc[pc];
}

// The paper arrives (its tip shows); 开始 releases its files into the student folder.
void tst_ExamDay::StartPaper(TPc &pc)
{
    const QString bar = pc.x.findWindow(kBarTitle);
    QVERIFY(!bar.isEmpty());
    QVERIFY2(!pc.x.waitWindow(kTipTitle, 30000).isEmpty(), qPrintable(u"no paper arrived: "_s + Log(pc)));
    QTest::qWait(300);
    QVERIFY(pc.x.key(bar, u"alt+o"_s));
    QVERIFY2(Until([&] { return QFileInfo::exists(pc.Folder() + u"/旧文件.txt"_s); }, 20000),
             qPrintable(pc.Folder()));
    QVERIFY(QFileInfo::exists(pc.Folder() + u'/' + QString::fromLatin1(kMarkerFileName)));
    QTest::qWait(800);
}

// From the first choice question on, keys in the answer window: a choice letter and Enter
// go on to the next question; an entry starting with "=" is typed text.
void tst_ExamDay::Answer(TPc &pc, const QStringList &steps)
{
    const QString bar = pc.x.findWindow(kBarTitle);
    QVERIFY(!bar.isEmpty());
    const QString caption = u"年级:%1 班别:%2 姓名:%3"_s.arg(kExamGrade, kExamClass, pc.pupil.name);
    QString win;
    for (int attempt = 0; attempt < 3 && win.isEmpty(); ++attempt) {
        QVERIFY(pc.x.click(bar, 80, 114 + 22 + 30)); // the first choice's tile in the menu
        win = pc.x.waitWindow(caption, 8000);
    }
    QVERIFY2(!win.isEmpty(), qPrintable(caption));
    QTest::qWait(500);
    for (const QString &step : steps) {
        QVERIFY(step.startsWith(u'=') ? pc.x.type(win, step.mid(1)) : pc.x.key(win, step));
        QTest::qWait(300);
    }
}

// The stored sheet as examtool shows it: the pupil's identity, his replies and his files.
void tst_ExamDay::CheckSheet(const TPc &pc, const QString &path, const QMap<qint32, QString> &replies,
                             const QStringList &present, const QStringList &absent)
{
    QByteArray out;
    QCOMPARE(Tool(u"examtool"_s, {u"paper"_s, u"show"_s, path}, &out), 0);
    const QJsonObject shown = QJsonDocument::fromJson(out).object();
    const QJsonObject h = shown.value(u"Header"_s).toObject();
    QCOMPARE(h.value(u"StudentName"_s).toString(), pc.pupil.name);
    QCOMPARE(h.value(u"Seat"_s).toInt(), pc.pupil.seat);
    QCOMPARE(h.value(u"ClassName"_s).toString(), kExamClass);
    QCOMPARE(h.value(u"ClientIP"_s).toString(), pc.address);
    QMap<qint32, QString> got;
    for (const QJsonValue v : shown.value(u"Questions"_s).toArray()) {
        const QJsonObject q = v.toObject();
        if (replies.contains(q.value(u"GUID"_s).toInt()))
            got.insert(q.value(u"GUID"_s).toInt(), q.value(u"Reply"_s).toString());
    }
    QCOMPARE(got, replies);
    QStringList files;
    for (const QJsonValue v : shown.value(u"Files"_s).toArray())
        files << v.toObject().value(u"Name"_s).toString();
    for (const QString &name : present)
        QVERIFY2(files.contains(name), qPrintable(name + u" is not in the sheet: "_s + files.join(u' ')));
    for (const QString &name : absent)
        QVERIFY2(!files.contains(name), qPrintable(name + u" is in the sheet"_s));
}

void tst_ExamDay::classExamStarted()
{
    FClassDesk = std::make_unique<TConsole>();
    OpenDesk(*FClassDesk, &FMain);
    if (QTest::currentTestFailed())
        return;
    // "考试管理(&E)" → "开始考试(&S)...": the dialog holds the teacher's last choices.
    QVERIFY(Press(FDesk, FMain, u"alt+e"_s));
    QTest::qWait(300);
    QVERIFY(FDesk.key(FMain, u"s"_s));
    const QString start = FDesk.waitWindow(u"开始考试"_s);
    QVERIFY(!start.isEmpty());
    QTest::qWait(800); // the paper set opens 300 ms after the dialog
    QVERIFY(Press(FDesk, start, u"Return"_s));
    QVERIFY(FDesk.waitGone(u"开始考试"_s, 10000));
    QVERIFY2(Until([&] { return FClassDesk->Count(u"ready"_s) > 0 && FClassDesk->State(45) == 1; }, 15000),
             FClassDesk->log.constData());
    for (int seat = 1; seat <= 45; ++seat) {
        const QJsonObject r = FClassDesk->Roster(seat, kExamGrade, kExamClass);
        QCOMPARE(r.value(u"state"_s).toInt(), 1);
        QCOMPARE(r.value(u"name"_s).toString(), PupilName(0, seat - 1));
    }
    QVERIFY(FClassDesk->Roster(46, kExamGrade, kExamClass).isEmpty());

    // The PCs are switched on: each client waits hidden until the console answers.
    for (TPc &pc : FPc) {
        StartClient(pc);
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_ExamDay::pupilKilledAfterAnsweringResumes()
{
    TPc *pupil = PupilInExam(kKilled);
    if (!pupil)
        return;
    TPc &pc = *pupil;
    QElapsedTimer started;
    started.start();
    // Choice 1 right, choice 2 wrong, the blank right (in small letters), a new file made
    // and the old one deleted.
    Answer(pc, {u"a"_s, u"Return"_s, u"c"_s, u"Return"_s, u"=cpu"_s, u"Return"_s});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(WriteFile(pc.Folder() + u"/作业.txt"_s, "我的作业\r\n"));
    QVERIFY(QFile::remove(pc.Folder() + u"/旧文件.txt"_s));

    // Half the exam time after the start the PC goes down hard.
    QTest::qWait(int(std::max<qint64>(0, kExamMinutes * 30000 - started.elapsed())));
    ::kill(pid_t(pc.client.processId()), SIGKILL);
    QVERIFY(pc.client.waitForFinished(10000));
    FRestarted = QDateTime::currentDateTime();
    StartClient(pc);
    if (QTest::currentTestFailed())
        return;

    // The client takes the exam up again: by itself, or after the pupil logged in again.
    QVERIFY2(
        Until(
            [&] { return !pc.x.findWindow(kBarTitle).isEmpty() || !pc.x.findWindow(kLoginTitle).isEmpty(); },
            60000),
        qPrintable(Log(pc)));
    if (pc.x.findWindow(kBarTitle).isEmpty()) {
        LogIn(pc);
        if (QTest::currentTestFailed())
            return;
    }
    const QString bar = pc.x.waitWindow(kBarTitle);
    QVERIFY(!bar.isEmpty());
    FResumed = QDateTime::currentDateTime();
    // A pupil who sees 开始 presses it.
    pc.x.waitWindow(kTipTitle, 4000);
    QTest::qWait(300);
    QVERIFY(pc.x.key(bar, u"alt+o"_s));
    QTest::qWait(2000);
    QVERIFY2(QFileInfo::exists(pc.Folder() + u"/作业.txt"_s),
             "the paper was released over the student folder again: the pupil's 作业.txt is gone");
    QVERIFY2(!QFileInfo::exists(pc.Folder() + u"/旧文件.txt"_s),
             "the paper was released over the student folder again: the deleted 旧文件.txt is back");
    QCOMPARE(ReadFile(pc.Folder() + u"/作业.txt"_s), QByteArray("我的作业\r\n"));
    QVERIFY(FClassDesk->Sheet(pc.pupil.seat).isEmpty()); // nothing handed in yet
}

void tst_ExamDay::pupilWithTicketHandsIn()
{
    TPc *pupil = PupilInExam(kHandsIn);
    if (!pupil)
        return;
    TPc &pc = *pupil;
    Answer(pc, {u"a"_s, u"Return"_s, u"b"_s, u"Return"_s, u"=CPU"_s, u"Return"_s});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(WriteFile(pc.Folder() + u"/作业.txt"_s, "第一题\r\n"));
    QVERIFY(QFile::remove(pc.Folder() + u"/旧文件.txt"_s));

    // 交卷, then "是(&Y)" in the question.
    const QString bar = pc.x.findWindow(kBarTitle);
    QVERIFY(pc.x.click(bar, 82 + 35, 56 + 12));
    const QString ask = pc.x.waitWindow(kTipTitle, 10000);
    QVERIFY(!ask.isEmpty());
    QTest::qWait(500);
    QVERIFY(pc.x.key(ask, u"alt+y"_s));
    QVERIFY2(Until([&] { return !FClassDesk->Sheet(pc.pupil.seat).isEmpty(); }, 30000),
             qPrintable(u"the console did not take the sheet of seat %1 (ticket %2)"_s.arg(pc.pupil.seat)
                            .arg(pc.pupil.ticket) +
                        Said(pc)));
    QCOMPARE(FClassDesk->State(pc.pupil.seat), 5);
    // Acknowledged: the exam bar goes and the login window comes back.
    QVERIFY2(pc.x.waitGone(kBarTitle, 20000), "the hand-in was not acknowledged");
    QVERIFY(!pc.x.waitWindow(kLoginTitle, 30000).isEmpty());
    QVERIFY(!QFileInfo::exists(pc.Folder()));
    CheckSheet(pc, FClassDesk->Sheet(pc.pupil.seat),
               {{kChoice1, u"A"_s}, {kChoice2, u"B"_s}, {kFillIn, QString(QChar(0)) + u"1.CPU"_s}},
               {u"作业.txt"_s, u"读我.txt"_s}, {u"旧文件.txt"_s});
}

void tst_ExamDay::pupilForcedFromConsole()
{
    TPc *pupil = PupilInExam(kForced);
    if (!pupil)
        return;
    TPc &pc = *pupil;
    Answer(pc, {u"a"_s, u"Return"_s, u"d"_s});
    if (QTest::currentTestFailed())
        return;

    // The teacher selects the pupil's row (the roster is in seat order) and forces the
    // hand-in from "考试管理(&E)" → "强制交卷(&F)...", answering Yes. A key that reaches
    // the window before it is active is lost, so a step that shows nothing is tried again.
    QString ask;
    for (int attempt = 0; attempt < 4 && ask.isEmpty(); ++attempt) {
        QVERIFY(FDesk.click(FMain, 300, 200)); // activates the window and focuses the list
        QVERIFY(Press(FDesk, FMain, u"Down"_s));
        QVERIFY(FDesk.key(FMain, u"Home"_s));
        for (int row = 1; row < pc.pupil.seat; ++row)
            QVERIFY(FDesk.key(FMain, u"Down"_s));
        QVERIFY(FDesk.key(FMain, u"alt+e"_s));
        QTest::qWait(400);
        QVERIFY(FDesk.key(FMain, u"f"_s));
        ask = FDesk.waitWindow(u"提示"_s, 4000);
        if (ask.isEmpty())
            FDesk.key(FMain, u"Escape"_s);
    }
    QVERIFY2(!ask.isEmpty(), FClassDesk->log.right(2000).constData());
    QVERIFY(Press(FDesk, ask, u"alt+y"_s));
    QVERIFY2(
        Until([&] { return !FClassDesk->Sheet(pc.pupil.seat).isEmpty(); }, 30000),
        qPrintable(u"the console did not take the forced sheet of seat %1"_s.arg(pc.pupil.seat) + Said(pc)));
    QCOMPARE(FClassDesk->State(pc.pupil.seat), 5);
    QVERIFY2(pc.x.waitGone(kBarTitle, 20000), "the forced hand-in was not acknowledged");
    // The choice on screen when the console forced the hand-in is in the sheet.
    CheckSheet(pc, FClassDesk->Sheet(pc.pupil.seat),
               {{kChoice1, u"A"_s}, {kChoice2, u"D"_s}, {kFillIn, QString()}}, {u"旧文件.txt"_s},
               {u"作业.txt"_s});
}

void tst_ExamDay::resumedPupilKeepsTimeLeft()
{
    QVERIFY(FClassDesk && FResumed.isValid());
    TPc &pc = FPc[kKilled];
    // Nobody presses 交卷: the clock runs out and the client hands in. It went on with the
    // time left at the crash (half the exam time, or less), so that happens well before a
    // whole exam time has passed since its bar came back.
    const qint64 wholeExam = kExamMinutes * 60000;
    QVERIFY2(
        Until([&] { return !FClassDesk->Sheet(pc.pupil.seat).isEmpty(); },
              int(std::max<qint64>(0, wholeExam + 5000 - FResumed.msecsTo(QDateTime::currentDateTime())))),
        qPrintable(u"no sheet of seat %1 within a whole exam time after the restart"_s.arg(pc.pupil.seat) +
                   Said(pc)));
    const QString path = FClassDesk->Sheet(pc.pupil.seat);
    const qint64 afterResume = FResumed.msecsTo(QFileInfo(path).lastModified());
    QVERIFY2(afterResume < wholeExam - 5000,
             qPrintable(u"handed in %1 s after the exam bar came back (%2 s after the restart): the clock "
                        u"started again"_s.arg(afterResume / 1000)
                            .arg(FRestarted.msecsTo(QFileInfo(path).lastModified()) / 1000)));
    QCOMPARE(FClassDesk->State(pc.pupil.seat), 5);
    QVERIFY2(pc.x.waitGone(kBarTitle, 20000), "the hand-in was not acknowledged");
    // The answers given before the crash and the pupil's files.
    CheckSheet(pc, path, {{kChoice1, u"A"_s}, {kChoice2, u"C"_s}, {kFillIn, QString(QChar(0)) + u"1.cpu"_s}},
               {u"作业.txt"_s, u"读我.txt"_s}, {u"旧文件.txt"_s});
}

void tst_ExamDay::classExamStopped()
{
    QVERIFY(FClassDesk);
    const auto end = qScopeGuard([this] {
        QuitDesk(*FClassDesk, FMain);
        for (TPc &pc : FPc)
            if (pc.client.state() != QProcess::NotRunning) {
                ::kill(pid_t(pc.client.processId()), SIGTERM);
                if (!pc.client.waitForFinished(20000))
                    pc.client.kill();
            }
    });
    QVERIFY(FClassDesk->p.state() == QProcess::Running);
    // "考试管理(&E)": its first enabled item is "停止考试" while the exam runs.
    QVERIFY(Press(FDesk, FMain, u"alt+e"_s));
    QTest::qWait(400);
    QVERIFY(FDesk.key(FMain, u"Return"_s));
    const bool stopped = Until([&] { return FClassDesk->log.contains("exam stopped"); }, 10000);
    if (!stopped) {
        const QString box = FDesk.findWindow(u"提示"_s);
        if (!box.isEmpty())
            Press(FDesk, box, u"Return"_s);
    }
    QVERIFY2(stopped, "the exam could not be stopped");
    QuitDesk(*FClassDesk, FMain);
    QCOMPARE(FClassDesk->p.exitStatus(), QProcess::NormalExit);

    // The class in the database: the three pupils handed in, the others did not come.
    QMap<int, int> states;
    for (const TStudentIdentity &s : Students())
        if (s.grade == kExamGrade && s.className == kExamClass)
            states.insert(s.student.seat, s.student.state);
    QCOMPARE(states.size(), 45);
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        QCOMPARE(it.value(),
                 std::find(std::begin(kSeats), std::end(kSeats), it.key()) != std::end(kSeats) ? 5 : 1);
    const QStringList stored = Sheets(Store()).keys();
    QCOMPARE(stored, (QStringList{u"%1/初一/1班/18.DJF"_s.arg(kSchool), u"%1/初一/1班/33.DJF"_s.arg(kSchool),
                                  u"%1/初一/1班/7.DJF"_s.arg(kSchool)}));
}

void tst_ExamDay::marked()
{
    QByteArray out;
    QProcessEnvironment secret;
    secret.insert(u"MARKBENCH_PASSWORD"_s, kPassword);
    QCOMPARE(Tool(u"markbench"_s, {u"--headless"_s, u"--mark-all"_s, u"--user"_s, InitialUserName()}, &out,
                  secret),
             0);
    bool classSeen = false;
    for (const QByteArray &line : out.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(u"grade"_s) == kExamGrade && o.value(u"class"_s) == kExamClass) {
            classSeen = true;
            // Three sheets of five questions, every one of them for the machine.
            QCOMPARE(o.value(u"sheets"_s).toInt(), 3);
            QCOMPARE(o.value(u"marked"_s).toInt(), 15);
            QCOMPARE(o.value(u"left"_s).toInt(), 0);
            QCOMPARE(o.value(u"missing"_s).toInt(), 0);
        }
    }
    QVERIFY2(classSeen, out.constData());
    // Seat: state, total, choice, fill-in, typing, operation.
    const QMap<int, QList<int>> want{{kSeats[kHandsIn], {7, 80, 20, 20, 0, 40}},
                                     {kSeats[kForced], {7, 10, 10, 0, 0, 0}},
                                     {kSeats[kKilled], {7, 70, 10, 20, 0, 40}}};
    for (const TStudentIdentity &s : Students()) {
        if (s.grade != kExamGrade || s.className != kExamClass || !want.contains(s.student.seat))
            continue;
        const TStudentRow &r = s.student;
        QCOMPARE((QList<int>{r.state, r.total, r.choice, r.fillIn, r.typing, r.operation}),
                 want.value(r.seat));
    }
}

void tst_ExamDay::scoresExported()
{
    const QString folder = FDesk.path(u"成绩"_s);
    QByteArray out;
    QProcessEnvironment secret;
    secret.insert(u"MARKBENCH_PASSWORD"_s, kPassword);
    QCOMPARE(Tool(u"markbench"_s,
                  {u"--headless"_s, u"--export-scores"_s, folder, u"--user"_s, InitialUserName()}, &out,
                  secret),
             0);
    const QByteArray bytes = ReadFile(u"%1/%2/初一/1班.TXT"_s.arg(folder, kSchool));
    QVERIFY(!bytes.isEmpty());
    QStringDecoder gbk("GBK");
    QVERIFY(gbk.isValid());
    const QString text = gbk(bytes);
    QStringList lines = text.split(u"\r\n"_s, Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    lines.removeFirst(); // the heading
    QCOMPARE(lines.size(), 45);
    // Seat, name, total, choice, fill-in, typing, operation; the scores the answers earned.
    const QMap<int, QList<int>> want{{kSeats[kHandsIn], {80, 20, 20, 0, 40}},
                                     {kSeats[kForced], {10, 10, 0, 0, 0}},
                                     {kSeats[kKilled], {70, 10, 20, 0, 40}}};
    for (int seat = 1; seat <= 45; ++seat) {
        QStringList cols = lines.at(seat - 1).split(u'\t');
        for (QString &c : cols)
            if (c.size() >= 2 && c.startsWith(u'"') && c.endsWith(u'"'))
                c = c.mid(1, c.size() - 2);
        QCOMPARE(cols.size(), 7);
        QCOMPARE(cols.at(0).toInt(), seat);
        QCOMPARE(cols.at(1), PupilName(0, seat - 1));
        QList<int> scores;
        for (int i = 2; i < 7; ++i)
            scores << cols.at(i).toInt();
        QCOMPARE(scores, want.value(seat, {0, 0, 0, 0, 0}));
    }
}

void tst_ExamDay::unifiedExamByTicket()
{
    // The pupils of 初二(1)班 sit the unified exam, logging in by ticket.
    QList<TStudentIdentity> pupils;
    for (const TStudentIdentity &s : Students())
        if (s.grade == kUnifiedGrade && s.className == kUnifiedClass)
            pupils << s;
    QCOMPARE(pupils.size(), 42);
    QByteArray ticketLines;
    for (const TStudentIdentity &s : pupils)
        ticketLines += s.student.allowId.toUtf8() + '\n';
    const QString ticketFile = FDesk.path(u"unified-tickets.txt"_s);
    QVERIFY(WriteFile(ticketFile, ticketLines));

    TConsole desk;
    desk.Listen();
    QProcessEnvironment env = FEnv;
    env.insert(u"ROOMDESK_PASSWORD"_s, kPassword);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    desk.p.setProcessEnvironment(env);
    desk.p.start(test::ToolPath(u"roomdesk"_s),
                 {u"--headless"_s, u"--unified"_s, u"--paper-set"_s, FPaperSet, u"--school"_s, kSchool,
                  u"--user"_s, InitialUserName(), u"--invigilator"_s, u"赵老师"_s, u"--listen"_s,
                  u"127.0.0.1"_s});
    QVERIFY2(
        Until([&] { return desk.Count(u"ready"_s) > 0 || desk.p.state() == QProcess::NotRunning; }, 30000) &&
            desk.Count(u"ready"_s) > 0,
        desk.log.constData());
    QByteArray out;
    const int load = Tool(u"examload"_s,
                          {u"--console"_s, u"127.0.0.1"_s, u"--school"_s, kSchool, u"--clients"_s, u"42"_s,
                           u"--first-address"_s, u"127.0.0.100"_s, u"--tickets"_s, ticketFile, u"--timeout"_s,
                           u"90"_s, u"--scratch"_s, FDesk.path(u"load"_s)},
                          &out);
    ::kill(pid_t(desk.p.processId()), SIGTERM);
    QVERIFY(desk.p.waitForFinished(30000));
    QTest::qWait(100);
    QCOMPARE(load, 0);
    QVERIFY2(out.contains("clients 42 acknowledged 42"), out.constData());
    QCOMPARE(desk.p.exitCode(), 0);
    QCOMPARE(desk.Count(u"sheet"_s), 42);

    // Each sheet is the pupil's, with his ticket; each row says handed in.
    QMap<int, int> states;
    for (const TStudentIdentity &s : Students())
        if (s.grade == kUnifiedGrade && s.className == kUnifiedClass)
            states.insert(s.student.seat, s.student.state);
    for (const TStudentIdentity &s : pupils) {
        const QByteArray sheet = ReadFile(
            u"%1/%2/%3/%4/%5.DJF"_s.arg(Store(), kSchool, kUnifiedGrade, kUnifiedClass).arg(s.student.seat));
        QVERIFY2(sheet.size() > 256, qPrintable(s.student.name));
        QCOMPARE(qFromLittleEndian<qint32>(sheet.constData() + 112), s.student.seat);
        QCOMPARE(FieldText(sheet.constData() + htStudentName, 20), s.student.name);
        QCOMPARE(FieldText(sheet.constData() + htAllowID, 20), s.student.allowId);
        QCOMPARE(FieldText(sheet.constData() + htInvigilator, 20), u"赵老师"_s);
        QCOMPARE(states.value(s.student.seat), 5);
        QCOMPARE(desk.Roster(s.student.seat, kUnifiedGrade, kUnifiedClass).value(u"ticket"_s).toString(),
                 s.student.allowId);
    }
}

void tst_ExamDay::backupAndRestore()
{
    const QMap<QString, QByteArray> sheetsBefore = Sheets(Store());
    QVERIFY(!sheetsBefore.isEmpty());
    const auto rows = [this] {
        QStringList out;
        for (const TStudentIdentity &s : Students()) {
            const TStudentRow &r = s.student;
            out << u"%1|%2|%3|%4|%5|%6|%7|%8|%9"_s.arg(s.school, s.grade, s.className)
                       .arg(r.seat)
                       .arg(r.name, r.allowId)
                       .arg(r.state)
                       .arg(r.total)
                       .arg(QStringList{QString::number(r.choice), QString::number(r.fillIn),
                                        QString::number(r.typing), QString::number(r.operation)}
                                .join(u','));
        }
        out.sort();
        return out;
    };
    const QStringList rowsBefore = rows();
    QCOMPARE(rowsBefore.size(), 45 + 44 + 42 + 43);

    TConsole desk;
    QString main;
    OpenDesk(desk, &main);
    if (QTest::currentTestFailed())
        return;
    const auto end = qScopeGuard([&] { QuitDesk(desk, main); });

    // Before the next exams the teacher clears the sheets: "答卷(&D)" → "清除答卷(&I)...",
    // "删除答卷(&D)", Yes, and Yes to the offered backup, which he starts.
    QVERIFY(Press(FDesk, main, u"alt+d"_s));
    QTest::qWait(400);
    QVERIFY(FDesk.key(main, u"i"_s));
    const QString clear = FDesk.waitWindow(u"删除答卷"_s);
    QVERIFY(!clear.isEmpty());
    QVERIFY(Press(FDesk, clear, u"alt+d"_s));
    const QString sure = FDesk.waitWindow(u"提示"_s);
    QVERIFY(!sure.isEmpty());
    QVERIFY(Press(FDesk, sure, u"alt+y"_s));
    QString offer;
    QVERIFY(Until(
        [&] {
            offer = FDesk.findWindow(u"提示"_s);
            return !offer.isEmpty() && offer != sure;
        },
        10000));
    QVERIFY(Press(FDesk, offer, u"alt+y"_s));
    const QString backup = FDesk.waitWindow(u"备份答卷"_s);
    QVERIFY(!backup.isEmpty());
    QTest::qWait(800); // the size estimate runs 100 ms after the dialog opens
    QVERIFY(Press(FDesk, backup, u"Return"_s));
    const QString backups = FDesk.path(u"root"_s) + u"/答卷备份"_s;
    QString file;
    QVERIFY2(Until(
                 [&] {
                     const QStringList found = QDir(backups).entryList({u"*.DJB"_s}, QDir::Files);
                     file = found.isEmpty() ? QString() : backups + u'/' + found.constFirst();
                     return !file.isEmpty() && FDesk.findWindow(u"正在备份..."_s).isEmpty();
                 },
                 30000),
             desk.log.constData());
    QVERIFY(Press(FDesk, backup, u"alt+c"_s));
    const QString done = FDesk.waitWindow(u"提示"_s, 30000); // "考生答卷清除完成！"
    QVERIFY(!done.isEmpty());
    QVERIFY(Press(FDesk, done, u"Return"_s));
    QVERIFY(Press(FDesk, clear, u"alt+c"_s));
    QVERIFY(FDesk.waitGone(u"删除答卷"_s, 10000));
    QVERIFY(Sheets(Store()).isEmpty());
    QVERIFY(Students().isEmpty());

    // Later the day's sheets are wanted again: "答卷(&D)" → "还原答卷(&R)...", the backup
    // file, "开始还原".
    QVERIFY(Press(FDesk, main, u"alt+d"_s));
    QTest::qWait(400);
    QVERIFY(FDesk.key(main, u"r"_s));
    const QString restore = FDesk.waitWindow(u"还原"_s);
    QVERIFY(!restore.isEmpty());
    QTest::qWait(500);
    QVERIFY(FDesk.paste(restore, QDir::toNativeSeparators(file)));
    QVERIFY(FDesk.key(restore, u"Return"_s));
    QVERIFY2(
        Until([&] { return Sheets(Store()).size() == sheetsBefore.size() && rows() == rowsBefore; }, 30000),
        qPrintable(rows().join(u'\n').left(2000)));
    QVERIFY(FDesk.waitGone(u"还原备份..."_s, 10000));
    QVERIFY(Press(FDesk, restore, u"alt+c"_s));

    // Every sheet comes back byte for byte, every pupil with his ticket, state and scores.
    QCOMPARE(Sheets(Store()), sheetsBefore);
    QCOMPARE(rows(), rowsBefore);
}

void tst_ExamDay::cleanupTestCase()
{
    if (FClassDesk)
        QuitDesk(*FClassDesk, FMain);
    for (TPc &pc : FPc)
        if (pc.client.state() != QProcess::NotRunning) {
            pc.client.kill();
            pc.client.waitForFinished(5000);
        }
    FConn.reset();
}

QTEST_GUILESS_MAIN(tst_ExamDay)
#include "tst_examday.moc"
