// libFuzzer over the paper-stream reader: Load (with the release of the attached files
// into a scratch folder) must never crash, read out of bounds or loop forever on any
// bytes, and what it read must save again.
#include "Examerror.h"
#include "Subjects.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir scratch;
    static const QString folder = scratch.filePath(QStringLiteral("student"));
    exam::TSubjects paper(nullptr, folder);
    try {
        paper.Load(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const exam::TExamError &) {
        return 0;
    }
    paper.StudentDir.clear(); // save only what was read, without packing the folder again
    QByteArray out;
    const exam::TSaveResult saved = paper.Save(out);
    if (saved.Length != out.size())
        __builtin_trap();
    return 0;
}
