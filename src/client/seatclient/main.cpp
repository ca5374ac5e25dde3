// seatclient: the student client. Starts hidden and shows its login window when a console
// has an exam running; only the end of the session ends it.
#include "Commandline.h"
#include "Maindlg.h"
#include "Sessionend.h"
#include "Singleinstance.h"
#include "Startup.h"
#include "Windowclasses.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // The command line is read before the application object exists: --help, --version
    // and a wrong argument need no display.
    QCommandLineParser parser;
    if (const auto end =
            exam::ParseCommandLine(parser, exam::ArgumentsOf(argc, argv), u"usage: seatclient\n"_s))
        return *end;
    exam::TProgramStart start;
    start.name = u"seatclient"_s;
    start.organization = u"VOZurudi"_s;
    start.windowClass = exam::windowclass::Client;
    start.logon = false;
    start.instanceRequired = true;
    start.quitOnLastWindowClosed = false;
    start.run = [](exam::TSingleInstance &instance) {
        exam::TMainDlg main; // hidden until a console answers with an exam running
        QObject::connect(&instance, &exam::TSingleInstance::showRequested, &main,
                         &exam::TMainDlg::SecondStart);
        exam::TSessionEnd sessionEnd;
        QObject::connect(&sessionEnd, &exam::TSessionEnd::Ending, &main, &exam::TMainDlg::EndSession);
        return QApplication::exec();
    };
    return exam::RunWindowProgram(argc, argv, start);
}
