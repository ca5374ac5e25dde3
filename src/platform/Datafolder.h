#pragma once
// The system's shared data (help pages, Qt's Chinese texts, the sample paper set):
// installed below <prefix>/share/examsystem, beside the programs' <prefix>/bin. A build
// tree has the same layout (<build>/bin and <build>/share/examsystem), so a program finds
// its data the same way built or installed.
#include <QString>

namespace exam
{

// The folder's name below "share".
inline constexpr char16_t kShareName[] = u"examsystem";

// The data folder: <EXAM_ROOT>/share/examsystem when EXAM_ROOT names a root that holds it,
// else <program folder>/../share/examsystem (no trailing '/'). The folder need not exist.
QString DataFolder();

} // namespace exam
