// The window program's start: a question when the console runs, one instance (a second
// start brings the first, or its logon dialog, forward and ends with 1), the logon (no
// logon: exit code 3), then the main window.
#include "Connection.h"
#include "Headless.h"
#include "Inspector.h"
#include "Logondlg.h"
#include "Bringforward.h"
#include "Singleinstance.h"
#include "Stdbox.h"

#include <QApplication>

namespace exam
{

using namespace Qt::StringLiterals;

int RunWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (TSingleInstance::isRunning(u"TManageDlg"_s) &&
        !box::Ask(nullptr, u"本系统的考试管理程序正在运行，可能会造成不确定的运行结果，\r\n你要继续吗？"_s,
                  u"提示"_s))
        return 0;
    TSingleInstance instance(u"TInspectorDlg"_s);
    if (instance.claim() == TSingleInstance::Claim::AlreadyRunning)
        return 1;
    TInspectorDlg *mainWindow = nullptr;
    QObject::connect(&instance, &TSingleInstance::showRequested, &app,
                     [&mainWindow] { BringForward(mainWindow); });
    if (!RunLogon())
        return 3;
    QString error;
    auto conn = TDbConnection::Open(TDbSettings::Read(), &error);
    if (!conn) {
        box::Error(nullptr, error);
        return 1;
    }
    TInspectorDlg window(std::move(conn));
    mainWindow = &window;
    window.show();
    const int rc = app.exec();
    mainWindow = nullptr;
    return rc;
}

} // namespace exam
