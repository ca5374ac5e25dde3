/*
 * Defines the exam.platform category, with info messages and above on by default.
 */
#include "Platformdebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcPlatform, "exam.platform", QtInfoMsg)
} // namespace exam
