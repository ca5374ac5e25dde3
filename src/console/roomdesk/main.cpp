// roomdesk: the exam-room console. Without windows (--headless) it runs an exam from
// command-line values; the window program shares the same session.
#include "Commandline.h"
#include "Consoledebug.h"
#include "Headlessconsole.h"
#include "Roomdesk.h"
#include "Startup.h"
#include "Windowclasses.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace
{

const char kWindowUsage[] = "usage: roomdesk [--events]\n"
                            "  --events   also print the roster, sheet and ready events as JSON lines\n"
                            "       roomdesk --headless ... (roomdesk --headless --help)\n";

int runHeadless(QCoreApplication &app)
{
    QStringList args = QCoreApplication::arguments().mid(1);
    args.removeOne(u"--headless"_s);
    exam::THeadlessConsole console;
    const int code = console.Start(args);
    if (code >= 0)
        return code;
    QObject::connect(&console, &exam::THeadlessConsole::Finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // No text a log line prints (a pupil's name, a machine name) can split the line.
    exam::InstallLogEscaping();
    if (exam::HeadlessRequested(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"roomdesk"_s);
        QCoreApplication::setApplicationVersion(exam::ExamVersion());
        return runHeadless(app);
    }
    // The window program's command line is read before its application object exists:
    // --help, --version and a wrong argument need no display.
    QCommandLineParser parser;
    const QCommandLineOption events(u"events"_s);
    parser.addOption(events);
    if (const auto end =
            exam::ParseCommandLine(parser, exam::ArgumentsOf(argc, argv), QString::fromUtf8(kWindowUsage)))
        return *end;
    exam::TProgramStart start;
    start.name = u"roomdesk"_s;
    start.windowClass = exam::windowclass::Console;
    start.run = [withEvents = parser.isSet(events)](exam::TSingleInstance &instance) {
        return exam::RunConsoleWindow(instance, withEvents);
    };
    return exam::RunWindowProgram(argc, argv, start);
}
