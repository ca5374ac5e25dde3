// The programs run without a window: logon from the environment, marking every class,
// generating tickets, and examtool's dry marking of one sheet.
#include "Backends.h"
#include "Childprocess.h"
#include "Connection.h"
#include "Djfile.h"
#include "Examdb.h"
#include "Fillin.h"
#include "Gbk.h"
#include "Installroot.h"
#include "Marksubjects.h"
#include "Schema.h"
#include "Settings.h"
#include "Testsheets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// A 4-point choice whose answer is C, replied C when right and D otherwise, and a 10-point
// operation question marked by hand only, for the given seat in 初一 1班.
QByteArray sheet(int seat, bool right)
{
    TMarkSubjects paper;
    test::AddChoice(paper, 4, "C", right ? "C" : "D");
    test::AddOperate(paper, 10, "by hand", otManual, QByteArray());
    test::SetSheetHeader(paper, seat, u"初一"_s, u"1班"_s);
    QByteArray image;
    paper.Save(image);
    return image;
}

// code stays -1 unless a program ran; lines holds one object for each non-empty output line.
struct TRun {
    int code = -1;
    QList<QJsonObject> lines;
};

} // namespace

class TestHeadless : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void logon_data();
    void logon();
    void markAll();
    void tickets();
    void paperMark();

private:
    TRun run(const QString &program, const QStringList &args, const char *passwordVariable,
             const QString &password);
    QTemporaryDir m_dir;
    // Set in initTestCase to the class the three students belong to.
    int m_classId = 0;
};

void TestHeadless::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The root and configuration folder are set in this process before any settings or database
    // are opened, and run starts each child from the system environment, so the programs see the
    // same database and settings.
    qputenv("EXAM_ROOT", m_dir.filePath(u"root"_s).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(u"config"_s).toUtf8());
    OpenSettings()->setValue(u"DirRoot"_s, m_dir.filePath(u"tmp"_s));
    QString error;
    auto conn = TDbConnection::Open(TDbSettings::Read(), &error);
    QVERIFY2(conn, qPrintable(error));
    TExamDb db(conn->Database());
    const auto id = db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    QVERIFY(id);
    m_classId = *id;
    TDJFile store;
    QVERIFY(store.SetRoot(DefaultFolder(u"学生答卷"_s)));
    // Three students sit in seats 1 to 3, but only seats 1 and 2 get a stored sheet, seat 1
    // answered right and seat 2 wrong; seat 3 is the one without a sheet in markAll.
    for (int seat = 1; seat <= 3; ++seat) {
        TStudentRow r = testdb::StudentRow(*id, seat, u"学生%1"_s.arg(seat), QString(), 5);
        QVERIFY(db.AddStudent(r));
        if (seat < 3)
            QVERIFY(store.Save({u"一中"_s, u"初一"_s, u"1班"_s, seat}, sheet(seat, seat == 1)));
    }
}

TRun TestHeadless::run(const QString &program, const QStringList &args, const char *passwordVariable,
                       const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable is removed first, so a null password leaves it absent instead of inherited from
    // the test's own environment.
    env.remove(QString::fromLatin1(passwordVariable));
    if (!password.isNull())
        env.insert(QString::fromLatin1(passwordVariable), password);
    const test::TRunResult ran = test::RunProgram(test::ToolPath(program), args, env, 60000);
    TRun r;
    r.code = ran.code;
    for (const QByteArray &line : ran.out.split('\n'))
        if (!line.isEmpty())
            r.lines << QJsonDocument::fromJson(line).object();
    const QByteArray err = ran.err;
    // QVERIFY returns only from the lambda, so a printed password fails the test while run still
    // returns its result; only the error output is searched.
    if (!password.isEmpty())
        [&] { QVERIFY2(!err.contains(password.toUtf8()), "the password was printed"); }();
    return r;
}

void TestHeadless::logon_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("password");
    const QStringList mark{u"--headless"_s, u"--mark-all"_s, u"--user"_s, InitialUserName()};
    const QStringList gen{u"--headless"_s, u"--generate"_s, u"sequential"_s,  u"--digits"_s,
                          u"4"_s,          u"--user"_s,     InitialUserName()};
    QTest::newRow("markbench wrong password")
        << u"markbench"_s << mark << QByteArray("MARKBENCH_PASSWORD") << u"wrong-secret"_s;
    QTest::newRow("markbench no password")
        << u"markbench"_s << mark << QByteArray("MARKBENCH_PASSWORD") << QString();
    // The right password is given under ticketgen's variable, so markbench finds none of its own.
    QTest::newRow("markbench other program's variable")
        << u"markbench"_s << mark << QByteArray("TICKETGEN_PASSWORD") << InitialUserPassword();
    QTest::newRow("ticketgen wrong password")
        << u"ticketgen"_s << gen << QByteArray("TICKETGEN_PASSWORD") << u"wrong-secret"_s;
    QStringList unknownUser = gen;
    unknownUser.last() = u"nobody"_s;
    QTest::newRow("ticketgen unknown user")
        << u"ticketgen"_s << unknownUser << QByteArray("TICKETGEN_PASSWORD") << InitialUserPassword();
}

void TestHeadless::logon()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, variable);
    QFETCH(QString, password);
    const TRun r = run(program, args, variable.constData(), password);
    // Each failed logon case must end with exit code 3 and no JSON line printed.
    QCOMPARE(r.code, 3);
    QVERIFY(r.lines.isEmpty());
}

void TestHeadless::markAll()
{
    const TRun r = run(u"markbench"_s, {u"--headless"_s, u"--mark-all"_s, u"--user"_s, InitialUserName()},
                       "MARKBENCH_PASSWORD", InitialUserPassword());
    QCOMPARE(r.code, 0);
    // The figures follow from initTestCase: the first line is the class with its two stored
    // sheets, the second the totals, with 2 marked, 2 left and 1 missing for the student without a
    // sheet.
    QCOMPARE(r.lines.size(), 2);
    QCOMPARE(r.lines[0].value(u"class"_s).toString(), u"1班"_s);
    QCOMPARE(r.lines[0].value(u"sheets"_s).toInt(), 2);
    QCOMPARE(r.lines[1].value(u"total"_s).toBool(), true);
    QCOMPARE(r.lines[1].value(u"marked"_s).toInt(), 2);
    QCOMPARE(r.lines[1].value(u"left"_s).toInt(), 2);
    QCOMPARE(r.lines[1].value(u"missing"_s).toInt(), 1);
    auto conn = TDbConnection::Open(TDbSettings::Read());
    QVERIFY(conn);
    TExamDb db(conn->Database());
    QCOMPARE((*db.Student(m_classId, 1))->state, 8);
    // Seat 1 replied C and gets the choice's 4 points; seat 2 replied D, and with the operation
    // question unmarked its total is 0.
    QCOMPARE((*db.Student(m_classId, 1))->choice, 4);
    QCOMPARE((*db.Student(m_classId, 2))->total, 0);
    QCOMPARE((*db.Student(m_classId, 3))->state, 5);
}

void TestHeadless::tickets()
{
    const TRun r = run(u"ticketgen"_s,
                       {u"--headless"_s, u"--generate"_s, u"sequential"_s, u"--digits"_s, u"4"_s, u"--user"_s,
                        InitialUserName()},
                       "TICKETGEN_PASSWORD", InitialUserPassword());
    QCOMPARE(r.code, 0);
    auto conn = TDbConnection::Open(TDbSettings::Read());
    QVERIFY(conn);
    TExamDb db(conn->Database());
    // Sequential numbers with four digits follow the seats zero-padded: seat 1 gets 0001, seat 3
    // gets 0003.
    QCOMPARE((*db.Student(m_classId, 1))->allowId, u"0001"_s);
    QCOMPARE((*db.Student(m_classId, 3))->allowId, u"0003"_s);
    const TRun seven = run(u"ticketgen"_s,
                           {u"--headless"_s, u"--generate"_s, u"random"_s, u"--digits"_s, u"7"_s, u"--user"_s,
                            InitialUserName()},
                           "TICKETGEN_PASSWORD", InitialUserPassword());
    // The random run with seven digits must exit with code 2 and leave the numbers of the first
    // run as they were.
    QCOMPARE(seven.code, 2);
    QCOMPARE((*db.Student(m_classId, 1))->allowId, u"0001"_s);
}

void TestHeadless::paperMark()
{
    const QString file = m_dir.filePath(u"one.DJF"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray before = sheet(1, true);
    f.write(before);
    f.close();
    // Marking one sheet file needs no logon: "UNUSED" is only removed from the environment and no
    // password is given.
    const TRun r = run(u"examtool"_s, {u"paper"_s, u"mark"_s, file}, "UNUSED", QString());
    QCOMPARE(r.code, 0);
    // One line per question and one for the total: the choice is machine-marked for its 4 points,
    // the operation question is not and carries no score, and the total is 4.
    QCOMPARE(r.lines.size(), 3);
    QCOMPARE(r.lines[0].value(u"machine"_s).toBool(), true);
    QCOMPARE(r.lines[0].value(u"score"_s).toInt(), 4);
    QCOMPARE(r.lines[1].value(u"machine"_s).toBool(), false);
    QVERIFY(!r.lines[1].contains(u"score"_s));
    QCOMPARE(r.lines[2].value(u"total"_s).toInt(), 4);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The sheet file must be byte for byte what was written, so the mark is reported without being
    // saved.
    QCOMPARE(f.readAll(), before); // nothing written
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
