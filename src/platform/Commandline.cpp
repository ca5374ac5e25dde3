/*
 * Shared command-line handling for the programs: ParseCommandLine adds --help and --version,
 * parses, and returns an exit code when the program should stop, or nothing when it goes on.
 * CheckCommandLine feeds it argv with the first argument replaced by the program's given name.
 * PrepareToolEnvironment sets XDG_RUNTIME_DIR for tools when it is unset.
 */
#include "Commandline.h"

#include <QFileInfo>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace exam
{

std::optional<int> CheckCommandLine(int argc, char **argv, const QString &program,
                                    const QList<QCommandLineOption> &options, const QString &usage)
{
    QStringList args = ArgumentsOf(argc, argv);
    // Messages name `program`, not argv[0]; an empty argv still gets a name.
    if (args.isEmpty())
        args << program;
    else
        args.first() = program;
    QCommandLineParser parser;
    parser.addOptions(options);
    return ParseCommandLine(parser, args, usage);
}

QStringList ArgumentsOf(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

void PrepareToolEnvironment()
{
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const struct passwd *pw = getpwuid(geteuid());
    if (!pw)
        return;
    const QByteArray dir = QByteArray("/tmp/runtime-") + pw->pw_name;
    // An existing folder is accepted here; the lstat below decides whether it is usable.
    if (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat st = {};
    // lstat rejects a symlink, a folder owned by another user, or one with other mode bits than
    // 0700; then the variable stays unset.
    if (lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 0777) != 0700)
        return;
    qputenv("XDG_RUNTIME_DIR", dir);
#endif
}

QString ExamVersion()
{
    return QStringLiteral(EXAM_VERSION);
}

std::optional<int> ParseCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                                    const QString &usage)
{
    const QCommandLineOption help(u"help"_s), version(u"version"_s);
    parser.addOption(help);
    parser.addOption(version);
    // The file name only: "/usr/bin/tool" is printed as "tool".
    const QString program = arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();
    if (!parser.parse(arguments)) {
        std::fputs(qPrintable(u"%1: %2\n"_s.arg(program, parser.errorText()) + usage), stderr);
        return ExitUsage;
    }
    // A parse error wins over --help, and --help over --version.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(usage), stdout);
        return ExitOk;
    }
    if (parser.isSet(version)) {
        std::fputs(qPrintable(u"%1 %2\n"_s.arg(program, ExamVersion())), stdout);
        return ExitOk;
    }
    return std::nullopt;
}

} // namespace exam
