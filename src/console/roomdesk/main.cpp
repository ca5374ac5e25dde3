// roomdesk: the exam-room console. Without windows (--headless) it runs an exam from
// command-line values; the window program shares the same session.
#include "Headless.h"
#include "Roomdesk.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstring>

int main(int argc, char **argv)
{
    bool headless = false;
    for (int i = 1; i < argc; ++i)
        headless = headless || std::strcmp(argv[i], "--headless") == 0;
    if (!headless) {
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("roomdesk"));
        return exam::RunRoomdesk(QCoreApplication::arguments().mid(1));
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("roomdesk"));
    QStringList args = QCoreApplication::arguments().mid(1);
    args.removeOne(QStringLiteral("--headless"));
    exam::THeadlessConsole console;
    const int code = console.Start(args);
    if (code >= 0)
        return code;
    QObject::connect(&console, &exam::THeadlessConsole::Finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    return app.exec();
}
