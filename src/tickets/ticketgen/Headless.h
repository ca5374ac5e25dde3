#pragma once
// The two ways ticketgen runs: without a window (--headless ..., no QApplication) and as
// the window program.
namespace exam
{
int RunHeadless(int argc, char **argv);
int RunWindow(int argc, char **argv);
} // namespace exam
