// ticketgen without a window, with --headless:
//   ticketgen --headless --generate sequential|random --digits N --user NAME
// (password in TICKETGEN_PASSWORD). N is one of 3, 4, 5, 6, 8, 9, 10: seven-character
// numbers are the console's own. Exit codes (TExitCode): 0 done, 1 failed (nothing changed), 2 usage,
// 3 logon failed.
#include "Headlesstickets.h"
#include "Examdb.h"
#include "Exitcode.h"
#include "Headlesslogon.h"
#include "Tickets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// ticketgen's command line without a window, as its usage shows it.
const QString kHeadlessForm =
    u"ticketgen --headless --generate sequential|random --digits 3|4|5|6|8|9|10 --user NAME\n"
    u"       (password in TICKETGEN_PASSWORD)\n"_s;

TExitCode generate(TExamDb &db, const QString &mode, int digits, QTextStream &out, QTextStream &err)
{
    TTicketBook book(db);
    const auto given = book.BuildTickets(mode == u"random"_s ? bmRandom : bmSequential, digits);
    if (!given) {
        err << "generation failed, every number is as it was: " << db.LastError() << '\n';
        return ExitFailed;
    }
    out << QString::fromUtf8(
               QJsonDocument(
                   QJsonObject{{u"mode"_s, mode}, {u"digits"_s, digits}, {u"students"_s, int(*given)}})
                   .toJson(QJsonDocument::Compact))
        << '\n';
    return ExitOk;
}

} // namespace

int exam::RunHeadless(int argc, char **argv)
{
    THeadlessRun run(argc, argv, u"ticketgen"_s, kHeadlessForm);
    const QCommandLineOption generateMode(u"generate"_s, QString(), u"MODE"_s),
        digitCount(u"digits"_s, QString(), u"N"_s);
    if (const auto end = run.Parse({generateMode, digitCount}))
        return *end;
    const QString mode = run.Args().value(generateMode);
    const int digits = run.Args().isSet(digitCount) ? run.Args().value(digitCount).toInt() : 5;
    static const QList<int> kDigits{3, 4, 5, 6, 8, 9, 10};
    if ((mode != u"sequential"_s && mode != u"random"_s) || !kDigits.contains(digits))
        return run.Usage();
    return run.LoggedOn("TICKETGEN_PASSWORD",
                        [&](TExamDb &db) { return generate(db, mode, digits, run.Out(), run.Err()); });
}
