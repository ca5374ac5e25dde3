#pragma once
// Per-OS hook behind Fileattrib: reads and writes the native representation.
#include "Fileattrib.h"

namespace exam {

struct NativeAttrib {
    bool isDir = false;
    bool readOnly = false;
    quint32 stored = 0; // hidden, system and archive bits
};

AttribError nativeRead(const QString &path, NativeAttrib &out);
AttribError nativeRead(const QFileDevice &open, NativeAttrib &out);
AttribError nativeWrite(const QString &path, bool readOnly, quint32 stored);
bool nativeStoredBitsSupported(const QString &path);

} // namespace exam
