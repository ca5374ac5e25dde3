/*
 * Defines the admission-ticket logging category, with info and above enabled by default.
 */
#include "Ticketsdebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcTickets, "exam.tickets", QtInfoMsg)
} // namespace exam
