// roomdesk: the exam-room console. Without windows (--headless) it runs an exam from
// command-line values; the window program shares the same session.
#include "Headless.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("roomdesk"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.removeOne(QStringLiteral("--headless"))) {
        std::fputs("roomdesk: only --headless is available in this build\n", stderr);
        std::fputs(qPrintable(exam::THeadlessConsole::Usage()), stderr);
        return exam::THeadlessConsole::ExitUsage;
    }
    exam::THeadlessConsole console;
    const int code = console.Start(args);
    if (code >= 0)
        return code;
    QObject::connect(&console, &exam::THeadlessConsole::Finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    return app.exec();
}
