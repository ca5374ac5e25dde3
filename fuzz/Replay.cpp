// Runs a fuzz target without libFuzzer, so that every test build exercises the parsers:
// each file of the corpus goes through the target as it is, then mutations of them
// (bit flips, overwritten and inserted bytes, cuts, spliced halves) until the time is up.
// The seed is fixed, so a failing run repeats. A target that traps or trips a sanitizer
// ends the process, and the test fails.
//
//     fuzz_paper [--seconds S] [--seed N] CORPUS-FOLDER...
#include <QByteArray>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes mutate(const Bytes &in, const std::vector<Bytes> &corpus, std::mt19937 &rng)
{
    Bytes out = in;
    auto pick = [&rng](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 6) {
        case 0: // flip a bit
            if (!out.empty())
                out[pick(out.size())] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1: // an interesting byte value (lengths, counts, signs)
            if (!out.empty()) {
                static const uint8_t values[] = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff};
                out[pick(out.size())] = values[rng() % sizeof values];
            }
            break;
        case 2: // a random little-endian 32-bit value
            if (out.size() >= 4) {
                const size_t at = pick(out.size() - 3);
                const uint32_t v = rng();
                for (int i = 0; i < 4; ++i)
                    out[at + size_t(i)] = uint8_t(v >> (8 * i));
            }
            break;
        case 3: // cut short
            out.resize(pick(out.size() + 1));
            break;
        case 4: { // insert a few random bytes
            const size_t at = pick(out.size() + 1);
            Bytes ins(1 + rng() % 16);
            for (auto &b : ins)
                b = uint8_t(rng());
            out.insert(out.begin() + ptrdiff_t(at), ins.begin(), ins.end());
            break;
        }
        default: { // splice with another input
            const Bytes &other = corpus[pick(corpus.size())];
            const size_t keep = pick(out.size() + 1);
            const size_t from = pick(other.size() + 1);
            out.resize(keep);
            out.insert(out.end(), other.begin() + ptrdiff_t(from), other.end());
            break;
        }
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 5;
    unsigned seed = 1;
    std::vector<Bytes> corpus;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) {
            seconds = args[++i].toDouble();
        } else if (args[i] == QLatin1String("--seed") && i + 1 < args.size()) {
            seed = args[++i].toUInt();
        } else {
            QDirIterator it(args[i], QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly)) {
                    const QByteArray b = f.readAll();
                    corpus.emplace_back(b.begin(), b.end());
                }
            }
        }
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "no corpus files\n");
        return 2;
    }
    for (const Bytes &input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());

    std::mt19937 rng(seed);
    QElapsedTimer clock;
    clock.start();
    long runs = 0;
    while (clock.elapsed() < qint64(seconds * 1000)) {
        const Bytes input = mutate(corpus[rng() % corpus.size()], corpus, rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("%zu corpus files, %ld mutated inputs, no failure\n", corpus.size(), runs);
    return 0;
}
