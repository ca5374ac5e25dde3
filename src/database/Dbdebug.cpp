#include "Dbdebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcDb, "exam.db", QtInfoMsg)
} // namespace exam
