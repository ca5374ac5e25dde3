// ticketgen: admission-ticket numbers. Without arguments the window program (TAllowIDDlg);
// with --headless ... the generation without a window (see Headless.cpp, which checks the
// values).
#include "Commandline.h"
#include "Headless.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    const QString usage =
        u"usage: ticketgen\n"
        u"       ticketgen --headless --generate sequential|random --digits 3|4|5|6|8|9|10 --user NAME\n"
        u"       (password in TICKETGEN_PASSWORD)\n"_s;
    const QList<QCommandLineOption> options{QCommandLineOption(u"headless"_s),
                                            QCommandLineOption(u"generate"_s, QString(), u"MODE"_s),
                                            QCommandLineOption(u"digits"_s, QString(), u"N"_s),
                                            QCommandLineOption(u"user"_s, QString(), u"NAME"_s)};
    if (const auto end = exam::CheckCommandLine(argc, argv, u"ticketgen"_s, options, usage))
        return *end;
    return argc > 1 ? exam::RunHeadless(argc, argv) : exam::RunWindow(argc, argv);
}
