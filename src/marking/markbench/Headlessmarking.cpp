// markbench without a window, with --headless:
//   markbench --headless --mark-all --user NAME          (password in MARKBENCH_PASSWORD)
//   markbench --headless --export-scores DIR --user NAME  (DIR/school/grade/class.TXT)
// Exit codes (TExitCode): 0 done, 1 a run failed, 2 usage, 3 logon failed.
#include "Headlessmarking.h"
#include "Djfile.h"
#include "Exitcode.h"
#include "Headlesslogon.h"
#include "Installroot.h"
#include "Markrun.h"
#include "Scores.h"
#include "Settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Each counter of a mark run becomes a JSON key; the class lines and the total line share these
// keys.
QJsonObject countsJson(const TMarkCounts &c)
{
    return QJsonObject{{u"sheets"_s, c.Sheets},   {u"marked"_s, c.Marked},         {u"left"_s, c.Left},
                       {u"missing"_s, c.Missing}, {u"unreadable"_s, c.Unreadable}, {u"failed"_s, c.Failed}};
}

// Compact JSON on a single line, flushed right away so progress shows while the run goes on.
void printLine(QTextStream &out, const QJsonObject &o)
{
    out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << '\n';
    out.flush();
}

// Gives ExitFailed when the sheet folder cannot be made, on a database error, or when any sheet
// failed, and ExitOk otherwise.
TExitCode markAll(TExamDb &db, const QString &user, QTextStream &out, QTextStream &err)
{
    auto settings = OpenSettings();
    TDJFile store;
    const QString root = settings->value(u"DJFile"_s, DefaultFolder(u"学生答卷"_s)).toString();
    if (!store.SetRoot(root)) {
        err << "the answer-sheet folder cannot be made: " << root << '\n';
        return ExitFailed;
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
    // The summary line is written before the database check, so it appears on failure too.
    QJsonObject t = countsJson(total);
    t.insert(u"total"_s, true);
    printLine(out, t);
    if (!ok) {
        err << "database error: " << db.LastError() << '\n';
        return ExitFailed;
    }
    return total.Failed > 0 ? ExitFailed : ExitOk;
}

TExitCode exportScores(TExamDb &db, const QString &folder, QTextStream &out, QTextStream &err)
{
    // All columns, in enum order, as the window's default export would check them.
    QList<TScoreColumn> columns;
    for (int c = 0; c < scColumnCount; ++c)
        columns << TScoreColumn(c);
    const TExportResult r = ExportScores(db, folder, columns);
    printLine(out, QJsonObject{{u"files"_s, r.Files}, {u"skipped"_s, r.Skipped}, {u"ok"_s, r.Ok}});
    if (!r.Ok)
        err << "the export met an error: " << db.LastError() << '\n';
    return r.Ok ? ExitOk : ExitFailed;
}

// markbench's command lines without a window, as its usage shows them.
const QString kHeadlessForms = u"markbench --headless --mark-all --user NAME\n"
                               u"       markbench --headless --export-scores DIR --user NAME\n"
                               u"       (password in MARKBENCH_PASSWORD)\n"_s;

} // namespace

int exam::RunHeadless(int argc, char **argv)
{
    THeadlessRun run(argc, argv, u"markbench"_s, kHeadlessForms);
    const QCommandLineOption markAllRun(u"mark-all"_s), exportTo(u"export-scores"_s, QString(), u"DIR"_s);
    // When Parse gives a value, that value is returned as the exit code at once.
    if (const auto end = run.Parse({markAllRun, exportTo}))
        return *end;
    const bool marking = run.Args().isSet(markAllRun);
    const QString exportFolder = run.Args().value(exportTo);
    // Exactly one of the two runs must be chosen; giving both or neither ends with the usage.
    if (marking == !exportFolder.isEmpty())
        return run.Usage();
    // The name of the password variable is passed on, and the lambda picks which run to do.
    return run.LoggedOn("MARKBENCH_PASSWORD", [&](TExamDb &db) {
        return marking ? markAll(db, run.User(), run.Out(), run.Err())
                       : exportScores(db, exportFolder, run.Out(), run.Err());
    });
}
