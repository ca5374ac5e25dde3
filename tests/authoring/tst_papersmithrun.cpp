// papersmith end to end: the real program on a private X display, driven by keys.
#include "Enumfile.h"
#include "Gbk.h"
#include "Papermuster.h"
#include "Subjects.h"
#include "Xsession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

using namespace exam;
using namespace exam::test;
using namespace Qt::StringLiterals;

namespace
{

// The main window's title, the same one captionAndMenus checks. It is used both to wait for the
// window and to confirm it is absent.
const QString kMain = u"琦渊中小学《信息技术》考试系统-命题程序2.3"_s;

} // namespace

// Each slot starts its own session and runs the program as a separate process, so nothing is
// shared between them.
class tst_PapersmithRun : public QObject
{
    Q_OBJECT
private slots:
    void cancelledLogon();
    void authorPaper();
};

void tst_PapersmithRun::cancelledLogon()
{
    TXSession x;
    // Machines without the display server or the key tool skip these tests rather than fail.
    if (!x.start())
        QSKIP("no Xvfb or xdotool");
    QProcess p;
    QVERIFY(x.launch(p, u"papersmith"_s));
    const QString logon = x.waitWindow(u"用户登录"_s);
    // On failure the process state, exit code and standard error are included in the message.
    QVERIFY2(!logon.isEmpty(), qPrintable(u"papersmith state %1, exit %2: %3"_s.arg(int(p.state()))
                                              .arg(p.exitCode())
                                              .arg(QString::fromLocal8Bit(p.readAllStandardError()))));
    // Cancelling the logon has to end the program normally with exit code 3 before any main window
    // appears.
    QVERIFY(x.key(logon, u"alt+e"_s));
    QVERIFY(WaitEnded(p));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 3);
    QVERIFY(x.findWindow(kMain).isEmpty());
}

void tst_PapersmithRun::authorPaper()
{
    TXSession x;
    if (!x.start())
        QSKIP("no Xvfb or xdotool");
    QProcess p;
    // The child's output goes straight to the test's own output; it cannot be read back with
    // readAllStandardError.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QVERIFY(x.launch(p, u"papersmith"_s));
    const QString logon = x.waitWindow(u"用户登录"_s);
    QVERIFY(!logon.isEmpty());
    QVERIFY(x.type(logon, u"mq7uplaxe"_s));
    QVERIFY(x.key(logon, u"alt+l"_s));
    const QString main = x.waitWindow(kMain);
    QVERIFY2(!main.isEmpty(), "the authoring window did not show");
    QTest::qWait(500);
    // One instance: a second start brings this one forward and ends with 1.
    QCOMPARE(x.runToEnd(u"papersmith"_s), 1);
    QCOMPARE(x.findWindow(kMain), main);

    // New paper set with its default name, then grade 初一 and paper 新建试卷, opened.
    QVERIFY(x.menu(main, u"alt+f"_s, u"n"_s));
    const QString setDlg = x.waitWindow(u"新建试卷集"_s);
    QVERIFY(!setDlg.isEmpty());
    QVERIFY(x.key(setDlg, u"Return"_s));
    // Each step's 提示 box is answered with alt+y before the next dialog is awaited.
    QVERIFY(x.answer(u"提示"_s, u"alt+y"_s));
    const QString gradeDlg = x.waitWindow(u"新建年级"_s);
    QVERIFY(!gradeDlg.isEmpty());
    for (int i = 0; i < 7; ++i) // the seventh grade of the list: 初一
        QVERIFY(x.key(gradeDlg, u"Down"_s));
    QVERIFY(x.key(gradeDlg, u"Return"_s));
    QVERIFY(x.answer(u"提示"_s, u"alt+y"_s));
    const QString paperDlg = x.waitWindow(u"新建试卷"_s);
    QVERIFY(!paperDlg.isEmpty());
    QVERIFY(x.key(paperDlg, u"Return"_s));
    QVERIFY(x.answer(u"提示"_s, u"alt+y"_s));
    // Up to 10 seconds are allowed for the last prompt to close before the folder is checked.
    QVERIFY(x.waitGone(u"提示"_s, 10000));
    QTest::qWait(500);

    // The student folder exists now: the teacher's files go in.
    const QString folder = x.path(u"home"_s) + u"/临时文件夹"_s;
    QVERIFY2(IsMarkedFolder(folder), qPrintable(folder));
    // The CRLF line end is part of the content, and it is compared later through SHA-256 hashes of
    // the file extracted after the save.
    const QByteArray content = "operation file\r\n";
    {
        QFile f(folder + u"/data.txt"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // A choice question: 编辑 > 增加, its text, Tab to "正确答案", "b".
    QVERIFY(x.menu(main, u"alt+e"_s, u"Return"_s));
    QTest::qWait(300);
    QVERIFY(x.type(main, u"Q1"_s));
    // Five Tabs move from the question text to the answer box; a different tab order would put "b"
    // in the wrong box.
    for (int i = 0; i < 5; ++i)
        QVERIFY(x.key(main, u"Tab"_s));
    QVERIFY(x.type(main, u"b"_s));

    // Save (文件 > 保存试卷集), then exit.
    QVERIFY(x.menu(main, u"alt+f"_s, u"s"_s));
    QTest::qWait(500);
    QVERIFY(x.menu(main, u"alt+f"_s, u"e"_s));
    QVERIFY(WaitEnded(p));
    // Exit code 0 is expected after a normal exit through the menu, unlike 3 for a cancelled logon
    // and 1 for a second instance.
    QCOMPARE(p.exitCode(), 0);

    // What was written.
    const QString set = x.path(u"root"_s) + u"/试卷集/新建试卷集.TX"_s;
    TPaperMuster m;
    QVERIFY(m.OpenFile(set, false));
    QVERIFY(m.SelectGrade(ToGbk(u"初一"_s)));
    QVERIFY(m.SelectPaper(ToGbk(u"新建试卷"_s)));
    QByteArray bytes;
    QVERIFY(m.ReadPaper(bytes));
    const QString out = x.path(u"out"_s);
    // The paper is loaded with out as its folder, and the test then expects data.txt to be found
    // there.
    TSubjects paper(nullptr, out);
    paper.Load(bytes);
    QCOMPARE(FromGbk(paper.HeaderText(htTitle)), u"新建试卷"_s);
    QCOMPARE(FromGbk(paper.HeaderText(htAuthor)), u"命题老师"_s);
    QCOMPARE(paper.ExamTime(), 30);
    QVERIFY(paper.TypingOwnClock());
    QCOMPARE(paper.Count(qkChoice), 1);
    auto *q = static_cast<TChoice *>(paper.First(qkChoice));
    QCOMPARE(q->Subject, QByteArray("Q1"));
    QCOMPARE(q->Result, QByteArray("B"));
    QFile f(out + u"/data.txt"_s);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256),
             QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    // The folder is gone and remembered.
    QVERIFY(!QFileInfo::exists(folder));
    QSettings settings(x.path(u"config"_s) + u"/VOZurudi.conf"_s, QSettings::IniFormat);
    QCOMPARE(settings.value(u"TMPDIR"_s).toString(), folder);
}

QTEST_GUILESS_MAIN(tst_PapersmithRun)
#include "tst_papersmithrun.moc"
