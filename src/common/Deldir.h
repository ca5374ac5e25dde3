#pragma once
// Deletes a folder with everything in it. Sub-folders named "Recycled" are kept, a
// drive root, "/" and the user's home folder are never deleted, and symbolic links are
// removed as links, never followed.
#include <QString>

namespace exam {

class TPrompter;

void DeleteFolder(const QString &path, TPrompter *sink = nullptr);

// True for the folders DeleteFolder refuses: "/", a drive root, the user's home folder.
bool IsProtectedFolder(const QString &path);

} // namespace exam
