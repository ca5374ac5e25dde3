// ticketgen: admission-ticket numbers. Without arguments the window program (TAllowIDDlg);
// with --headless ... the generation without a window (see Headlesstickets.cpp, which reads
// the command line, answers --help and --version and checks the values).
#include "Allowid.h"
#include "Headlesstickets.h"
#include "Startup.h"
#include "Windowclasses.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    if (argc > 1)
        return exam::RunHeadless(argc, argv);
    exam::TProgramStart start;
    start.name = u"ticketgen"_s;
    start.windowClass = exam::windowclass::Tickets;
    start.run = exam::WindowOnMainDatabase<exam::TAllowIDDlg>();
    return exam::RunWindowProgram(argc, argv, start);
}
