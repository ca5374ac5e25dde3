#pragma once
// A second start of a program asks the running one to come forward: the dialog it is
// showing (the logon, a message box) or else its main window is restored, raised,
// activated and flashed.
class QWidget;

namespace exam
{

void BringForward(QWidget *mainWindow);

} // namespace exam
