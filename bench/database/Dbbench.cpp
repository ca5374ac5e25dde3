// dbbench: prints how the exam database module compares with a plain baseline measured
// in the same run.
//  1. 100 000 student inserts in one transaction: TExamDb::AddStudents against the same
//     prepared INSERT through the sqlite3 C API (both on a fresh file of the same schema).
//  2. One logon check (PBKDF2 verify of the stored hash) against one plain SHA-256.
#include "Accounts.h"
#include "Connection.h"
#include "Examdb.h"
#include "Passwordhash.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace exam;

namespace
{

constexpr int kStudents = 100000;

QList<TStudentRow> MakeRows()
{
    QList<TStudentRow> rows;
    rows.reserve(kStudents);
    for (int i = 0; i < kStudents; ++i) {
        TStudentRow r;
        r.classId = 1 + i / 50;
        r.seat = 1 + i % 50;
        r.name = QStringLiteral("学生%1").arg(i);
        r.allowId = QString::number(1000000 + i);
        r.state = 1;
        rows.append(r);
    }
    return rows;
}

double ModuleInsert(const QString &file, const QList<TStudentRow> &rows)
{
    TDbSettings s;
    s.database = file;
    QString error;
    auto conn = TDbConnection::Open(s, &error);
    if (!conn)
        qFatal("open: %s", qPrintable(error));
    TExamDb db(conn->Database());
    QElapsedTimer t;
    t.start();
    if (!db.AddStudents(rows))
        qFatal("insert: %s", qPrintable(db.LastError()));
    return t.nsecsElapsed() / 1e6;
}

double CInsert(const QString &file, const QList<TStudentRow> &rows)
{
    {
        // Same schema and pragmas as the module's file.
        TDbSettings s;
        s.database = file;
        auto conn = TDbConnection::Open(s);
        if (!conn)
            qFatal("open");
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        qFatal("sqlite3_open");
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    const QByteArray sql =
        QStringLiteral("INSERT INTO Students (班号, 座号, 姓名, 准考证号, 状态, 总成绩, 选择题, 填空题, "
                       "文字录入, 上机操作) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .toUtf8();
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("prepare: %s", sqlite3_errmsg(db));
    for (const TStudentRow &r : rows) {
        // The texts arrive as QString like the module's; converting them is part of the work.
        const QByteArray name = r.name.toUtf8();
        const QByteArray ticket = r.allowId.toUtf8();
        sqlite3_bind_int(st, 1, r.classId);
        sqlite3_bind_int(st, 2, r.seat);
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, ticket.constData(), int(ticket.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 5, r.state);
        for (int c = 6; c <= 10; ++c)
            sqlite3_bind_int(st, c, 0);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("step: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

template <class F> double Best(int runs, F f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, f(i));
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QList<TStudentRow> rows = MakeRows();

    // Runs alternate between the two so that a busy machine slows both alike.
    const int runs = 5;
    double cMs = 1e300, moduleMs = 1e300;
    for (int i = 0; i < runs; ++i) {
        cMs = std::min(cMs, CInsert(dir.filePath(QStringLiteral("c%1.db").arg(i)), rows));
        moduleMs = std::min(moduleMs, ModuleInsert(dir.filePath(QStringLiteral("m%1.db").arg(i)), rows));
    }
    std::printf("inserts: %d students in one transaction, best of %d\n", kStudents, runs);
    std::printf("  sqlite3 C API (baseline): %8.1f ms\n", cMs);
    std::printf("  TExamDb::AddStudents:     %8.1f ms\n", moduleMs);
    std::printf("  ratio module / C API:     %8.2fx (target <= 1.5x)\n", moduleMs / cMs);

    // Logon check: a user with a password hashed at the default cost.
    TDbSettings s;
    s.database = dir.filePath(QStringLiteral("users.db"));
    auto conn = TDbConnection::Open(s);
    if (!conn)
        qFatal("open users");
    TUserAccounts accounts(conn->Database());
    const double logonMs = Best(5, [&](int) {
        QElapsedTimer t;
        t.start();
        if (accounts.CheckLogon(InitialUserName(), InitialUserPassword()) != TUserAccounts::Logon::Ok)
            qFatal("logon failed");
        return t.nsecsElapsed() / 1e6;
    });
    const double shaMs = Best(5, [&](int) {
        QElapsedTimer t;
        t.start();
        volatile auto h =
            QCryptographicHash::hash(InitialUserPassword().toUtf8(), QCryptographicHash::Sha256).size();
        (void)h;
        return t.nsecsElapsed() / 1e6;
    });
    std::printf("logon check (PBKDF2-HMAC-SHA256, %d iterations), best of 5\n", DefaultHashIterations());
    std::printf("  one plain SHA-256 (baseline): %10.4f ms\n", shaMs);
    std::printf("  logon check:                  %10.1f ms (target 50-300 ms)\n", logonMs);
    std::printf("  ratio logon / plain hash:     %10.0fx\n", logonMs / shaMs);
    return 0;
}
