// markbench without a window, with --headless:
//   markbench --headless --mark-all --user NAME          (password in MARKBENCH_PASSWORD)
//   markbench --headless --export-scores DIR --user NAME  (DIR/school/grade/class.TXT)
// Exit codes: 0 done, 1 a run failed, 2 usage, 3 logon failed.
#include "Headless.h"
#include "Djfile.h"
#include "Headlesslogon.h"
#include "Installroot.h"
#include "Markrun.h"
#include "Scores.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Maps the counters of a mark run to JSON keys; each class line and the total line use the same
// keys.
QJsonObject countsJson(const TMarkCounts &c)
{
    return QJsonObject{{u"sheets"_s, c.Sheets},   {u"marked"_s, c.Marked},         {u"left"_s, c.Left},
                       {u"missing"_s, c.Missing}, {u"unreadable"_s, c.Unreadable}, {u"failed"_s, c.Failed}};
}

// Each object becomes one compact JSON line and is flushed at once, so a reader of stdout sees the
// progress class by class.
void printLine(QTextStream &out, const QJsonObject &o)
{
    out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << '\n';
    out.flush();
}

int markAll(TExamDb &db, const QString &user, QTextStream &out, QTextStream &err)
{
    auto settings = OpenSettings();
    TDJFile store;
    // The sheet folder and the temporary root are read from the same settings keys the window
    // uses, and the defaults shown apply when a key is unset.
    const QString root = settings->value(u"DJFile"_s, DefaultFolder(u"学生答卷"_s)).toString();
    if (!store.SetRoot(root)) {
        err << "the answer-sheet folder cannot be made: " << root << '\n';
        return 1;
    }
    QString dirRoot = settings->value(u"DirRoot"_s).toString();
    if (dirRoot.isEmpty())
        dirRoot = BaseFolder();
    TMarkRun run(db, store, dirRoot);
    run.SetMarker(user);
    TMarkCounts total;
    const bool ok = run.MarkAll(
        [&](const TClassRow &cls, const TMarkCounts &c) {
            QJsonObject o{{u"school"_s, cls.school},
                          {u"grade"_s, cls.grade},
                          {u"class"_s, cls.name},
                          {u"classId"_s, cls.id}};
            const QJsonObject counts = countsJson(c);
            for (auto it = counts.begin(); it != counts.end(); ++it)
                o.insert(it.key(), it.value());
            printLine(out, o);
        },
        total);
    // The total line is printed even after a database failure, and "total": true tells it apart
    // from the class lines.
    QJsonObject t = countsJson(total);
    t.insert(u"total"_s, true);
    printLine(out, t);
    if (!ok) {
        err << "database error: " << db.LastError() << '\n';
        return 1;
    }
    // A database failure and any failed sheet both end with exit code 1.
    return total.Failed > 0 ? 1 : 0;
}

int exportScores(TExamDb &db, const QString &folder, QTextStream &out, QTextStream &err)
{
    QList<TScoreColumn> columns;
    // Every score column is exported, in enum order.
    for (int c = 0; c < scColumnCount; ++c)
        columns << TScoreColumn(c);
    const TExportResult r = ExportScores(db, folder, columns);
    printLine(out, QJsonObject{{u"files"_s, r.Files}, {u"skipped"_s, r.Skipped}, {u"ok"_s, r.Ok}});
    if (!r.Ok)
        err << "the export met an error: " << db.LastError() << '\n';
    return r.Ok ? 0 : 1;
}

void usage(QTextStream &err)
{
    err << "usage: markbench --headless --mark-all --user NAME\n"
           "       markbench --headless --export-scores DIR --user NAME\n"
           "       (password in MARKBENCH_PASSWORD)\n";
}

} // namespace

int exam::RunHeadless(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);

    // The program name is dropped. Any unknown argument, or a value option given last without its
    // value, prints the usage and gives code 2.
    const QStringList args = QCoreApplication::arguments().mid(1);
    bool headless = false, markAllRun = false;
    QString user, exportFolder;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == u"--headless"_s)
            headless = true;
        else if (a == u"--mark-all"_s)
            markAllRun = true;
        else if (a == u"--export-scores"_s && i + 1 < args.size())
            exportFolder = args.at(++i);
        else if (a == u"--user"_s && i + 1 < args.size())
            user = args.at(++i);
        else {
            usage(err);
            return 2;
        }
    }
    // Exactly one of --mark-all and --export-scores must be given, together with --headless and a
    // user, so passing both, or neither, also gives code 2.
    if (!headless || markAllRun == !exportFolder.isEmpty() || user.isEmpty()) {
        usage(err);
        return 2;
    }
    THeadlessLogon logon = THeadlessLogon::DbError;
    QString error;
    auto conn = HeadlessLogon(user, "MARKBENCH_PASSWORD", &logon, &error);
    // A failed logon prints the error it reported and gives code 3.
    if (!conn) {
        err << error << '\n';
        return 3;
    }
    TExamDb db(conn->Database());
    return markAllRun ? markAll(db, user, out, err) : exportScores(db, exportFolder, out, err);
}
