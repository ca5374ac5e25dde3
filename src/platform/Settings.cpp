/*
 * Creates a new settings object on each call, owned by the caller.
 */
#include "Settings.h"

namespace exam {

std::unique_ptr<QSettings> OpenSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("VOZurudi"));
}

} // namespace exam
