// ticketgen without a window, with --headless:
//   ticketgen --headless --generate sequential|random --digits N --user NAME
// (password in TICKETGEN_PASSWORD). N is one of 3, 4, 5, 6, 8, 9, 10: seven-character
// numbers are the console's own. Exit codes: 0 done, 1 failed (nothing changed), 2 usage,
// 3 logon failed.
#include "Headless.h"
#include "Headlesslogon.h"
#include "Tickets.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

using namespace exam;
using namespace Qt::StringLiterals;

int exam::RunHeadless(int argc, char **argv)
{
    // QCoreApplication, not QApplication, so nothing here needs a display.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);

    // mid(1) drops the program's own path, leaving only the options.
    const QStringList args = QCoreApplication::arguments().mid(1);
    bool headless = false;
    QString mode, user;
    int digits = 5;
    bool usageError = false;
    // An option that takes a value consumes the next argument with ++i. An unknown argument, or a
    // value option in last place (for example a trailing "--digits"), sets usageError and stops
    // the loop.
    for (qsizetype i = 0; i < args.size() && !usageError; ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == u"--headless"_s)
            headless = true;
        else if (a == u"--generate"_s && hasValue)
            mode = args.at(++i);
        else if (a == u"--digits"_s && hasValue)
            digits = args.at(++i).toInt();
        else if (a == u"--user"_s && hasValue)
            user = args.at(++i);
        else
            usageError = true;
    }
    // 7 is absent, so "--digits 7" exits with 2 like any other bad length.
    static const QList<int> kDigits{3, 4, 5, 6, 8, 9, 10};
    if (usageError || !headless || user.isEmpty() || (mode != u"sequential"_s && mode != u"random"_s) ||
        !kDigits.contains(digits)) {
        err << "usage: ticketgen --headless --generate sequential|random --digits 3|4|5|6|8|9|10 --user "
               "NAME\n"
               "       (password in TICKETGEN_PASSWORD)\n";
        return 2;
    }
    THeadlessLogon logon = THeadlessLogon::DbError;
    QString error;
    // The logon reads the password from the named environment variable; on failure conn is empty
    // and error holds the text printed before exit 3.
    auto conn = HeadlessLogon(user, "TICKETGEN_PASSWORD", &logon, &error);
    if (!conn) {
        err << error << '\n';
        return 3;
    }
    TExamDb db(conn->Database());
    TTicketBook book(db);
    // No progress callback is passed, so nothing can cancel the run; a false result means every
    // number is unchanged.
    if (!book.BuildTickets(mode == u"random"_s ? bmRandom : bmSequential, digits)) {
        err << "generation failed, every number is as it was: " << db.LastError() << '\n';
        return 1;
    }
    // The student count comes from a fresh query after the build; if that query fails, "students"
    // is -1 while the exit code stays 0, e.g. {"mode":"random","digits":5,"students":-1}.
    const auto rows = db.AllStudents();
    out << QString::fromUtf8(QJsonDocument(QJsonObject{{u"mode"_s, mode},
                                                       {u"digits"_s, digits},
                                                       {u"students"_s, rows ? int(rows->size()) : -1}})
                                 .toJson(QJsonDocument::Compact))
        << '\n';
    return 0;
}
