#pragma once
// Installation root: programs live in <root>/bin, so the root is the folder above the
// program's folder; the environment variable EXAM_ROOT overrides it. The default
// folders of the system lie below it.
#include <QString>

namespace exam {

// Root with a trailing '/', e.g. "/opt/exam/".
QString InstallRoot();

// A default folder below the root, e.g. DefaultFolder(u"学生答卷") (no trailing '/').
QString DefaultFolder(const QString &name);

// Base of student and temporary folders (the original used drive C:). Setting
// "BaseDir"; default: the user's home folder.
QString BaseFolder();

} // namespace exam
