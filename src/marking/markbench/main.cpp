// markbench: the marking program. Without arguments the window program (TInspectorDlg);
// with --headless ... the machine marking or the score export without a window (see
// Headless.cpp, which checks how the options go together).
#include "Commandline.h"
#include "Headless.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    const QString usage = u"usage: markbench\n"
                          u"       markbench --headless --mark-all --user NAME\n"
                          u"       markbench --headless --export-scores DIR --user NAME\n"
                          u"       (password in MARKBENCH_PASSWORD)\n"_s;
    if (const auto end =
            exam::CheckCommandLine(argc, argv, u"markbench"_s,
                                   {QCommandLineOption(u"headless"_s), QCommandLineOption(u"mark-all"_s),
                                    QCommandLineOption(u"export-scores"_s, QString(), u"DIR"_s),
                                    QCommandLineOption(u"user"_s, QString(), u"NAME"_s)},
                                   usage))
        return *end;
    return argc > 1 ? exam::RunHeadless(argc, argv) : exam::RunWindow(argc, argv);
}
