// examload: a simulated classroom against a running console. Prints the latency
// percentiles of login, download and hand-in and the throughput; exits 0 only when every
// client's sheet was acknowledged.
#include "Classroom.h"
#include "Commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>

#include <optional>

#include <climits>
#include <cstdio>

using namespace examload;
using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Printed on a bad command line and handed to ParseCommandLine as the help text.
const char kUsage[] =
    "usage: examload --clients N [--first-address 127.0.0.10] (--discovery | --console ADDR)\n"
    "         (--class GRADE CLASS --first-seat S | --tickets FILE | --grade GRADE --class-name CLASS)\n"
    "         [--school NAME] [--folder-bytes B] [--scratch DIR] [--timeout SECONDS] [--register]\n"
    "         [--prepared] [--reconnect-storm] [--rejoin]\n"
    "         [--hold N]   the first N clients hand in only when the console forces it\n"
    "         [--answer-secs N]   each client answers its paper for N seconds before handing in\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return ExitUsage;
}

// The member pointer picks which phase to summarise; negative times (not reached) are left out, so
// n counts the clients that reached it. Example: 120, -1, 80 gives n 2, p50 80, p90 120.
void phase(QTextStream &out, const char *name, const QList<TClientResult> &results,
           qint64 TClientResult::*field)
{
    QList<qint64> ms;
    for (const TClientResult &r : results)
        if (r.*field >= 0)
            ms << r.*field;
    out << name << " ms: n " << ms.size() << " p50 " << Percentile(ms, 50) << " p90 " << Percentile(ms, 90)
        << " p99 " << Percentile(ms, 99) << " max " << Percentile(ms, 100) << '\n';
}

// Reads the run's values from the parsed command line; nothing (the usage printed) when
// they do not fit.
std::optional<TLoadConfig> readConfig(const QCommandLineParser &parser)
{
    const auto failUsage = [] {
        usage();
        return std::optional<TLoadConfig>();
    };
    TLoadConfig c;
    // Each value is checked as it is taken; the first one that does not fit ends the run.
    QString bad;
    // Skips options not given and every option after the first bad one; the value is parsed as
    // qint64, checked against the range and then narrowed to the field's type. Example: --clients
    // 0 makes "--clients" the bad argument.
    const auto number = [&](const char *name, auto *out, auto min, auto max) {
        const QString option = QString::fromLatin1(name);
        if (!parser.isSet(option) || !bad.isEmpty())
            return;
        bool ok = false;
        const qint64 v = parser.value(option).toLongLong(&ok);
        if (!ok || v < qint64(min) || v > qint64(max))
            bad = u"--"_s + option;
        else
            *out = std::remove_reference_t<decltype(*out)>(v);
    };
    number("clients", &c.clients, 1, 1000);
    number("first-seat", &c.firstSeat, INT_MIN, INT_MAX);
    // At most 64 MiB (64 << 20 = 67108864 bytes).
    number("folder-bytes", &c.folderBytes, 0, qint64(64) << 20);
    number("timeout", &c.timeoutSecs, INT_MIN, INT_MAX);
    number("hold", &c.hold, 0, INT_MAX);
    number("answer-secs", &c.answerSecs, 0, 24 * 3600);
    // Must parse and be IPv4, since each client's address is this one's IPv4 value plus its index.
    if (parser.isSet(u"first-address"_s) && bad.isEmpty() &&
        (!c.firstAddress.setAddress(parser.value(u"first-address"_s)) ||
         c.firstAddress.protocol() != QAbstractSocket::IPv4Protocol))
        bad = u"--first-address"_s;
    // Only the first bad argument is reported.
    if (!bad.isEmpty()) {
        std::fprintf(stderr, "examload: bad argument %s\n", qPrintable(bad));
        return failUsage();
    }
    c.console = parser.value(u"console"_s);
    c.registerFirst = parser.isSet(u"register"_s);
    c.prepared = parser.isSet(u"prepared"_s);
    c.reconnectStorm = parser.isSet(u"reconnect-storm"_s);
    c.rejoin = parser.isSet(u"rejoin"_s);
    const bool discovery = parser.isSet(u"discovery"_s);
    if (parser.isSet(u"class-name"_s))
        c.className = parser.value(u"class-name"_s);
    if (parser.isSet(u"school"_s))
        c.school = parser.value(u"school"_s);
    if (parser.isSet(u"scratch"_s))
        c.scratch = parser.value(u"scratch"_s);
    // One way to log in: --class GRADE CLASS (the class is the one positional argument),
    // --tickets FILE, or --grade GRADE with --class-name CLASS.
    const QStringList names = parser.optionNames();
    // optionNames lists an option once per occurrence, so a login option given twice also counts
    // as more than one mode.
    const auto loginModes = names.count(u"class"_s) + names.count(u"tickets"_s) + names.count(u"grade"_s);
    const QStringList rest = parser.positionalArguments();
    // Exactly one positional argument with --class, none otherwise: "--class 7 3" gives grade 7
    // and class 3; a surplus argument is named.
    if (rest.size() != (parser.isSet(u"class"_s) ? 1 : 0)) {
        if (!rest.isEmpty())
            std::fprintf(stderr, "examload: bad argument %s\n", qPrintable(rest.constLast()));
        return failUsage();
    }
    if (parser.isSet(u"class"_s)) {
        c.login = TLoadConfig::ByClass;
        c.grade = parser.value(u"class"_s);
        c.className = rest.constFirst();
    } else if (parser.isSet(u"tickets"_s)) {
        c.login = TLoadConfig::ByTicket;
    } else if (parser.isSet(u"grade"_s)) {
        c.login = TLoadConfig::ByGrade;
        c.grade = parser.value(u"grade"_s);
    }
    // Needs one login mode and exactly one of --discovery and --console; an empty --console value
    // counts as no console.
    if (loginModes != 1 || discovery == !c.console.isEmpty())
        return failUsage();
    return c;
}

// --tickets FILE: one ticket per line, at least one per client. False (reported) when the
// file cannot be read or holds too few.
bool readTickets(TLoadConfig &c, const QString &ticketFile)
{
    // Lines are trimmed and blank ones skipped; tickets beyond the client count go unused.
    QFile f(ticketFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "examload: %s: %s\n", qPrintable(ticketFile), qPrintable(f.errorString()));
        return false;
    }
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (!line.isEmpty())
            c.tickets << line;
    }
    if (c.tickets.size() < c.clients) {
        std::fprintf(stderr, "examload: %s holds %lld tickets for %d clients\n", qPrintable(ticketFile),
                     qint64(c.tickets.size()), c.clients);
        return false;
    }
    return true;
}

// The run's figures on stdout; the number of clients acknowledged.
qsizetype printReport(const TClassroom &room)
{
    // Each failed client is listed by its 1-based number; bytes sum downloads and uploads for the
    // throughput line.
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    const auto &results = room.Results();
    int acknowledged = 0;
    qint64 bytes = 0;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const TClientResult &r = results.at(i);
        bytes += r.bytesDown + r.bytesUp;
        if (r.acknowledged)
            ++acknowledged;
        else
            out << "client " << (i + 1) << " failed: " << r.failure << '\n';
    }
    int rejoins = 0;
    for (const TClientResult &r : results)
        rejoins += r.rejoins;
    out << "clients " << results.size() << " acknowledged " << acknowledged << " rejoined " << rejoins << '\n';
    // Which console each client talked to: with discovery, the one whose answer came first.
    QMap<QString, int> consoles;
    // QMap prints the consoles in key order; clients that found none are counted under "none".
    for (const TClientResult &r : results)
        ++consoles[r.console.isEmpty() ? u"none"_s : r.console];
    out << "consoles";
    for (auto it = consoles.cbegin(); it != consoles.cend(); ++it)
        out << ' ' << it.key() << ' ' << it.value();
    out << '\n';
    phase(out, "discovery", results, &TClientResult::discovery);
    phase(out, "login", results, &TClientResult::login);
    phase(out, "download", results, &TClientResult::download);
    phase(out, "hand-in", results, &TClientResult::handIn);
    const double secs = double(room.ElapsedMs()) / 1000.0;
    // Throughput divides the client count by the run's seconds: 40 clients in 8 s print 5.00; 0
    // when no time passed.
    out << "total s " << QString::number(secs, 'f', 3) << " throughput clients/s "
        << QString::number(secs > 0 ? results.size() / secs : 0, 'f', 2) << " MiB/s "
        << QString::number(secs > 0 ? double(bytes) / 1048576.0 / secs : 0, 'f', 2) << '\n';
    // The storm line appears only when a storm ran.
    if (room.StormMs() >= 0)
        out << "reconnect storm ms " << room.StormMs() << " (all " << results.size()
            << " dropped, re-identified and acknowledged)\n";
    out.flush();
    return acknowledged;
}

} // namespace

int main(int argc, char **argv)
{
    // A core application: no window, so no display whatever QT_QPA_PLATFORM says.
    exam::PrepareToolEnvironment();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"examload"_s);
    QCommandLineParser parser;
    // These options take a value; the ones below are plain flags.
    for (const char *name : {"clients", "first-address", "console", "class", "first-seat", "tickets", "grade",
                             "class-name", "school", "folder-bytes", "scratch", "timeout", "hold",
                             "answer-secs"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), u"value"_s));
    for (const char *name : {"register", "prepared", "reconnect-storm", "discovery", "rejoin"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    parser.addPositionalArgument(u"CLASS"_s, u"the class after --class GRADE"_s);
    if (const auto end = ParseCommandLine(parser, QCoreApplication::arguments(), QString::fromLatin1(kUsage)))
        return *end;
    auto config = readConfig(parser);
    if (!config)
        return ExitUsage;
    TLoadConfig &c = *config;
    // Tickets are read after the config because their count is checked against --clients.
    if (c.login == TLoadConfig::ByTicket && !readTickets(c, parser.value(u"tickets"_s)))
        return ExitFailed;
    // The temporary directory lives until main returns, so the client folders below it last
    // through the run; it is used only without --scratch.
    QTemporaryDir scratch;
    if (c.scratch.isEmpty())
        c.scratch = scratch.path();

    TClassroom room(c);
    // Run fails only when a student folder cannot be prepared.
    if (const exam::TResult<void> ran = room.Run(); !ran) {
        std::fprintf(stderr, "examload: %s\n", qPrintable(ran.Text()));
        return ExitFailed;
    }
    const qsizetype acknowledged = printReport(room);
    // Success only when every client's sheet was acknowledged.
    return acknowledged == room.Results().size() ? ExitOk : ExitFailed;
}
