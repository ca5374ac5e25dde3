#pragma once
// Gives each test process its own protocol ports (tests run in parallel under ctest).
#include <QtGlobal>

#include <unistd.h>

inline void UsePrivatePorts()
{
    // Multiples of 4 keep one process's UDP ports clear of another's.
    const int offset = 10000 + 4 * int(::getpid() % 9000);
    qputenv("EXAM_PORT_OFFSET", QByteArray::number(offset));
}
