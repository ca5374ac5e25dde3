// A whole exam on the deployment's road: every program reaches the database through the
// ODBC data source "Exam", which scripts/services/unixodbc.sh points at the throw-away
// PostgreSQL cluster. examtool makes the database, roomdesk --headless runs the exam for a
// class of 30 played by examload, markbench --headless marks every sheet and ticketgen
// --headless gives every pupil an admission ticket. The connection accounts and the initial
// password are settings the test writes; nothing built in is needed.
#include "../console/Sessionfixture.h"
#include "Childprocess.h"
#include "Consoleevents.h"
#include "Testports.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

#include <csignal>

using namespace exam;
using namespace Qt::StringLiterals;
using namespace fixture;

namespace
{

const QString kPassword = QStringLiteral("odbc-Prüfung");

// A paper of one choice question, which the machine marks whole: every pupil ends in 7.
QByteArray OneChoicePaper()
{
    TSubjects s;
    s.SetHeaderText(htTitle, ToGbk(u"期中"_s));
    const qint32 c = GroupGUID(qkChoice) + 1;
    s.AddQuestion(qkChoice, c);
    s.SetChoice(c, 2, ToGbk(u"计算机的核心部件是："_s), "CPU", "RAM", "ROM", "IO", "A");
    QByteArray out;
    s.Save(out);
    return out;
}

} // namespace

class tst_OdbcExam : public QObject
{
    Q_OBJECT
private slots:
    void classOf30OverOdbcPostgres();

private:
    int tool(const QString &name, const QStringList &args, QByteArray *out = nullptr,
             const QString &passwordVariable = QString());

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

int tst_OdbcExam::tool(const QString &name, const QStringList &args, QByteArray *out,
                       const QString &passwordVariable)
{
    QProcessEnvironment e = m_env;
    if (!passwordVariable.isEmpty())
        e.insert(passwordVariable, kPassword);
    const exam::test::TRunResult r = exam::test::RunProgram(exam::test::ToolPath(name), args, e, 180000);
    if (out)
        *out = r.out;
    if (!r.err.isEmpty())
        qInfo("%s: %s", qPrintable(name), r.err.constData());
    return r.code;
}

void tst_OdbcExam::classOf30OverOdbcPostgres()
{
    if (!QSqlDatabase::isDriverAvailable(u"QODBC"_s))
        QSKIP("the Qt driver QODBC is not installed");
    const QString dsn = qEnvironmentVariable("EXAM_TEST_ODBC_PG");
    if (dsn.isEmpty())
        QSKIP("no ODBC data source on PostgreSQL (EXAM_TEST_ODBC_PG; scripts/test writes one)");
    QVERIFY(m_dir.isValid());

    // The settings an administrator writes: the data source and its account.
    const QString config = m_dir.filePath(u"config"_s);
    {
        QSettings s(config + u"/VOZurudi.conf"_s, QSettings::IniFormat);
        s.setValue(u"DbDriver"_s, u"QODBC"_s);
        s.setValue(u"DbName"_s, dsn);
        s.setValue(u"DbUser"_s, qEnvironmentVariable("EXAM_TEST_PGUSER"));
        s.setValue(u"DbPassword"_s, qEnvironmentVariable("EXAM_TEST_PGPASSWORD"));
        s.setValue(u"DbUsersUser"_s, qEnvironmentVariable("EXAM_TEST_PGUSER"));
        s.setValue(u"DbUsersPassword"_s, qEnvironmentVariable("EXAM_TEST_PGPASSWORD"));
        s.setValue(u"InitialPassword"_s, kPassword);
        s.sync();
        QCOMPARE(s.status(), QSettings::NoError);
    }
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(u"EXAM_ROOT"_s, m_dir.path());
    m_env.insert(u"XDG_CONFIG_HOME"_s, config);
    static const exam::test::TPortOffset ports; // ports of our own while the test runs
    QVERIFY(ports.isValid());
    m_env.insert(u"EXAM_PORT_OFFSET"_s, QString::number(ports.offset()));
    m_env.insert(u"EXAM_DISCOVERY_ADDR"_s, u"127.0.0.1"_s);

    // The data source's database starts empty (this is its only test).
    {
        auto conn = QSqlDatabase::addDatabase(u"QODBC"_s, u"cleaner"_s);
        conn.setDatabaseName(dsn);
        conn.setUserName(qEnvironmentVariable("EXAM_TEST_PGUSER"));
        conn.setPassword(qEnvironmentVariable("EXAM_TEST_PGPASSWORD"));
        QVERIFY2(conn.open(), qPrintable(conn.lastError().text()));
        QSqlQuery q(conn);
        for (const char *t : {"Classes", "Students", "AllowID", "User", "ClassesBackup", "StudentsBackup"})
            QVERIFY2(q.exec(u"DROP TABLE IF EXISTS \"%1\""_s.arg(QLatin1String(t))),
                     qPrintable(q.lastError().text()));
        q = QSqlQuery();
        conn.close();
    }
    QSqlDatabase::removeDatabase(u"cleaner"_s);

    QByteArray out;
    QCOMPARE(tool(u"examtool"_s, {u"db"_s, u"init"_s}, &out), 0);
    QCOMPARE(tool(u"examtool"_s, {u"db"_s, u"users"_s}, &out), 0);
    QCOMPARE(out, QByteArray("veltrix\n"));
    QCOMPARE(
        tool(u"examtool"_s, {u"db"_s, u"addclass"_s, kSchool, kGrade, kClass, u"30"_s, u"K"_s}, &out),
        0);
    QCOMPARE(out.trimmed(), QByteArray("1"));

    const QString paperSet = m_dir.filePath(u"papers.TX"_s);
    {
        TPaperMuster m;
        QVERIFY(m.CreateFile(paperSet));
        QVERIFY(m.CreateGrade(ToGbk(kGrade)) && m.SelectGrade(ToGbk(kGrade)));
        const QByteArray paper = OneChoicePaper();
        QVERIFY(m.CreatePaper(ToGbk(u"期中"_s)) && m.WritePaper(paper.constData(), paper.size()));
        m.CloseFile();
    }

    // The console runs the exam; examload plays the 30 pupils.
    QProcess console;
    QProcessEnvironment e = m_env;
    e.insert(u"ROOMDESK_PASSWORD"_s, kPassword);
    console.setProcessEnvironment(e);
    console.start(qEnvironmentVariable("EXAM_TOOLS_DIR") + u"/roomdesk"_s,
                  {u"--headless"_s, u"--paper-set"_s, paperSet, u"--school"_s, kSchool, u"--user"_s,
                   u"veltrix"_s, u"--invigilator"_s, u"王老师"_s, u"--listen"_s, u"127.0.0.1"_s,
                   u"--class"_s, kGrade, kClass, u"--paper"_s, u"期中"_s});
    QList<QJsonObject> events;
    auto count = [&](const QString &event) { return test::CountEvents(events, event); };
    test::AwaitReady(console, events, 60000);
    QVERIFY2(count(u"ready"_s) == 1, console.readAllStandardError().constData());
    QCOMPARE(tool(u"examload"_s,
                  {u"--console"_s, u"127.0.0.1"_s, u"--school"_s, kSchool, u"--folder-bytes"_s,
                   u"20000"_s, u"--timeout"_s, u"120"_s, u"--clients"_s, u"30"_s, u"--class"_s, kGrade,
                   kClass, u"--first-seat"_s, u"1"_s},
                  &out),
             0);
    QVERIFY2(out.contains("clients 30 acknowledged 30"), out.constData());
    ::kill(pid_t(console.processId()), SIGTERM);
    QVERIFY(console.waitForFinished(60000));
    test::ReadEvents(console, events);
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 0);
    QCOMPARE(count(u"sheet"_s), 30);
    QCOMPARE(count(u"error"_s), 0);

    // Marking and tickets, each with its own logon.
    QCOMPARE(tool(u"markbench"_s, {u"--headless"_s, u"--mark-all"_s, u"--user"_s, u"veltrix"_s}, &out,
                  u"MARKBENCH_PASSWORD"_s),
             0);
    QCOMPARE(tool(u"ticketgen"_s,
                  {u"--headless"_s, u"--generate"_s, u"sequential"_s, u"--digits"_s, u"6"_s,
                   u"--user"_s, u"veltrix"_s},
                  &out, u"TICKETGEN_PASSWORD"_s),
             0);

    // What the database holds afterwards: every pupil marked (the paper's one choice
    // question is marked by the machine), each with a six-digit ticket of his own.
    QCOMPARE(tool(u"examtool"_s, {u"db"_s, u"students"_s, u"1"_s}, &out), 0);
    const QList<QByteArray> rows = out.trimmed().split('\n');
    QCOMPARE(rows.size(), 30);
    QSet<QByteArray> tickets;
    for (int seat = 1; seat <= 30; ++seat) {
        const QList<QByteArray> f = rows.at(seat - 1).split('\t');
        QCOMPARE(f.value(1).toInt(), seat);
        QCOMPARE(QString::fromUtf8(f.value(2)), u"学生%1"_s.arg(seat, 2, 10, QLatin1Char('0')));
        QCOMPARE(f.value(3).size(), 6);
        QCOMPARE(f.value(4), QByteArray("7"));
        tickets.insert(f.value(3));
    }
    QCOMPARE(tickets.size(), 30);
}

QTEST_GUILESS_MAIN(tst_OdbcExam)
#include "tst_odbcexam.moc"
