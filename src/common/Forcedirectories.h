#pragma once
// Creates a folder and every missing parent, patiently: a share that answers late gets
// a second try after a pause, then the path is built one part at a time.
#include <QString>
#include <chrono>

namespace exam {

bool ForceDirectories(const QString &path,
                      std::chrono::milliseconds retryDelay = std::chrono::milliseconds(1000));

} // namespace exam
