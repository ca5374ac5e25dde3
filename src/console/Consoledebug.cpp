#include "Consoledebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcConsole, "exam.console", QtInfoMsg)
} // namespace exam
