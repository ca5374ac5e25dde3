// examtool paperset and djb: a paper set built, listed, extracted, renamed and cut down on
// the command line, read back by gsf and olefile; a backup listed as JSON.
#include "Childprocess.h"
#include "Djbackup.h"
#include "Gbk.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

using Run = test::TRunResult;

// Runs with the inherited environment and RunProgram's default timeout.
Run exec(const QString &program, const QStringList &args)
{
    return test::RunProgram(program, args);
}

Run examtool(const QStringList &args)
{
    return exec(test::ToolPath(u"examtool"_s), args);
}

// Deterministic, non-repeating content. For seed 1, byte 0 is 1, byte 1 is 8, and byte 256 is
// char(1 + 1792 + 1), which is 2 after truncation.
QByteArray bytes(int n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7 + (i >> 8));
    return b;
}

// The listing with each paper's date, which must be today's ("%d-%d-%d  %d:%d"), put as "DATE".
QString datesMarked(const QByteArray &out)
{
    const QDate today = QDate::currentDate();
    // Month and day are inserted unpadded. Only a line ending with today's date and a time becomes
    // DATE, so any other date makes the comparison fail.
    const QRegularExpression date(
        u"\t%1-%2-%3  \\d{1,2}:\\d{1,2}\n"_s.arg(today.year()).arg(today.month()).arg(today.day()));
    return QString::fromUtf8(out).replace(date, u"\tDATE\n"_s);
}

} // namespace

// Both slots share FDir, which is created with the test object and removed with it.
class tst_PapersetTool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void paperset();
    void djbList();

private:
    QTemporaryDir FDir;
};

void tst_PapersetTool::initTestCase()
{
    if (!QFile::exists(qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/examtool"_s))
        QSKIP("examtool not built");
}

void tst_PapersetTool::paperset()
{
    const QString set = FDir.filePath(u"set.TX"_s);
    const QString p1 = FDir.filePath(u"p1"_s), p2 = FDir.filePath(u"p2"_s);
    // p1 is 1000 bytes from seed 1 and p2 is 20000 bytes from seed 2. The cat checks later compare
    // against the same calls.
    for (const auto &[path, data] : {std::pair{p1, bytes(1000, 1)}, std::pair{p2, bytes(20000, 2)}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QCOMPARE(examtool({u"paperset"_s, u"new"_s, set}).code, 0);
    QCOMPARE(examtool({u"paperset"_s, u"add"_s, set, u"高一"_s, u"期中卷"_s, p1}).code, 0);
    QCOMPARE(examtool({u"paperset"_s, u"add"_s, set, u"高一"_s, u"期末卷"_s, p2}).code, 0);
    QCOMPARE(examtool({u"paperset"_s, u"add"_s, set, u"初二"_s, u"a"_s, p2}).code, 0);
    // Adding over an existing paper replaces it.
    QCOMPARE(examtool({u"paperset"_s, u"add"_s, set, u"初二"_s, u"a"_s, p1}).code, 0);

    Run r = examtool({u"paperset"_s, u"list"_s, set});
    QCOMPARE(r.code, 0);
    QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    // One line per grade, 初二 before 高一. Each begins with the grade name and two tabs.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(u"初二\t\t"_s));
    QVERIFY(lines[1].startsWith(u"高一\t\t"_s));
    r = examtool({u"paperset"_s, u"list"_s, set, u"高一"_s});
    // Sizes carry a thousands separator: 1000 lists as 1,000.
    QCOMPARE(datesMarked(r.out), u"期中卷\t1,000\tDATE\n期末卷\t20,000\tDATE\n"_s);
    {
        // From a plain shell without a runtime folder: no warning of Qt's beside the output.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With XDG_RUNTIME_DIR removed, stderr must stay empty and stdout must equal the normal
        // listing.
        env.remove(u"XDG_RUNTIME_DIR"_s);
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/examtool"_s, {u"paperset"_s, u"list"_s, set});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardError(), QByteArray());
        QCOMPARE(p.readAllStandardOutput(), examtool({u"paperset"_s, u"list"_s, set}).out);
    }
    QCOMPARE(examtool({u"paperset"_s, u"cat"_s, set, u"初二"_s, u"a"_s}).out, bytes(1000, 1));
    QCOMPARE(examtool({u"paperset"_s, u"cat"_s, set, u"高一"_s, u"期末卷"_s}).out, bytes(20000, 2));
    // A paper the grade lacks gives exit 1.
    QCOMPARE(examtool({u"paperset"_s, u"cat"_s, set, u"高一"_s, u"无"_s}).code, 1);

    // Peers see the same grades, papers and bytes.
    if (!QStandardPaths::findExecutable(u"gsf"_s).isEmpty()) {
        QCOMPARE(exec(u"gsf"_s, {u"cat"_s, set, u"高一/期末卷"_s}).out, bytes(20000, 2));
        QCOMPARE(exec(u"gsf"_s, {u"cat"_s, set, u"初二/a"_s}).out, bytes(1000, 1));
    }
    const Run ole = exec(u"/usr/bin/python3"_s,
                         {u"-c"_s,
                          u"import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\n"
                          "for p in sorted(o.listdir()): print('/'.join(p), o.get_size('/'.join(p)))"_s,
                          set});
    // Compared only when the Python script exits 0, for example when olefile is installed.
    if (ole.code == 0)
        QCOMPARE(QString::fromUtf8(ole.out), u"初二/a 1000\n高一/期中卷 1000\n高一/期末卷 20000\n"_s);

    QCOMPARE(examtool({u"paperset"_s, u"mv"_s, set, u"高一"_s, u"期中卷"_s, u"补考卷"_s}).code, 0);
    // A new name of 32 characters is refused with exit 1. 期末卷 is still there to be removed next.
    QCOMPARE(examtool({u"paperset"_s, u"mv"_s, set, u"高一"_s, u"期末卷"_s, QString(32, u'x')}).code, 1);
    QCOMPARE(examtool({u"paperset"_s, u"rm"_s, set, u"高一"_s, u"期末卷"_s}).code, 0);
    // Removing a grade without a paper name removes the whole grade. A second removal finds
    // nothing and gives exit 1.
    QCOMPARE(examtool({u"paperset"_s, u"rm"_s, set, u"初二"_s}).code, 0);
    QCOMPARE(examtool({u"paperset"_s, u"rm"_s, set, u"初二"_s}).code, 1);
    r = examtool({u"paperset"_s, u"list"_s, set, u"高一"_s});
    QCOMPARE(datesMarked(r.out), u"补考卷\t1,000\tDATE\n"_s);
    QCOMPARE(examtool({u"paperset"_s, u"cat"_s, set, u"高一"_s, u"补考卷"_s}).out, bytes(1000, 1));
    // Not a compound file.
    QCOMPARE(examtool({u"paperset"_s, u"list"_s, p1}).code, 1);
}

void tst_PapersetTool::djbList()
{
    const QString file = FDir.filePath(u"b.DJB"_s);
    {
        TDJBackup b;
        QVERIFY(b.Create(file));
        QVERIFY(b.OpenStudents());
        TDJStudent s;
        s.school = ToGbk(u"一中");
        s.grade = ToGbk(u"高一");
        s.className = ToGbk(u"1班");
        s.seat = 5;
        s.name = ToGbk(u"李四");
        s.state = 7;
        s.total = 88;
        QVERIFY(b.WriteStudent(s));
        QVERIFY(b.WriteSheet(s.school, s.grade, s.className, 5, QByteArray(3000, 'd')));
    }
    const Run r = examtool({u"djb"_s, u"list"_s, file});
    QCOMPARE(r.code, 0);
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    const QJsonArray students = doc[u"students"_s].toArray();
    QCOMPARE(students.size(), 1);
    QCOMPARE(students[0][u"name"_s].toString(), u"李四"_s);
    QCOMPARE(students[0][u"seat"_s].toInt(), 5);
    QCOMPARE(students[0][u"state"_s].toInt(), 7);
    QCOMPARE(students[0][u"total"_s].toInt(), 88);
    const QJsonArray sheets = doc[u"sheets"_s].toArray();
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0][u"class"_s].toString(), u"1班"_s);
    // In the sheets array the seat is a string, while students carry it as a number.
    QCOMPARE(sheets[0][u"seat"_s].toString(), u"5"_s);
    QCOMPARE(sheets[0][u"size"_s].toInt(), 3000);
}

QTEST_GUILESS_MAIN(tst_PapersetTool)
#include "tst_papersettool.moc"
