#pragma once
// Work a window starts by itself once it is on the screen (a progress dialog that runs its
// job as soon as it is shown), so that the window is drawn before the work begins.
#include <functional>

class QWidget;

namespace exam
{

// Runs `work` once, `delayMs` after `widget` is first shown; never after the widget is gone.
void RunWhenFirstShown(QWidget *widget, int delayMs, std::function<void()> work);

} // namespace exam
