// ticketgen: admission-ticket numbers. Without arguments the window program (TAllowIDDlg);
// with --headless ... the generation without a window (see Headless.cpp, which reads the
// command line, answers --help and --version and checks the values).
#include "Headless.h"

int main(int argc, char **argv)
{
    return argc > 1 ? exam::RunHeadless(argc, argv) : exam::RunWindow(argc, argv);
}
