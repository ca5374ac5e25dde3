/*
 * Restores, raises, activates and flashes the active modal widget, else the main window; with
 * neither, it does nothing.
 */
#include "Bringforward.h"

#include <QApplication>
#include <QWidget>

namespace exam
{

void BringForward(QWidget *mainWindow)
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = mainWindow;
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
    QApplication::alert(w);
}

} // namespace exam
