#include "Netdebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcNet, "exam.net", QtInfoMsg)
} // namespace exam
