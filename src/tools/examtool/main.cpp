// examtool GROUP COMMAND ARGS...: dispatches to the command groups listed below.
#include "Commandline.h"
#include "Commands.h"
#include "Djbcmd.h"
#include "Papercmd.h"
#include "Papersetcmd.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace examtool;
using namespace Qt::StringLiterals;

namespace
{

// One line per command group; each group's source file defines its function.
// clang-format off
const Group kGroups[] = {
    {"paper", paperGroup, kPaperUsage},
    {"paperset", PapersetCommand, kPapersetUsage},
    {"djb", DjbCommand, kDjbUsage},
    {"db", DbCommand, kDbUsage},
    {nullptr, nullptr, nullptr},
};
// clang-format on

QString usageText()
{
    QString text = u"usage:\n"_s;
    for (const Group &g : kGroups)
        if (g.name)
            text += QString::fromUtf8(g.usage) + u'\n';
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // A core application: no window is ever shown, so no display is needed whatever
    // QT_QPA_PLATFORM says (question pictures are read and written as QImage, which needs
    // no platform).
    exam::PrepareToolEnvironment();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"examtool"_s);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    Io io{out, err};

    // The group's own arguments (options such as --folder among them) go to the group.
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addPositionalArgument(u"GROUP"_s, u"paper, paperset, djb or db"_s);
    if (const auto end = exam::ParseCommandLine(parser, QCoreApplication::arguments(), usageText()))
        return *end;
    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        err << usageText();
        return exam::ExitUsage;
    }
    const QString group = args.takeFirst();
    for (const Group &g : kGroups) {
        if (g.name && group == QLatin1String(g.name))
            return g.run(args, io);
    }
    err << "unknown command group: " << group << '\n';
    err << usageText();
    return exam::ExitUsage;
}
