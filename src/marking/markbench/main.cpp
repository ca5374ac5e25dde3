// markbench: the marking program. Without arguments the window program (TInspectorDlg);
// with --headless ... the machine marking or the score export without a window (see
// Headlessmarking.cpp, which reads the command line and answers --help and --version).
#include "Headlessmarking.h"
#include "Inspectordlg.h"
#include "Startup.h"
#include "Windowclasses.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    if (argc > 1)
        return exam::RunHeadless(argc, argv);
    exam::TProgramStart start;
    start.name = u"markbench"_s;
    start.windowClass = exam::windowclass::Marking;
    start.run = exam::WindowOnMainDatabase<exam::TInspectorDlg>();
    return exam::RunWindowProgram(argc, argv, start);
}
