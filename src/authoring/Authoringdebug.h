#pragma once
// The logging category of the authoring rules, "exam.authoring": a paper set that could not
// be created, opened, saved or imported, and a working folder that could not be made, with
// the file's path. Debug detail is off unless the usual Qt rules turn it on
// (QT_LOGGING_RULES="exam.authoring.debug=true"). Lines go to stderr.
#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcAuthoring)
} // namespace exam
