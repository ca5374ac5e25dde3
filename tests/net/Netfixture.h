#pragma once
// Gives each test process its own protocol ports (tests run in parallel under ctest).
#include "Testports.h"

inline void UsePrivatePorts()
{
    static const exam::test::TPortOffset offset; // held for the whole test run
    qputenv("EXAM_PORT_OFFSET", offset.text());
}
