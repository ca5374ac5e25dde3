// ticketgen: admission-ticket numbers. Without arguments the window program (TAllowIDDlg);
// with --headless ... the generation without a window (see Headlesstickets.cpp, which reads the
// command line, answers --help and --version and checks the values).
#include "Allowid.h"
#include "Connection.h"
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
    start.rivals = {{exam::windowclass::Console, exam::TRival::TRule::Refuse,
                     u"“考试管理”程序正在运行，不能同时打开“准考证”程序！"_s, u"准考证"_s,
                     exam::MsgIcon::Information, exam::ExitOk}};
    start.run = [](exam::TSingleInstance &instance) {
        return exam::RunOnMainDatabase(instance, [](std::unique_ptr<exam::TDbConnection> conn) {
            return std::make_unique<exam::TAllowIDDlg>(std::move(conn));
        });
    };
    return exam::RunWindowProgram(argc, argv, start);
}
