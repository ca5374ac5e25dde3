/*
 * Advises Linux to back the whole 2 MiB pages inside a block with large pages; elsewhere it does
 * nothing.
 */
#include "Pages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <cstdint>

namespace exam
{

void AdviseLargePages(char *data, qint64 size)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLarge = 2 * 1024 * 1024;
    // Begin rounds up and end rounds down to 2 MiB. For data at 0x1000 and 5 MiB, this gives
    // 0x200000 to 0x400000, one 2 MiB page.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(kLarge - 1);
    // A block with no whole large page inside it gets no advice.
    if (size > 0 && end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // advice only
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace exam
