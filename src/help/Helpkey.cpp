// Puts the manual behind exam::ShowHelp in every window program that links this file, and
// gives F1 to the modal dialogs (the logon, the program's dialogs), whose owners' F1 keys
// they block: the help then opens at the dialog's page.
#include "Help.h"
#include "Helpwindow.h"

#include <QApplication>
#include <QKeyEvent>

namespace
{

class THelpKey : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QWidget *modal = QApplication::activeModalWidget();
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!modal || !widget || widget->window() != modal)
            return false;
        // The program's name (set by the program, else its file's name) names its manual.
        const QString helpFile = exam::TManual::HelpFileOf(QCoreApplication::applicationName());
        if (helpFile.isEmpty())
            return false;
        exam::ShowHelp(helpFile);
        return true;
    }
};

void InstallManual()
{
    exam::SetHelpViewer(&exam::OpenManual);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->installEventFilter(new THelpKey(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallManual)
