// seatclient: the student client. Starts hidden and shows its login window when a console
// has an exam running; only the end of the session ends it.
#include "Main.h"
#include "Sessionend.h"
#include "Singleinstance.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VOZurudi"));
    QApplication::setApplicationName(QStringLiteral("seatclient"));
    QApplication::setQuitOnLastWindowClosed(false);

    exam::TSingleInstance instance(QStringLiteral("TMainDlg"));
    if (instance.claim() != exam::TSingleInstance::Claim::Claimed)
        return 1;

    exam::TMainDlg main; // hidden until a console answers with an exam running
    QObject::connect(&instance, &exam::TSingleInstance::showRequested, &main, &exam::TMainDlg::SecondStart);
    exam::TSessionEnd sessionEnd;
    QObject::connect(&sessionEnd, &exam::TSessionEnd::Ending, &main, &exam::TMainDlg::EndSession);
    return app.exec();
}
