// roomdesk: the exam-room console. Without windows (--headless) it runs an exam from
// command-line values; the window program shares the same session.
#include "Commandline.h"
#include "Consoledebug.h"
#include "Headless.h"
#include "Roomdesk.h"
#include "Translation.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstring>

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
    bool headless = false;
    for (int i = 1; i < argc; ++i)
        headless = headless || std::strcmp(argv[i], "--headless") == 0;
    if (headless) {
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
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"roomdesk"_s);
    QCoreApplication::setApplicationVersion(exam::ExamVersion());
    exam::LoadQtTranslation();
    return exam::RunRoomdesk(parser.isSet(events) ? QStringList{u"--events"_s} : QStringList());
}
