// libFuzzer over the paper-stream reader: Load (with the release of the attached files
// into a scratch folder) must never crash, read out of bounds or loop forever on any
// bytes, and what it read must save again.
#include "Enumfile.h"
#include "Examerror.h"
#include "Subjects.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir scratch;
    static const QString folder = scratch.filePath(QStringLiteral("student"));
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The listing of the attached-file area (examtool paper show) reads the same bytes.
    const quint32 fileOffset = size >= 20 ? qFromLittleEndian<quint32>(data + 16) : 0;
    bool cut = false;
    for (const exam::TEnumFile::TEntry &e :
         exam::ParseFileArea(bytes, qsizetype(std::min<quint64>(fileOffset, size)), &cut))
        if (e.Dir.size() + e.Name.size() + e.Content.size() > bytes.size())
            __builtin_trap();
    exam::TSubjects paper(nullptr, folder);
    try {
        paper.Load(bytes);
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
