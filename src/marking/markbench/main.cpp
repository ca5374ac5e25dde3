// markbench: the marking program. Without arguments the window program (TInspectorDlg);
// with --headless ... the machine marking or the score export without a window (see
// Headless.cpp, which reads the command line and answers --help and --version).
#include "Headless.h"

int main(int argc, char **argv)
{
    return argc > 1 ? exam::RunHeadless(argc, argv) : exam::RunWindow(argc, argv);
}
