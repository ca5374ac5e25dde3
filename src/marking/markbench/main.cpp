// markbench: the marking program. Without arguments the window program (TInspectorDlg);
// with --headless ... the machine marking or the score export without a window (see
// Headlessmarking.cpp, which reads the command line and answers --help and --version).
#include "Connection.h"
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
    start.rivals = {{exam::windowclass::Console, exam::TRival::TRule::AskToGoOn,
                     u"本系统的考试管理程序正在运行，可能会造成不确定的运行结果，\r\n你要继续吗？"_s,
                     u"提示"_s, exam::MsgIcon::Question, exam::ExitOk}};
    start.run = [](exam::TSingleInstance &instance) {
        return exam::RunOnMainDatabase(instance, [](std::unique_ptr<exam::TDbConnection> conn) {
            return std::make_unique<exam::TInspectorDlg>(std::move(conn));
        });
    };
    return exam::RunWindowProgram(argc, argv, start);
}
