// The window program's start: a question when the console runs, one instance (a second
// start brings the first, or its logon dialog, forward and ends with 1), the logon (no
// logon: exit code 3), then the main window.
#include "Connection.h"
#include "Headless.h"
#include "Inspector.h"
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
    if (TSingleInstance::isRunning(u"TManageDlg"_s) &&
        !box::Ask(nullptr, u"本系统的考试管理程序正在运行，可能会造成不确定的运行结果，\r\n你要继续吗？"_s,
                  u"提示"_s))
        return 0;
    return RunMainWindow(app, u"TInspectorDlg"_s, [](std::unique_ptr<TDbConnection> conn) {
        return std::make_unique<TInspectorDlg>(std::move(conn));
    });
}

} // namespace exam
