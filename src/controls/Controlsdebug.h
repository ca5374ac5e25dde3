#pragma once
// The logging category of the shared controls and teacher-program windows, "exam.controls":
// a screen lock that could not be set or lifted, an answer-sheet folder that could not be
// made. Debug detail is off unless the usual Qt rules turn it on
// (QT_LOGGING_RULES="exam.controls.debug=true"). Lines go to stderr, never a password.
#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcControls)
} // namespace exam
