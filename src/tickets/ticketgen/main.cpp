// ticketgen: admission-ticket numbers. Without arguments the window program (TAllowIDDlg);
// with --headless ... the generation without a window (see Headless.cpp).
#include "Headless.h"

int main(int argc, char **argv)
{
    return argc > 1 ? exam::RunHeadless(argc, argv) : exam::RunWindow(argc, argv);
}
