#pragma once
// Advice to the operating system about large blocks of memory.
#include <QtGlobal>

namespace exam
{

// The block is about to be filled front to back with a large amount of data (a whole paper
// or answer sheet): where the system offers large pages, the untouched whole pages of the
// block take them, so filling it faults in 2 MiB at a time instead of 4 KiB. Harmless
// where it is not supported.
void AdviseLargePages(char *data, qint64 size);

} // namespace exam
