// The window program's start: refused while the console runs, one instance (a second
// start brings the first, or its logon dialog, forward and ends with 1), the logon (no
// logon: exit code 3), then the main window.
#include "Allowid.h"
#include "Connection.h"
#include "Headless.h"
#include "Programwindow.h"
#include "Singleinstance.h"
#include "Stdbox.h"
#include "Translation.h"

#include <QApplication>

namespace exam
{

using namespace Qt::StringLiterals;

int RunWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    LoadQtTranslation();
    if (TSingleInstance::isRunning(u"TManageDlg"_s)) {
        box::Info(nullptr, u"“考试管理”程序正在运行，不能同时打开“准考证”程序！"_s, u"准考证"_s);
        return 0;
    }
    return RunMainWindow(app, u"TAllowIDDlg"_s, [](std::unique_ptr<TDbConnection> conn) {
        return std::make_unique<TAllowIDDlg>(std::move(conn));
    });
}

} // namespace exam
