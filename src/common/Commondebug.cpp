/*
 * Defines both logging categories; messages below info level are off by default.
 */
#include "Commondebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcCommon, "exam.common", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCfb, "exam.cfb", QtInfoMsg)
} // namespace exam
