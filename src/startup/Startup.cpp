/*
 * Runs the start shared by the window programs. checkRivals walks the rivals table for the
 * starting program. RunWindowProgram builds the application, runs the rival checks, claims the
 * single instance, runs the logon where asked, and only then hands the held instance to the
 * program's own `run`. RunOnMainDatabase is the usual `run`: it opens the main database, builds
 * the window on it and keeps a second start's request to come forward aimed at that window.
 */
#include "Startup.h"

#include "Bringforward.h"
#include "Commandline.h"
#include "Connection.h"
#include "Logondlg.h"
#include "Singleinstance.h"
#include "Stdbox.h"
#include "Translation.h"
#include "Windowclasses.h"

#include <QApplication>

#include <cstring>
#include <optional>

namespace exam
{

namespace
{

// The exit code when a rival of `program` runs and it does not go on.
std::optional<int> checkRivals(const QString &program)
{
    // Only rows whose program is the starting one and whose other program is running matter, and
    // the first row that ends the start wins, so the table's order decides which message shows
    // when several rivals run.
    for (const TRival &rival : Rivals()) {
        if (rival.program != program || !TSingleInstance::isRunning(rival.other))
            continue;
        // A refusal always ends with the row's exit code after its message. A question ends only
        // when the teacher declines, else the loop goes on to the next row.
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

const QList<TRival> &Rivals()
{
    using namespace Qt::StringLiterals;
    using enum TRival::TRule;
    // Built once on the first call; the returned reference stays valid for the whole process. For
    // example, the marking program starting while the console runs meets the second row and, when
    // declined, ends with ExitOk.
    static const QList<TRival> rivals{
        {windowclass::Console, windowclass::Marking, Refuse,
         u"本系统的阅卷程序正在运行，可能会造成不确定的运行结果，\r\n请关闭后再运行本程序！"_s, u"提示"_s,
         MsgIcon::Error, ExitFailed},
        {windowclass::Marking, windowclass::Console, AskToGoOn,
         u"本系统的考试管理程序正在运行，可能会造成不确定的运行结果，\r\n你要继续吗？"_s, u"提示"_s,
         MsgIcon::Question, ExitOk},
        {windowclass::Tickets, windowclass::Console, Refuse,
         u"“考试管理”程序正在运行，不能同时打开“准考证”程序！"_s, u"准考证"_s, MsgIcon::Information, ExitOk},
    };
    return rivals;
}

int RunWindowProgram(int &argc, char **argv, const TProgramStart &start)
{
    // The application object must exist before the names, the translations and the message boxes
    // of the rival checks.
    QApplication app(argc, argv);
    if (!start.organization.isEmpty())
        QApplication::setOrganizationName(start.organization);
    QApplication::setApplicationName(start.name);
    QApplication::setApplicationVersion(ExamVersion());
    QApplication::setQuitOnLastWindowClosed(start.quitOnLastWindowClosed);
    LoadQtTranslation();

    // The rivals are checked before the instance is claimed, so a start that is refused or
    // declined never holds the name.
    if (const auto end = checkRivals(start.windowClass))
        return *end;
    // The name is held from before the logon, so that a second start meets this one.
    TSingleInstance instance(start.windowClass);
    const TSingleInstance::Claim claim = instance.claim();
    // AlreadyRunning always ends the start; any other outcome that is not Claimed ends it only for
    // a program with instanceRequired.
    if (claim == TSingleInstance::Claim::AlreadyRunning ||
        (start.instanceRequired && claim != TSingleInstance::Claim::Claimed))
        return ExitFailed;
    if (start.logon) {
        // A second start during the logon brings the logon dialog forward.
        const auto forward =
            QObject::connect(&instance, &TSingleInstance::showRequested, &app, [] { BringForward(nullptr); });
        const bool loggedOn = RunLogon();
        // This connection lives only during the logon; after it the window's own connection
        // (RunOnMainDatabase) brings the right widget forward.
        QObject::disconnect(forward);
        if (!loggedOn)
            return ExitLogon;
    }
    // `instance` lives until `run` returns, so the name stays held for the program's whole run.
    return start.run(instance);
}

bool HeadlessRequested(int argc, char **argv)
{
    // Starts at 1 to skip the program's path; only an exact "--headless" counts, not
    // "--headless=1".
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
    // The connection passes to `make`; the window is owned here and destroyed when exec returns.
    const std::unique_ptr<QWidget> window = make(std::move(conn));
    QWidget *shown = window.get();
    // `shown` as the context object drops this connection when the window is destroyed.
    QObject::connect(&instance, &TSingleInstance::showRequested, shown, [shown] { BringForward(shown); });
    window->show();
    return QApplication::exec();
}

} // namespace exam
