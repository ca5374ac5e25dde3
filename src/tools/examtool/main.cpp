// examtool GROUP COMMAND ARGS...: dispatches to the command groups listed below.
#include "Commands.h"
#include "Djbcmd.h"
#include "Papercmd.h"
#include "Papersetcmd.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace examtool;

namespace
{

// One line per command group; each group's source file defines its function.
const Group kGroups[] = {
    {"paper", paperGroup, kPaperUsage},
    {"paperset", PapersetCommand, kPapersetUsage},
    {"djb", DjbCommand, kDjbUsage},
    {"db", DbCommand, kDbUsage},
    {nullptr, nullptr, nullptr},
};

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

void printUsage(QTextStream &err)
{
    err << "usage:\n";
    for (const Group &g : kGroups)
        if (g.name)
            err << QString::fromUtf8(g.usage) << '\n';
}

} // namespace

int main(int argc, char **argv)
{
    // Images (question pictures) need QtGui; no window is ever shown.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    prepareRuntimeDir();
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    Io io{out, err};

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        printUsage(err);
        return 2;
    }
    const QString group = args.takeFirst();
    for (const Group &g : kGroups) {
        if (g.name && group == QLatin1String(g.name))
            return g.run(args, io);
    }
    err << "unknown command group: " << group << '\n';
    printUsage(err);
    return 2;
}
