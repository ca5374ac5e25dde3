// examtool GROUP COMMAND ARGS...: dispatches to the command groups listed below.
#include "Commands.h"
#include "Papercmd.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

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
