#pragma once
// markbench without a window (--headless ..., no QApplication); the window program starts
// in main.cpp.
namespace exam
{
int RunHeadless(int argc, char **argv);
} // namespace exam
