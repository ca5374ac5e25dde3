#pragma once
// Copying a paper-set file into the console's paper-set folder. The copy holds the locks
// of the source and of an existing target while it runs (a set open in the authoring
// program is not copied), writes a temporary file beside the target and renames it over
// the target only when every byte is on the disk: a failure, a cancel or a refused
// overwrite keeps the old target. The copy is writable whatever the source was.
#include <QString>

#include <functional>

namespace exam
{

enum class TPaperCopy { Ok, NoSource, Locked, Refused, Cancelled, Failed };

struct TPaperCopyHooks {
    // Asked before an existing target is replaced; false keeps it.
    std::function<bool(const QString &target)> ConfirmOverwrite;
    // Told (bytes done, bytes in all) between blocks; false cancels.
    std::function<bool(qint64 done, qint64 total)> Progress;
};

TPaperCopy CopyPaperSet(const QString &source, const QString &target, const TPaperCopyHooks &hooks = {});

} // namespace exam
