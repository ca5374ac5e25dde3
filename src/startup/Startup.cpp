#include "Startup.h"

#include "Bringforward.h"
#include "Commandline.h"
#include "Connection.h"
#include "Logondlg.h"
#include "Singleinstance.h"
#include "Stdbox.h"
#include "Translation.h"

#include <QApplication>

#include <cstring>
#include <optional>

namespace exam
{

namespace
{

// The exit code when a rival program runs and this one does not go on.
std::optional<int> checkRivals(const QList<TRival> &rivals)
{
    for (const TRival &rival : rivals) {
        if (!TSingleInstance::isRunning(rival.windowClass))
            continue;
        if (rival.rule == TRival::TRule::Refuse) {
            box::Message(nullptr, rival.text, rival.title, rival.icon);
            return rival.exitCode;
        }
        if (!box::Ask(nullptr, rival.text, rival.title))
            return rival.exitCode;
    }
    return std::nullopt;
}

} // namespace

int RunWindowProgram(int &argc, char **argv, const TProgramStart &start)
{
    QApplication app(argc, argv);
    if (!start.organization.isEmpty())
        QApplication::setOrganizationName(start.organization);
    QApplication::setApplicationName(start.name);
    QApplication::setApplicationVersion(ExamVersion());
    QApplication::setQuitOnLastWindowClosed(start.quitOnLastWindowClosed);
    LoadQtTranslation();

    if (const auto end = checkRivals(start.rivals))
        return *end;
    // The name is held from before the logon, so that a second start meets this one.
    TSingleInstance instance(start.windowClass);
    const TSingleInstance::Claim claim = instance.claim();
    if (claim == TSingleInstance::Claim::AlreadyRunning ||
        (start.instanceRequired && claim != TSingleInstance::Claim::Claimed))
        return ExitFailed;
    if (start.logon) {
        // A second start during the logon brings the logon dialog forward.
        const auto forward =
            QObject::connect(&instance, &TSingleInstance::showRequested, &app, [] { BringForward(nullptr); });
        const bool loggedOn = RunLogon();
        QObject::disconnect(forward);
        if (!loggedOn)
            return ExitLogon;
    }
    return start.run(instance);
}

bool HeadlessRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            return true;
    return false;
}

int RunOnMainDatabase(TSingleInstance &instance,
                      const std::function<std::unique_ptr<QWidget>(std::unique_ptr<TDbConnection>)> &make)
{
    QString error;
    auto conn = TDbConnection::Open(TDbSettings::Read(), &error);
    if (!conn) {
        box::Error(nullptr, error);
        return ExitFailed;
    }
    const std::unique_ptr<QWidget> window = make(std::move(conn));
    QWidget *shown = window.get();
    QObject::connect(&instance, &TSingleInstance::showRequested, shown, [shown] { BringForward(shown); });
    window->show();
    return QApplication::exec();
}

} // namespace exam
