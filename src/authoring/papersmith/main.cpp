// papersmith: the authoring program. The teacher logs on first (exit code 3 when he does
// not); argument 1, when given, is a paper-set file opened once the window shows.
#include "Commandline.h"
#include "Logondlg.h"
#include "Proposition.h"
#include "Translation.h"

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
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"papersmith"_s);
    exam::LoadQtTranslation();
    if (!exam::RunLogon())
        return exam::ExitLogon;
    exam::TPropositionDlg window;
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty() && !files.constFirst().isEmpty())
        window.OpenOnShow(files.constFirst());
    window.show();
    return app.exec();
}
