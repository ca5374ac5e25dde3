#include "Controlsdebug.h"

namespace exam
{
// Messages below info level are dropped unless logging rules enable them.
Q_LOGGING_CATEGORY(lcControls, "exam.controls", QtInfoMsg)
} // namespace exam
