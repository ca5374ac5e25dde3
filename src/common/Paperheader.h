#pragma once
// The identifying values and size of a paper stream's header, shared by the paper model
// and the paper-set reader (so both can be used in one source file).
#include <QtGlobal>

namespace exam
{

constexpr quint32 kPaperTag = 366;
constexpr quint32 kPaperVersion = 200000;
constexpr qsizetype kPaperHeaderSize = 256;

} // namespace exam
