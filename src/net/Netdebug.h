#pragma once
// The logging category of the network library, "exam.net": dropped and refused peers,
// connections. Information and warnings are on; debug detail is off unless the usual Qt
// rules turn it on (QT_LOGGING_RULES="exam.net.debug=true"). Lines go to stderr.
#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcNet)
} // namespace exam
