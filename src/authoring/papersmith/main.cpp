// papersmith: the authoring program. One instance; the teacher logs on first (exit code 3
// when he does not); argument 1, when given, is a paper-set file opened once the window shows.
#include "Bringforward.h"
#include "Commandline.h"
#include "Proposition.h"
#include "Singleinstance.h"
#include "Startup.h"
#include "Windowclasses.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // The command line is read before the application object exists: --help, --version
    // and a wrong argument need no display.
    QCommandLineParser parser;
    parser.addPositionalArgument(u"FILE"_s, u"a paper-set file to open"_s);
    if (const auto end =
            exam::ParseCommandLine(parser, exam::ArgumentsOf(argc, argv),
                                   u"usage: papersmith [FILE]   FILE: a paper-set file to open\n"_s))
        return *end;
    exam::TProgramStart start;
    start.name = u"papersmith"_s;
    start.windowClass = exam::windowclass::Authoring;
    start.run = [&parser](exam::TSingleInstance &instance) {
        exam::TPropositionDlg window;
        QObject::connect(&instance, &exam::TSingleInstance::showRequested, &window,
                         [&window] { exam::BringForward(&window); });
        const QStringList files = parser.positionalArguments();
        if (!files.isEmpty() && !files.constFirst().isEmpty())
            window.OpenOnShow(files.constFirst());
        window.show();
        return QApplication::exec();
    };
    return exam::RunWindowProgram(argc, argv, start);
}
