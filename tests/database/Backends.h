#pragma once
// The database backends moved to the shared test support; this name stays for tests that
// still include it by its old path.
#include "../support/Backends.h"
