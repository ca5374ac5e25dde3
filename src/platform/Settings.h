#pragma once
// The system's settings: the key "\SoftWare\VOZurudi" of the current user. On Windows
// the registry, elsewhere an INI file under $XDG_CONFIG_HOME (tests isolate it there).
#include <QSettings>
#include <memory>

namespace exam {

// Settings object on the system's key; values sit directly below the key.
std::unique_ptr<QSettings> OpenSettings();

} // namespace exam
