/*
 * Defines the exam.client category, with info and above on by default.
 */
#include "Clientdebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcClient, "exam.client", QtInfoMsg)
} // namespace exam
