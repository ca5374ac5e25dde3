#pragma once
// The logging categories of the paper model library: "exam.common" (papers, attached
// files, folders) and "exam.cfb" (the compound-file store behind paper sets and backups).
// Debug detail is off unless the usual Qt rules turn it on
// (QT_LOGGING_RULES="exam.cfb.debug=true").
#include <QLoggingCategory>

namespace exam
{
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
Q_DECLARE_LOGGING_CATEGORY(lcCfb)
} // namespace exam
