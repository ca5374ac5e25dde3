// libFuzzer over the ticket-file reader: splitting into lines and reading every student
// line must never crash or read out of bounds, and an accepted line has a seat other
// than 0 and came from 120 to 123 bytes.
#include "Importstudents.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype total = 0;
    for (const QByteArray &line : exam::SplitLines(bytes)) {
        total += line.size();
        const auto parsed = exam::ParseTicketLine(line);
        if (parsed && (parsed->seat == 0 || line.size() < 120 || line.size() > 123))
            __builtin_trap();
    }
    if (total > bytes.size())
        __builtin_trap();
    return 0;
}
