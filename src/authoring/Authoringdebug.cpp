/*
 * Defines the authoring log category; info and above show by default.
 */
#include "Authoringdebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcAuthoring, "exam.authoring", QtInfoMsg)
} // namespace exam
