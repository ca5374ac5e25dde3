// examtool db on a fresh installation root: the database it creates opens in the sqlite3
// shell with the six tables, holds no password in the clear, and the listings read it.
#include "Childprocess.h"
#include "Connection.h"
#include "Examdb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;

// Runs examtool's db subcommands against a root in a temporary directory. initTestCase must run
// first: it sets the tool path and the environment that run() and every child process inherit.
class tst_DbCmd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void initAndList();

private:
    QString run(const QStringList &args, int *exitCode = nullptr);
    QTemporaryDir m_root;
    QTemporaryDir m_config;
    QString m_tool;
};

void tst_DbCmd::initTestCase()
{
    // EXAM_TOOLS_DIR names the build directory of the tools. When that variable is unset, the path
    // becomes "/examtool" and the test is skipped.
    m_tool = qEnvironmentVariable("EXAM_TOOLS_DIR") + QStringLiteral("/examtool");
    if (!QFileInfo(m_tool).isExecutable())
        QSKIP("examtool not built");
    // The variables are set in this process so that every examtool started later inherits them.
    // Both point into temporary directories that go away with the test object.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qputenv("EXAM_ROOT", QFile::encodeName(m_root.path()));
}

// Prefixes "db", so callers pass only the subcommand. The exit code is optional, stdout is decoded
// as UTF-8, and stderr is not looked at.
QString tst_DbCmd::run(const QStringList &args, int *exitCode)
{
    const test::TRunResult r = test::RunProgram(m_tool, QStringList{QStringLiteral("db")} + args);
    if (exitCode)
        *exitCode = r.code;
    return QString::fromUtf8(r.out);
}

void tst_DbCmd::initAndList()
{
    int code = -1;
    run({QStringLiteral("init")}, &code);
    QCOMPARE(code, 0);
    const QString file = m_root.filePath(QStringLiteral("Exam.db"));
    QVERIFY(QFileInfo(file).isFile());
    // Every file in the root is scanned, not only Exam.db, so the string must appear in no side
    // file either. The failing file's name is the message.
    for (const QString &f : QDir(m_root.path()).entryList(QDir::Files)) {
        QFile in(m_root.filePath(f));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY2(!in.readAll().contains("mq7uplaxe"), qPrintable(f));
    }
    // Right after init, the user listing holds exactly one name.
    QCOMPARE(run({QStringLiteral("users")}, &code), QStringLiteral("veltrix\n"));
    QCOMPARE(code, 0);

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // The table check is skipped when sqlite3 is not on PATH. .tables lays names out in columns,
    // so the output is split on any whitespace and sorted before comparing.
    if (!shell.isEmpty()) {
        QProcess p;
        p.start(shell, {file, QStringLiteral(".tables")});
        QVERIFY(p.waitForFinished(30000));
        QStringList tables = QString::fromUtf8(p.readAllStandardOutput())
                                 .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        tables.sort();
        QCOMPARE(tables, (QStringList{QStringLiteral("AllowID"), QStringLiteral("Classes"),
                                      QStringLiteral("ClassesBackup"), QStringLiteral("Students"),
                                      QStringLiteral("StudentsBackup"), QStringLiteral("User")}));
    }

    {
        // The connection lives only inside this block, so it is closed before examtool reads the
        // file again.
        TDbSettings s;
        s.database = file;
        auto conn = TDbConnection::Open(s);
        QVERIFY(conn);
        TExamDb db(conn->Database());
        // The school name carries a single quote, so the listings below must pass it through as it
        // stands.
        QVERIFY(db.SaveStudentState(
            TSeatKey{QStringLiteral("一中'"), QStringLiteral("初一"), QStringLiteral("2班"), 8}, 5,
            QStringLiteral("1230001"), QStringLiteral("张三")));
    }
    // A class row is the id, then school, grade and class, tab-separated. The id 1 is the first
    // class this fresh database made.
    QCOMPARE(run({QStringLiteral("classes")}), QStringLiteral("1\t一中'\t初一\t2班\n"));
    // A student row is the class id, seat, name, ticket, state, then a trailing 0. Without a class
    // id, the same row comes out.
    QCOMPARE(run({QStringLiteral("students"), QStringLiteral("1")}),
             QStringLiteral("1\t8\t张三\t1230001\t5\t0\n"));
    QCOMPARE(run({QStringLiteral("students")}), QStringLiteral("1\t8\t张三\t1230001\t5\t0\n"));
    // An unknown class id gives empty output. A non-numeric id gives exit code 2.
    QCOMPARE(run({QStringLiteral("students"), QStringLiteral("2")}), QString());
    run({QStringLiteral("students"), QStringLiteral("x")}, &code);
    QCOMPARE(code, 2);
}

QTEST_GUILESS_MAIN(tst_DbCmd)
#include "tst_dbcmd.moc"
