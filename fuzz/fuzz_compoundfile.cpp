// libFuzzer target: opens arbitrary bytes as a compound file, walks every storage without
// recursion, reads every stream, then makes a few changes to the opened file.
#include "Compoundfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

using namespace exam;

// The temporary folder and the path inside it are static, so they are made once per process and
// every input overwrites the same file instead of leaving a new one behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.cfb"));
    {
        // The file sits in its own block so it is closed, and its bytes written out, before the
        // compound file opens the same path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TCompoundFile cf;
    if (cf.Open(path, TCompoundFile::Mode::ReadWrite) != CfbError::None)
        return 0;
    // Storages wait on an explicit stack, so deep nesting in the input does not deepen the call
    // stack.
    std::vector<std::shared_ptr<TCfbStorage>> todo{cf.Root()};
    char buf[4096];
    while (!todo.empty()) {
        auto s = todo.back();
        todo.pop_back();
        for (const TCfbElement &e : s->Elements()) {
            if (e.isStorage) {
                if (auto sub = s->OpenStorage(e.name))
                    todo.push_back(sub);
            } else if (auto stream = s->OpenStream(e.name)) {
                // A read that returns zero or less ends the loop, so a stream whose reported size
                // exceeds what Read delivers cannot spin forever.
                for (quint64 off = 0; off < stream->Size();) {
                    const qint64 n = stream->Read(off, buf, sizeof buf);
                    if (n <= 0)
                        break;
                    off += quint64(n);
                }
            }
        }
    }
    auto root = cf.Root();
    if (auto s = root->CreateStream(QStringLiteral("fuzz"))) {
        static const QByteArray bytes(5000, 'f');
        s->Write(0, bytes.constData(), bytes.size());
        s->SetSize(10);
        // The stream handle is dropped before its element is renamed and destroyed.
        s.reset();
        root->RenameElement(QStringLiteral("fuzz"), QStringLiteral("fuzz2"));
        root->DestroyElement(QStringLiteral("fuzz2"));
    }
    return 0;
}
