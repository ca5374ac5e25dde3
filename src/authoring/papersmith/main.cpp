// papersmith: the authoring program. The teacher logs on first (exit code 3 when he does
// not); argument 1, when given, is a paper-set file opened once the window shows.
#include "Logondlg.h"
#include "Proposition.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("papersmith"));
    if (!exam::RunLogon())
        return 3;
    exam::TPropositionDlg window;
    const QStringList args = QApplication::arguments();
    if (args.size() > 1 && !args[1].isEmpty())
        window.OpenOnShow(args[1]);
    window.show();
    return app.exec();
}
