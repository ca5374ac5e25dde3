// The window program's start: refused while the console runs, one instance (a second
// start brings the first, or its logon dialog, forward and ends with 1), the logon (no
// logon: exit code 3), then the main window.
#include "Allowid.h"
#include "Connection.h"
#include "Headless.h"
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
    if (TSingleInstance::isRunning(u"TManageDlg"_s)) {
        box::Info(nullptr, u"“考试管理”程序正在运行，不能同时打开“准考证”程序！"_s, u"准考证"_s);
        return 0;
    }
    TSingleInstance instance(u"TAllowIDDlg"_s);
    if (instance.claim() == TSingleInstance::Claim::AlreadyRunning)
        return 1;
    TAllowIDDlg *mainWindow = nullptr;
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
    TAllowIDDlg window(std::move(conn));
    mainWindow = &window;
    window.show();
    const int rc = app.exec();
    mainWindow = nullptr;
    return rc;
}

} // namespace exam
