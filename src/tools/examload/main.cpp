// examload: a simulated classroom against a running console. Prints the latency
// percentiles of login, download and hand-in and the throughput; exits 0 only when every
// client's sheet was acknowledged.
#include "Classroom.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace examload;

namespace
{

const char kUsage[] =
    "usage: examload --clients N [--first-address 127.0.0.10] (--discovery | --console ADDR)\n"
    "         (--class GRADE CLASS --first-seat S | --tickets FILE | --grade GRADE --class-name CLASS)\n"
    "         [--school NAME] [--folder-bytes B] [--scratch DIR] [--timeout SECONDS] [--register]\n"
    "         [--prepared] [--reconnect-storm]\n"
    "         [--hold N]   the first N clients hand in only when the console forces it\n";

// Qt warns on stderr when XDG_RUNTIME_DIR is not set (a plain root shell) and falls back
// to /tmp/runtime-<user>. The same folder is prepared here, private to this user, so the
// output a script reads stays clean; anything unexpected there is left for Qt to report.
void prepareRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const struct passwd *pw = getpwuid(geteuid());
    if (!pw)
        return;
    const QByteArray dir = QByteArray("/tmp/runtime-") + pw->pw_name;
    if (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat st = {};
    if (lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 0777) != 0700)
        return;
    qputenv("XDG_RUNTIME_DIR", dir);
}

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    prepareRuntimeDir();
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    TLoadConfig c;
    bool discovery = false;
    QString ticketFile;
    int loginModes = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool has1 = i + 1 < args.size();
        bool ok = true;
        if (a == u"--clients" && has1) {
            c.clients = args.at(++i).toInt(&ok);
            ok = ok && c.clients > 0 && c.clients <= 1000;
        } else if (a == u"--first-address" && has1) {
            ok = c.firstAddress.setAddress(args.at(++i)) &&
                 c.firstAddress.protocol() == QAbstractSocket::IPv4Protocol;
        } else if (a == u"--console" && has1) {
            c.console = args.at(++i);
        } else if (a == u"--register") {
            c.registerFirst = true;
        } else if (a == u"--prepared") {
            c.prepared = true;
        } else if (a == u"--reconnect-storm") {
            c.reconnectStorm = true;
        } else if (a == u"--discovery") {
            discovery = true;
        } else if (a == u"--class" && i + 2 < args.size()) {
            c.login = TLoadConfig::ByClass;
            c.grade = args.at(++i);
            c.className = args.at(++i);
            ++loginModes;
        } else if (a == u"--first-seat" && has1) {
            c.firstSeat = args.at(++i).toInt(&ok);
        } else if (a == u"--tickets" && has1) {
            c.login = TLoadConfig::ByTicket;
            ticketFile = args.at(++i);
            ++loginModes;
        } else if (a == u"--grade" && has1) {
            c.login = TLoadConfig::ByGrade;
            c.grade = args.at(++i);
            ++loginModes;
        } else if (a == u"--class-name" && has1) {
            c.className = args.at(++i);
        } else if (a == u"--school" && has1) {
            c.school = args.at(++i);
        } else if (a == u"--folder-bytes" && has1) {
            c.folderBytes = args.at(++i).toLongLong(&ok);
            ok = ok && c.folderBytes >= 0 && c.folderBytes <= (qint64(64) << 20);
        } else if (a == u"--scratch" && has1) {
            c.scratch = args.at(++i);
        } else if (a == u"--timeout" && has1) {
            c.timeoutSecs = args.at(++i).toInt(&ok);
        } else if (a == u"--hold" && has1) {
            c.hold = args.at(++i).toInt(&ok);
            ok = ok && c.hold >= 0;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "examload: bad argument %s\n", qPrintable(a));
            return usage();
        }
    }
    // "--grade G --class-name C" counts once even if --class-name came first.
    if (loginModes != 1 || discovery == !c.console.isEmpty())
        return usage();
    if (c.login == TLoadConfig::ByTicket) {
        QFile f(ticketFile);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "examload: %s: %s\n", qPrintable(ticketFile), qPrintable(f.errorString()));
            return 1;
        }
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (!line.isEmpty())
                c.tickets << line;
        }
        if (c.tickets.size() < c.clients) {
            std::fprintf(stderr, "examload: %s holds %lld tickets for %d clients\n", qPrintable(ticketFile),
                         qint64(c.tickets.size()), c.clients);
            return 1;
        }
    }
    QTemporaryDir scratch;
    if (c.scratch.isEmpty())
        c.scratch = scratch.path();

    TClassroom room(c);
    QString error;
    if (!room.Run(&error)) {
        std::fprintf(stderr, "examload: %s\n", qPrintable(error));
        return 1;
    }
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
    out << "clients " << results.size() << " acknowledged " << acknowledged << '\n';
    phase(out, "login", results, &TClientResult::login);
    phase(out, "download", results, &TClientResult::download);
    phase(out, "hand-in", results, &TClientResult::handIn);
    const double secs = double(room.ElapsedMs()) / 1000.0;
    out << "total s " << QString::number(secs, 'f', 3) << " throughput clients/s "
        << QString::number(secs > 0 ? results.size() / secs : 0, 'f', 2) << " MiB/s "
        << QString::number(secs > 0 ? double(bytes) / 1048576.0 / secs : 0, 'f', 2) << '\n';
    if (room.StormMs() >= 0)
        out << "reconnect storm ms " << room.StormMs() << " (all " << results.size()
            << " dropped, re-identified and acknowledged)\n";
    out.flush();
    return acknowledged == results.size() ? 0 : 1;
}
