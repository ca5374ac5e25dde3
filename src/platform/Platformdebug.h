#pragma once
// The logging category of the platform layer, "exam.platform": settings, file locks,
// the single-instance claim. Debug detail is off unless the usual Qt rules turn it on
// (QT_LOGGING_RULES="exam.platform.debug=true").
#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
} // namespace exam
