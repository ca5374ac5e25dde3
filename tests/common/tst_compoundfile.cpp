// The compound-file store: directory order and tree, element operations, the mini-stream
// boundary, space reuse, locking, hostile files, and files exchanged with gsf and olefile.
#include "Cfbformat_p.h"
#include "Childprocess.h"
#include "Compoundfile.h"
#include "Gbk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>

using namespace exam;
using namespace exam::cfb;
using namespace Qt::StringLiterals;

namespace
{

// Gives deterministic pseudo-random bytes: each byte is the top 8 bits of a 32-bit linear
// congruential step started from the seed. The same n and seed always give the same bytes, and
// pattern(n, s) is a prefix of pattern(m, s) for any m > n. Different seeds let tests tell streams
// apart, and unsigned arithmetic wraps modulo 2^32.
QByteArray pattern(qsizetype n, int seed)
{
    QByteArray out(n, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = char(x >> 24);
    }
    return out;
}

// Keeps the order Elements() returns, so tests check the directory order and not only which names
// are present.
QStringList names(const QList<TCfbElement> &elements)
{
    QStringList out;
    for (const auto &e : elements)
        out << e.name;
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array, so a later comparison with expected
    // content fails instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A failed QVERIFY or QCOMPARE here returns only from this helper. QTest still records the
    // failure, and the calling test goes on. Truncate stops old bytes from trailing after shorter
    // data.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// Runs a program; returns its stdout, or a null array when it failed or could not start.
QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    const exam::test::TRunResult r = exam::test::RunProgram(program, args);
    // A program that never started returns null and leaves *exitCode untouched, so callers see
    // whatever value they set before the call.
    if (r.code == -1)
        return QByteArray();
    if (exitCode)
        *exitCode = r.code;
    // Callers that ask for the exit code get stdout even on an ordinary non-zero exit. Code -2
    // returns null whether or not it was asked for, and callers that did not ask get null for any
    // failure.
    if (r.code != 0 && (r.code == -2 || !exitCode))
        return QByteArray();
    // A successful run with no output gives an empty but non-null array, so isNull() still tells
    // it apart from a failure.
    return r.out.isNull() ? QByteArray("") : r.out;
}

bool haveOlefile()
{
    // Starts at -1 so that a Python that cannot be started counts as olefile being absent.
    int code = -1;
    run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import olefile")}, &code);
    return code == 0;
}

} // namespace

class tst_CompoundFile : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs each _data slot first, then runs the matching test once per row it added.
    void directoryOrder_data();
    void directoryOrder();
    void treeStaysBalanced();
    void createOverExisting();
    void createReplacesFile_data();
    void createReplacesFile();
    void destroyReusesSpace_data();
    void destroyReusesSpace();
    void rename();
    void nameLimit_data();
    void nameLimit();
    void miniBoundary_data();
    void miniBoundary();
    void storageTimes();
    void oneObjectPerElement();
    void secondOpenFails();
    void secondOpenFromOtherProcess();
    void malformed_data();
    void malformed();
    void readsVersion4();
    void readByGsfAndOlefile_data();
    void readByGsfAndOlefile();
    void gsfFileOpens();
    void manyStreams();

private:
    // One temporary directory serves every test of the object. Tests reuse file names inside it,
    // and each Create replaces what an earlier test left there.
    QTemporaryDir FDir;
    QString path(const QString &name) const { return FDir.filePath(name); }
};

void tst_CompoundFile::directoryOrder_data()
{
    QTest::addColumn<QStringList>("insert");
    QTest::addColumn<QStringList>("expected");
    // Length decides first: "a" (1), then "cc" (2), then "bbb" (3), whatever the insertion order.
    QTest::newRow("shorter first") << QStringList{u"bbb"_s, u"a"_s, u"cc"_s}
                                   << QStringList{u"a"_s, u"cc"_s, u"bbb"_s};
    QTest::newRow("upper-cased compare")
        << QStringList{u"b"_s, u"_"_s, u"C"_s, u"a"_s}
        // '_' (0x5F) sorts after upper-case letters, since lower case is compared as upper case
        << QStringList{u"a"_s, u"b"_s, u"C"_s, u"_"_s};
    // "x" is shortest, so it comes first. The two-character names then compare code unit by code
    // unit: 初 (U+521D) comes before 高 (U+9AD8), and 一 (U+4E00) before 二 (U+4E8C).
    QTest::newRow("chinese by code unit") << QStringList{u"高二"_s, u"初一"_s, u"高一"_s, u"x"_s}
                                          << QStringList{u"x"_s, u"初一"_s, u"高一"_s, u"高二"_s};
    // Comparing by length first puts these digit strings into numeric order, while a plain text
    // compare would give "10" < "100" < "2" < "9".
    QTest::newRow("digits as text") << QStringList{u"10"_s, u"9"_s, u"2"_s, u"100"_s}
                                    << QStringList{u"2"_s, u"9"_s, u"10"_s, u"100"_s};
}

void tst_CompoundFile::directoryOrder()
{
    QFETCH(QStringList, insert);
    QFETCH(QStringList, expected);
    const QString file = path(QStringLiteral("order.cfb"));
    {
        TCompoundFile cf;
        QCOMPARE(cf.Create(file), CfbError::None);
        auto root = cf.Root();
        // Even positions become streams and odd ones storages, which shows that the order does not
        // depend on an element's kind.
        for (qsizetype i = 0; i < insert.size(); ++i) {
            if (i % 2)
                QVERIFY(root->CreateStorage(insert[i]));
            else
                QVERIFY(root->CreateStream(insert[i]));
        }
        // Checked once in memory here, and once more after reopening, to show the on-disk tree
        // gives the same order.
        QCOMPARE(names(root->Elements()), expected);
    }
    TCompoundFile cf;
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    QCOMPARE(names(cf.Root()->Elements()), expected);
    QCOMPARE(cf.VerifyDirectory(), CfbError::None);
    // Lookups ignore case, as the order does.
    QVERIFY(cf.Root()->OpenStream(expected.first().toUpper()) ||
            cf.Root()->OpenStorage(expected.first().toUpper()));
}

void tst_CompoundFile::treeStaysBalanced()
{
    // Random creation, destruction and renaming keep a valid red-black tree in memory and on disk.
    const QString file = path(QStringLiteral("tree.cfb"));
    QStringList live;
    {
        TCompoundFile cf;
        QCOMPARE(cf.Create(file), CfbError::None);
        auto root = cf.Root();
        // A fixed seed makes the sequence of operations the same on every run, so a failure can be
        // reproduced.
        QRandomGenerator rng(7);
        for (int step = 0; step < 1500; ++step) {
            const int op = int(rng.bounded(10));
            // Values 0-5 create (60%), 6-8 destroy (30%) and 9 renames (10%). Creation is forced
            // while nothing is live, so destroy and rename always have a target.
            if (op < 6 || live.isEmpty()) {
                const QString name = QString::number(rng.bounded(5000));
                // Names already present are skipped, so CreateStream is never asked to replace an
                // existing stream here.
                if (live.contains(name))
                    continue;
                QVERIFY(root->CreateStream(name));
                live << name;
            } else if (op < 9) {
                const QString name = live.takeAt(rng.bounded(qsizetype(live.size())));
                QCOMPARE(root->DestroyElement(name), CfbError::None);
            } else {
                const qsizetype i = rng.bounded(qsizetype(live.size()));
                // Rename targets are unique per step, and the leading "r" keeps them apart from
                // the numeric names that creation draws.
                const QString to = QStringLiteral("r") + QString::number(step);
                QCOMPARE(root->RenameElement(live[i], to), CfbError::None);
                live[i] = to;
            }
            if (step % 100 == 0)
                QCOMPARE(cf.VerifyDirectory(), CfbError::None);
        }
        QCOMPARE(cf.VerifyDirectory(), CfbError::None);
    }
    TCompoundFile cf;
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    QCOMPARE(cf.VerifyDirectory(), CfbError::None);
    QStringList got = names(cf.Root()->Elements());
    QCOMPARE(got.size(), live.size());
    // Both lists are sorted because the directory order compares length first, which differs from
    // QStringList's order.
    std::sort(live.begin(), live.end());
    std::sort(got.begin(), got.end());
    QCOMPARE(got, live);
}

void tst_CompoundFile::createOverExisting()
{
    const QString file = path(QStringLiteral("over.cfb"));
    TCompoundFile cf;
    QCOMPARE(cf.Create(file), CfbError::None);
    auto root = cf.Root();
    auto g = root->CreateStorage(u"g"_s);
    QVERIFY(g);
    {
        auto s = g->CreateStream(u"paper"_s);
        // 9000 bytes goes above the mini-stream cutoff, while the 3-byte "small" stays in the mini
        // stream.
        QCOMPARE(s->Write(0, pattern(9000, 1).constData(), 9000), CfbError::None);
        auto small = g->CreateStream(u"small"_s);
        QCOMPARE(small->Write(0, "abc", 3), CfbError::None);
    }
    // Creating an existing stream replaces it with an empty one in the same place, so the storage
    // still holds two elements.
    auto s = g->CreateStream(u"paper"_s);
    QVERIFY(s);
    QCOMPARE(s->Size(), quint64(0));
    QCOMPARE(g->Elements().size(), 2);
    // While open it cannot be replaced again; a storage is never replaced by a stream.
    CfbError e = CfbError::None;
    QVERIFY(!g->CreateStream(u"paper"_s, &e));
    QCOMPARE(e, CfbError::InUse);
    // "G" matches storage "g" because lookups ignore case, and a stream cannot replace a storage.
    QVERIFY(!root->CreateStream(u"G"_s, &e));
    QCOMPARE(e, CfbError::WrongKind);
    // Creating an existing storage fails with Exists rather than replacing it.
    QVERIFY(!root->CreateStorage(u"g"_s, &e));
    QCOMPARE(e, CfbError::Exists);
    // Every handle is released before Close so that reopening works with a fresh root.
    s.reset();
    g.reset();
    root.reset();
    cf.Close();
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    auto g2 = cf.Root()->OpenStorage(u"g"_s);
    QCOMPARE(g2->OpenStream(u"paper"_s)->Size(), quint64(0));
    QCOMPARE(g2->OpenStream(u"small"_s)->ReadAll(), QByteArray("abc"));
}

void tst_CompoundFile::createReplacesFile_data()
{
    QTest::addColumn<QString>("before"); // what lies at the path before Create
    QTest::newRow("nothing") << u"none"_s;
    QTest::newRow("an empty file") << u"empty"_s;
    QTest::newRow("other bytes") << u"bytes"_s;
    QTest::newRow("a larger compound file") << u"compound"_s;
}

void tst_CompoundFile::createReplacesFile()
{
    QFETCH(QString, before);
    const QString file = path(QStringLiteral("replace.cfb"));
    // A missing path, an empty file, 300000 other bytes, or a compound file already holding a
    // 300000-byte stream.
    if (before == u"empty"_s)
        writeFile(file, QByteArray());
    if (before == u"bytes"_s)
        writeFile(file, pattern(300000, 7));
    if (before == u"compound"_s) {
        TCompoundFile old;
        QCOMPARE(old.Create(file), CfbError::None);
        auto s = old.Root()->CreateStream(u"old"_s);
        QCOMPARE(s->Write(0, pattern(300000, 3).constData(), 300000), CfbError::None);
    }
    {
        TCompoundFile cf;
        QCOMPARE(cf.Create(file), CfbError::None);
        // Deferred mode writes the tables, directory and header only once, at close, so that path
        // must replace the old file as well.
        QCOMPARE(cf.SetDeferred(true), CfbError::None);
        auto s = cf.Root()->CreateStream(u"new"_s);
        QCOMPARE(s->Write(0, pattern(9000, 1).constData(), 9000), CfbError::None);
    }
    // Nothing of what was there before is left: the file holds only the new content.
    QVERIFY(QFileInfo(file).size() < 20000);
    TCompoundFile cf;
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    QCOMPARE(names(cf.Root()->Elements()), QStringList{u"new"_s});
    QCOMPARE(cf.Root()->OpenStream(u"new"_s)->ReadAll(), pattern(9000, 1));
}

void tst_CompoundFile::destroyReusesSpace_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("size");
    // 300000 bytes sits in regular sectors and 3000 in the mini stream; the "grade" row destroys a
    // nested storage of three 100000-byte streams; the "cross" row moves 50000 bytes into the mini
    // stream and back.
    QTest::newRow("overwrite regular") << u"overwrite"_s << 300000;
    QTest::newRow("overwrite mini") << u"overwrite"_s << 3000;
    QTest::newRow("recreate regular") << u"recreate"_s << 300000;
    QTest::newRow("recreate mini") << u"recreate"_s << 3000;
    QTest::newRow("destroy grade") << u"grade"_s << 100000;
    QTest::newRow("cross boundary") << u"cross"_s << 50000;
}

void tst_CompoundFile::destroyReusesSpace()
{
    QFETCH(QString, how);
    QFETCH(int, size);
    const QString file = path(QStringLiteral("reuse.cfb"));
    TCompoundFile cf;
    QCOMPARE(cf.Create(file), CfbError::None);
    auto root = cf.Root();
    // A stream that exists before the churn and must come back intact at the end.
    QVERIFY(root->CreateStream(u"other"_s)->Write(0, pattern(7000, 9).constData(), 7000) == CfbError::None);
    qint64 afterFirst = 0;
    for (int round = 0; round < 100; ++round) {
        // Each round is one byte shorter and seeded differently, so no round can simply leave the
        // previous bytes in place.
        const QByteArray data = pattern(size - round, round);
        if (how == u"overwrite") {
            auto s = root->CreateStream(u"paper"_s);
            QCOMPARE(s->Write(0, data.constData(), data.size()), CfbError::None);
        } else if (how == u"recreate") {
            // Round 0 has nothing to destroy yet.
            if (round > 0)
                QCOMPARE(root->DestroyElement(u"paper"_s), CfbError::None);
            auto s = root->CreateStream(u"paper"_s);
            QCOMPARE(s->Write(0, data.constData(), data.size()), CfbError::None);
        } else if (how == u"grade") {
            if (round > 0)
                QCOMPARE(root->DestroyElement(u"grade"_s), CfbError::None);
            auto g = root->CreateStorage(u"grade"_s);
            auto sub = g->CreateStorage(u"sub"_s);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(sub->CreateStream(QString::number(i))->Write(0, data.constData(), data.size()),
                         CfbError::None);
            // Only the first 100 bytes are written, so "m" goes to the mini stream while its
            // siblings use regular sectors.
            QCOMPARE(g->CreateStream(u"m"_s)->Write(0, data.constData(), 100), CfbError::None);
        } else {
            auto s = root->CreateStream(u"paper"_s);
            QCOMPARE(s->Write(0, data.constData(), data.size()), CfbError::None);
            // Cutting to 100 bytes moves the content into the mini stream, and growing back to
            // size moves it out again, so both areas free and take space.
            QCOMPARE(s->SetSize(100), CfbError::None);
            QCOMPARE(s->SetSize(quint64(size)), CfbError::None);
        }
        if (round == 0)
            afterFirst = QFileInfo(file).size();
    }
    // Freed sectors are taken again: the file stays near its size after the first save.
    QVERIFY2(QFileInfo(file).size() <= afterFirst + 8 * 512,
             qPrintable(QStringLiteral("%1 -> %2").arg(afterFirst).arg(QFileInfo(file).size())));
    QCOMPARE(root->OpenStream(u"other"_s)->ReadAll(), pattern(7000, 9));
    QCOMPARE(cf.VerifyDirectory(), CfbError::None);
}

void tst_CompoundFile::rename()
{
    const QString file = path(QStringLiteral("rename.cfb"));
    TCompoundFile cf;
    QCOMPARE(cf.Create(file), CfbError::None);
    auto root = cf.Root();
    QCOMPARE(root->CreateStream(u"a"_s)->Write(0, pattern(5000, 2).constData(), 5000), CfbError::None);
    QVERIFY(root->CreateStream(u"b"_s));
    QVERIFY(root->CreateStorage(u"g"_s)->CreateStream(u"inside"_s));
    QCOMPARE(root->RenameElement(u"a"_s, u"zzzz"_s), CfbError::None);
    QCOMPARE(root->RenameElement(u"g"_s, u"h"_s), CfbError::None);
    // "H" equals the existing "h" when case is ignored, so the rename fails with Exists.
    QCOMPARE(root->RenameElement(u"b"_s, u"H"_s), CfbError::Exists);
    QCOMPARE(root->RenameElement(u"missing"_s, u"x"_s), CfbError::NotFound);
    // Thirty-two characters is one over the 31-character name limit that nameLimit tests.
    QCOMPARE(root->RenameElement(u"b"_s, QString(32, u'x')), CfbError::InvalidName);
    {
        // An open handle blocks renaming. The block ends before Close, so the handle is released
        // first.
        auto open = root->OpenStream(u"b"_s);
        QCOMPARE(root->RenameElement(u"b"_s, u"c"_s), CfbError::InUse);
    }
    cf.Close();
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    // "b" and "h" have length 1 and sort before the 4-character "zzzz", so renaming "a" to "zzzz"
    // moved it from first to last.
    QCOMPARE(names(cf.Root()->Elements()), (QStringList{u"b"_s, u"h"_s, u"zzzz"_s}));
    QCOMPARE(cf.Root()->OpenStream(u"zzzz"_s)->ReadAll(), pattern(5000, 2));
    // Renaming a storage keeps its children reachable under the new name.
    QVERIFY(cf.Root()->OpenStorage(u"h"_s)->OpenStream(u"inside"_s));
    QVERIFY(!cf.Root()->OpenStream(u"a"_s));
}

void tst_CompoundFile::nameLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("31 chars") << QString(31, u'n') << true;
    QTest::newRow("32 chars") << QString(32, u'n') << false;
    // The name passes through the GBK conversion in both directions. The limit counts characters
    // of the decoded name, and 31 of these characters are 62 bytes in GBK.
    QTest::newRow("31 chinese from GBK") << FromGbk(ToGbk(QString(31, u'卷'))) << true;
    QTest::newRow("32 chinese from GBK") << FromGbk(ToGbk(QString(32, u'卷'))) << false;
    // A null QString, so the empty name is rejected.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("slash") << u"a/b"_s << false;
    QTest::newRow("colon") << u"a:b"_s << false;
}

void tst_CompoundFile::nameLimit()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    TCompoundFile cf;
    QCOMPARE(cf.Create(path(QStringLiteral("names.cfb"))), CfbError::None);
    CfbError e = CfbError::None;
    QCOMPARE(cf.Root()->CreateStream(name, &e) != nullptr, ok);
    auto sub = cf.Root()->CreateStorage(u"sub"_s);
    // The same name goes both to a stream in the root and to a storage in "sub", so both kinds of
    // creation check it. e holds the result of this second call.
    QCOMPARE(sub->CreateStorage(name, &e) != nullptr, ok);
    if (!ok)
        QCOMPARE(e, CfbError::InvalidName);
    else
        QCOMPARE(CfbNameToGbk(sub->Elements().first().name), ToGbk(name));
}

void tst_CompoundFile::miniBoundary_data()
{
    QTest::addColumn<int>("first");  // size written first
    QTest::addColumn<int>("second"); // then set to this size
    // Rows cross the 4096-byte cutoff in both directions by one byte and by a wide margin. They
    // start from and end at zero, and the last two stay on one side (3000 -> 4000 mini, 9000 ->
    // 5000 regular).
    QTest::newRow("4095 -> 4096") << 4095 << 4096;
    QTest::newRow("4096 -> 4095") << 4096 << 4095;
    QTest::newRow("100 -> 70000") << 100 << 70000;
    QTest::newRow("70000 -> 100") << 70000 << 100;
    QTest::newRow("0 -> 5000") << 0 << 5000;
    QTest::newRow("5000 -> 0") << 5000 << 0;
    QTest::newRow("3000 -> 4000 mini") << 3000 << 4000;
    QTest::newRow("9000 -> 5000 regular") << 9000 << 5000;
}

void tst_CompoundFile::miniBoundary()
{
    QFETCH(int, first);
    QFETCH(int, second);
    const QString file = path(QStringLiteral("boundary.cfb"));
    // The expected content is kept in step with every change to "s". Seeding with the first size
    // makes each row's bytes differ.
    QByteArray model = pattern(first, first);
    {
        TCompoundFile cf;
        QCOMPARE(cf.Create(file), CfbError::None);
        // Neighbours in the mini stream and in regular sectors must not be disturbed.
        QCOMPARE(cf.Root()->CreateStream(u"m"_s)->Write(0, pattern(1000, 5).constData(), 1000),
                 CfbError::None);
        QCOMPARE(cf.Root()->CreateStream(u"r"_s)->Write(0, pattern(6000, 6).constData(), 6000),
                 CfbError::None);
        auto s = cf.Root()->CreateStream(u"s"_s);
        QCOMPARE(s->Write(0, model.constData(), model.size()), CfbError::None);
        // Growing by a write past the end leaves zeros in the gap; shrinking cuts.
        if (second > first) {
            const QByteArray tail = pattern(10, 3);
            QCOMPARE(s->Write(quint64(second - 10), tail.constData(), 10), CfbError::None);
            model = model.left(second - 10).leftJustified(second - 10, '\0') + tail;
        } else {
            QCOMPARE(s->SetSize(quint64(second)), CfbError::None);
            model.truncate(second);
        }
        QCOMPARE(s->Size(), quint64(second));
        QCOMPARE(s->ReadAll(), model);
        // Read at an offset inside the stream.
        if (second > 20) {
            char buf[16];
            QCOMPARE(s->Read(quint64(second - 16), buf, 100), qint64(16));
            QCOMPARE(QByteArray(buf, 16), model.right(16));
        }
    }
    TCompoundFile cf;
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    QCOMPARE(cf.Root()->OpenStream(u"s"_s)->ReadAll(), model);
    QCOMPARE(cf.Root()->OpenStream(u"m"_s)->ReadAll(), pattern(1000, 5));
    QCOMPARE(cf.Root()->OpenStream(u"r"_s)->ReadAll(), pattern(6000, 6));
    // gsf reads the stream by its name. The output is compared only when gsf is on the PATH;
    // otherwise run returns null and the result is ignored.
    const QByteArray gsf = run(QStringLiteral("gsf"), {QStringLiteral("cat"), file, QStringLiteral("s")});
    if (!QStandardPaths::findExecutable(QStringLiteral("gsf")).isEmpty())
        QCOMPARE(gsf, model);
}

void tst_CompoundFile::storageTimes()
{
    const QString file = path(QStringLiteral("times.cfb"));
    // The current time as a FILETIME: milliseconds since 1970, plus the milliseconds from 1601 to
    // 1970, times 10000 for 100 ns units.
    const quint64 before = (quint64(QDateTime::currentMSecsSinceEpoch()) + 11644473600000ull) * 10000ull;
    TCompoundFile cf;
    QCOMPARE(cf.Create(file), CfbError::None);
    QVERIFY(cf.Root()->CreateStorage(u"g"_s));
    QVERIFY(cf.Root()->CreateStream(u"s"_s));
    cf.Close();
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    const auto elements = cf.Root()->Elements();
    QCOMPARE(elements.size(), 2);
    // Storages sort first because "g" and "s" have equal length and G < S.
    QVERIFY(elements[0].isStorage);
    // The window runs from 2 s before the test began to 60 s after it, in 100 ns units.
    QVERIFY(elements[0].modified >= before - 20000000ull); // FILETIME in 100 ns units
    QVERIFY(elements[0].modified < before + 600000000ull);
    // A stream keeps the time it was last written (the paper list's date), no creation time.
    QVERIFY(elements[1].modified >= before - 20000000ull);
    QVERIFY(elements[1].modified < before + 600000000ull);
    QCOMPARE(elements[1].created, quint64(0));
    cf.Close();

    // Replacing, writing or cutting a stream's content moves its time on, and it is stored.
    using TChange = std::function<CfbError(TCfbStream &)>;
    // Each change runs in its own read-write session, and the time is read back after a fresh
    // read-only open, so the test checks the stored time.
    const TChange changes[] = {[](TCfbStream &s) { return s.Replace("new", 3); },
                               [](TCfbStream &s) { return s.Write(1, "x", 1); },
                               [](TCfbStream &s) { return s.SetSize(1); }};
    // Starts from the time the stream got at creation, so every change must move it strictly
    // forward.
    quint64 last = elements[1].modified;
    for (const TChange &change : changes) {
        // Twenty milliseconds pass between changes so the clock has certainly advanced and a later
        // time is strictly greater.
        QTest::qSleep(20);
        QCOMPARE(cf.Open(file, TCompoundFile::Mode::ReadWrite), CfbError::None);
        // The handle from OpenStream is a temporary, released at the end of this statement, so
        // nothing is open at Close.
        QCOMPARE(change(*cf.Root()->OpenStream(u"s"_s)), CfbError::None);
        cf.Close();
        QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
        TCfbElement s;
        // Element fills s with the single named entry, so no full listing is needed.
        QVERIFY(cf.Root()->Element(u"s"_s, s));
        QVERIFY2(s.modified > last, "the stream's time did not move on");
        last = s.modified;
        cf.Close();
    }
}

void tst_CompoundFile::oneObjectPerElement()
{
    TCompoundFile cf;
    QCOMPARE(cf.Create(path(QStringLiteral("one.cfb"))), CfbError::None);
    auto root = cf.Root();
    auto g = root->CreateStorage(u"g"_s);
    // Opening an element that is already open returns the same shared object, so pointers compare
    // equal.
    QCOMPARE(root->OpenStorage(u"g"_s), g);
    QCOMPARE(cf.Root(), root);
    auto s = g->CreateStream(u"s"_s);
    QCOMPARE(g->OpenStream(u"s"_s), s);
    // An open element (or one with something open below it) cannot be destroyed.
    g.reset();
    // g's own handle is gone, but s is still open below it, so destruction fails.
    QCOMPARE(root->DestroyElement(u"g"_s), CfbError::InUse);
    s.reset();
    QCOMPARE(root->DestroyElement(u"g"_s), CfbError::None);
    QVERIFY(root->Elements().isEmpty());
    // Elements held after closing fail instead of touching a closed file.
    auto t = root->CreateStream(u"t"_s);
    cf.Close();
    // Close leaves t and root alive. Calls through them report Closed or null instead of acting on
    // the file.
    QCOMPARE(t->Write(0, "x", 1), CfbError::Closed);
    QVERIFY(!root->OpenStream(u"t"_s));
}

void tst_CompoundFile::secondOpenFails()
{
    const QString file = path(QStringLiteral("lock.cfb"));
    TCompoundFile first;
    QCOMPARE(first.Create(file), CfbError::None);
    TCompoundFile second;
    // The lock holds inside one process, for reading, writing and Create alike.
    QCOMPARE(second.Open(file, TCompoundFile::Mode::Read), CfbError::Locked);
    QCOMPARE(second.Open(file, TCompoundFile::Mode::ReadWrite), CfbError::Locked);
    QCOMPARE(second.Create(file), CfbError::Locked);
    // The file is still open and whole: the refused Create truncated nothing.
    QVERIFY(first.Root()->CreateStream(u"still"_s)); // the failed create did not empty it
    first.Close();
    // After Close the lock is gone, and the stream first created is on disk.
    QCOMPARE(second.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    QCOMPARE(names(second.Root()->Elements()), QStringList{u"still"_s});
}

void tst_CompoundFile::secondOpenFromOtherProcess()
{
    // The tool's location comes from EXAM_TOOLS_DIR, so the test is skipped where that tool was
    // not built.
    const QString tool = qEnvironmentVariable("EXAM_TOOLS_DIR") + QStringLiteral("/examtool");
    if (!QFile::exists(tool))
        QSKIP("examtool not built");
    const QString file = path(QStringLiteral("proc.TX"));
    int code = -1;
    // With an exit code requested, run returns non-null output for any program that started, so
    // this checks the start and the next line checks success.
    QVERIFY(!run(tool, {u"paperset"_s, u"new"_s, file}, &code).isNull());
    QCOMPARE(code, 0);
    {
        TCompoundFile held;
        QCOMPARE(held.Open(file, TCompoundFile::Mode::Read), CfbError::None);
        // While this process holds the file open, even for reading, the tool's list command exits
        // with 1; after the block it exits with 0.
        run(tool, {u"paperset"_s, u"list"_s, file}, &code);
        QCOMPARE(code, 1);
    }
    run(tool, {u"paperset"_s, u"list"_s, file}, &code);
    QCOMPARE(code, 0);
}

namespace
{

// A small valid file: storage "G" holding "big" (6000 bytes) and "small" (100 bytes).
QByteArray sampleFile(const QString &file)
{
    {
        // The block closes the file before its bytes are read, so every table is on disk.
        TCompoundFile cf;
        // A failed Create returns an empty array, which then fails malformed's size check.
        if (cf.Create(file) != CfbError::None)
            return QByteArray();
        auto g = cf.Root()->CreateStorage(u"G"_s);
        // 6000 bytes lands in regular sectors and 100 bytes in the mini stream, so the damage rows
        // can reach both kinds of chain.
        g->CreateStream(u"big"_s)->Write(0, pattern(6000, 1).constData(), 6000);
        g->CreateStream(u"small"_s)->Write(0, pattern(100, 2).constData(), 100);
    }
    return readFile(file);
}

// Edits the sample's bytes in place through a reference, assuming 512-byte sectors. sector(s)
// skips the 512-byte header, so sector 0 starts at 512 and sector 3 at 2048.
struct Layout {
    QByteArray &b;
    quint32 u32(int pos) const { return get32(b.constData() + pos); }
    void set32(int pos, quint32 v) { put32(b.data() + pos, v); }
    void set16(int pos, quint16 v) { put16(b.data() + pos, v); }
    int sector(quint32 s) const { return int((s + 1) * 512); }
    // Offset of the directory entry with that name (the first directory sector holds all).
    int entry(const QString &name) const
    {
        const int dir = sector(u32(hFirstDirSector));
        for (int i = 0; i < 4; ++i) {
            const int p = dir + i * kDirEntrySize;
            // The length field counts bytes, terminator included, so "big" stores 8, which gives 8
            // / 2 - 1 = 3 characters.
            const int chars = get16(b.constData() + p + dNameLength) / 2 - 1;
            if (chars == name.size() &&
                QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData() + p), chars) == name)
                return p;
        }
        // Only the first four 128-byte entries are searched (one 512-byte sector); any other name
        // gives -1.
        return -1;
    }
    int entryIndex(const QString &name) const { return (entry(name) - sector(u32(hFirstDirSector))) / 128; }
    // The FAT entry of sector s (the first FAT sector holds all of the sample's).
    void setFat(quint32 s, quint32 next) { set32(sector(u32(hDifat)) + 4 * int(s), next); }
    quint32 bigStart() const { return u32(entry(u"big"_s) + dStart); }
};

using TDamage = std::function<void(Layout &)>;

} // namespace

// Lets QTest carry the damage function through addColumn and QFETCH.
Q_DECLARE_METATYPE(TDamage)

void tst_CompoundFile::malformed_data()
{
    // Each row damages the sample file's bytes; `opens` rows are tolerated: they open and read back.
    QTest::addColumn<TDamage>("damage");
    QTest::addColumn<bool>("opens");
    // Adds a row that must fail to open with Corrupt.
    auto corrupt = [](const char *name, TDamage damage) { QTest::newRow(name) << damage << false; };
    corrupt("signature", [](Layout &l) { l.b[0] = 'x'; });
    corrupt("byte order", [](Layout &l) { l.set16(hByteOrder, 0xFEFF); });
    corrupt("version", [](Layout &l) { l.set16(hMajorVersion, 5); });
    corrupt("sector shift", [](Layout &l) { l.set16(hSectorShift, 12); }); // version 3 with 4096-byte sectors
    corrupt("mini shift", [](Layout &l) { l.set16(hMiniSectorShift, 7); });
    // 0x10000000 FAT sectors is far more than a file of a few kilobytes holds.
    corrupt("fat count", [](Layout &l) { l.set32(hNumFatSectors, 0x10000000); });
    corrupt("difat count", [](Layout &l) { l.set32(hNumDifat, 0x7FFFFFFF); });
    corrupt("minifat count", [](Layout &l) { l.set32(hNumMiniFat, 0x01000000); });
    corrupt("fat sector out of range", [](Layout &l) { l.set32(hDifat, 5000); });
    corrupt("dir start free", [](Layout &l) { l.set32(hFirstDirSector, kFreeSect); });
    corrupt("dir start reserved", [](Layout &l) { l.set32(hFirstDirSector, kFatSect); });
    // The directory's first sector names itself as its next sector.
    corrupt("dir loop", [](Layout &l) { l.setFat(l.u32(hFirstDirSector), l.u32(hFirstDirSector)); });
    corrupt("dir chain out of range", [](Layout &l) { l.setFat(l.u32(hFirstDirSector), 100000); });
    corrupt("stream start out of range", [](Layout &l) { l.set32(l.entry(u"big"_s) + dStart, 0x00FFFFFF); });
    // "big" has 12 sectors (6000 / 512 rounded up), so its fourth sector pointing back to its
    // first makes a loop. The row assumes its sectors are consecutive.
    corrupt("stream loop", [](Layout &l) { l.setFat(l.bigStart() + 3, l.bigStart()); });
    // A second chain that ends inside the first one's sectors.
    corrupt("shared sector", [](Layout &l) { l.set32(l.entry(u"Root Entry"_s) + dStart, l.bigStart() + 5); });
    corrupt("mini chain out of range", [](Layout &l) { l.set32(l.entry(u"small"_s) + dStart, 1000); });
    // 60000 bytes needs 118 sectors, but the chain has 12.
    corrupt("stream size beyond chain", [](Layout &l) { l.set32(l.entry(u"big"_s) + dSize, 60000); });
    corrupt("tree cycle",
            [](Layout &l) { l.set32(l.entry(u"big"_s) + dLeft, quint32(l.entryIndex(u"big"_s))); });
    corrupt("tree index out of range", [](Layout &l) { l.set32(l.entry(u"G"_s) + dChild, 0x00FFFFFF); });
    corrupt("second root", [](Layout &l) { l.b[l.entry(u"G"_s) + dType] = char(etRoot); });
    corrupt("name length zero", [](Layout &l) { l.set16(l.entry(u"big"_s) + dNameLength, 0); });
    corrupt("name length odd", [](Layout &l) { l.set16(l.entry(u"big"_s) + dNameLength, 7); });
    // 66 bytes is 33 UTF-16 units, more than the 64-byte name field can hold.
    corrupt("name length 66", [](Layout &l) { l.set16(l.entry(u"big"_s) + dNameLength, 66); });
    corrupt("name without terminator", [](Layout &l) {
        // "b" + terminator would be 4: make it "bi" without one.
        const int big = l.entry(u"big"_s);
        l.set16(big + dNameLength, 4);
        l.set16(big + dName + 2, u'i');
    });
    corrupt("truncated", [](Layout &l) { l.b.truncate(l.b.size() - 1024); });
    corrupt("root not first", [](Layout &l) { l.b[l.entry(u"Root Entry"_s) + dType] = char(etStorage); });
    corrupt("difat loop", [](Layout &l) {
        // Enough sectors for 237 FAT sectors; the DIFAT's second sector is its first again.
        l.b.append(QByteArray(500 * 512, '\0'));
        l.set32(hNumFatSectors, 237);
        l.set32(hNumDifat, 2);
        l.set32(hFirstDifat, 200);
        // The header holds kHeaderDifatCount slots (109 in this format), pointing at sectors 30
        // onward. Sector 200 lists 127 more, 109 + 127 = 236, so the 237th must come from the next
        // DIFAT sector, and the last slot names sector 200 again.
        for (int i = 0; i < kHeaderDifatCount; ++i)
            l.set32(hDifat + 4 * i, quint32(30 + i));
        for (int i = 0; i < 127; ++i)
            l.set32(l.sector(200) + 4 * i, quint32(300 + i));
        l.set32(l.sector(200) + 4 * 127, 200);
    });
    corrupt("root size beyond chain", [](Layout &l) { l.set32(l.entry(u"Root Entry"_s) + dSize, 100000); });
    // The count claims two mini-FAT sectors, more than the sample's mini-FAT chain holds.
    corrupt("minifat count beyond chain", [](Layout &l) { l.set32(hNumMiniFat, 2); });
    corrupt("marker inside chain", [](Layout &l) { l.setFat(l.bigStart() + 2, kDifSect); });
    corrupt("unknown entry type", [](Layout &l) { l.b[l.entry(u"small"_s) + dType] = char(3); });
    // Tolerated: a storage's size and start sector are not used, so the file still opens and
    // reads.
    QTest::newRow("storage with size") << TDamage([](Layout &l) {
        l.set32(l.entry(u"G"_s) + dSize, 12345);
        l.set32(l.entry(u"G"_s) + dStart, 2);
    }) << true;
    // A FAT that says more sectors are in use than the file holds (all unreferenced).
    QTest::newRow("fat beyond file") << TDamage([](Layout &l) {
        // Sectors 120 and 121 lie past the end of the sample file, but nothing refers to them.
        l.setFat(120, kEndOfChain);
        l.setFat(121, kEndOfChain);
    }) << true;
    // "small" as the tree's root with "big" to its right: valid links, wrong order.
    QTest::newRow("unordered tree") << TDamage([](Layout &l) {
        const int g = l.entry(u"G"_s), small = l.entry(u"small"_s), big = l.entry(u"big"_s);
        l.set32(g + dChild, quint32(l.entryIndex(u"small"_s)));
        l.set32(small + dLeft, kNoStream);
        l.set32(small + dRight, quint32(l.entryIndex(u"big"_s)));
        l.set32(big + dLeft, kNoStream);
        l.set32(big + dRight, kNoStream);
        l.b[small + dColor] = char(cBlack);
        l.b[big + dColor] = char(cRed);
    }) << true;
}

void tst_CompoundFile::malformed()
{
    QFETCH(TDamage, damage);
    QFETCH(bool, opens);
    const QString file = path(QStringLiteral("bad.cfb"));
    QByteArray b = sampleFile(file);
    // More than 2048 bytes keeps the fixed offsets used by the damage rows inside the array.
    QVERIFY(b.size() > 2048);
    Layout l{b};
    // All three names must sit in the first directory sector, where Layout::entry looks for them.
    QVERIFY(l.entry(u"big"_s) > 0 && l.entry(u"small"_s) > 0 && l.entry(u"G"_s) > 0);
    damage(l);
    writeFile(file, b);
    TCompoundFile cf;
    // Opening read-write makes the checks needed for writing run as well.
    const CfbError e = cf.Open(file, TCompoundFile::Mode::ReadWrite);
    if (!opens) {
        // On failure the message shows which error came back instead of Corrupt.
        QVERIFY2(e == CfbError::Corrupt, qPrintable(CfbErrorText(e)));
        return;
    }
    QCOMPARE(e, CfbError::None);
    auto gs = cf.Root()->OpenStorage(u"G"_s);
    QVERIFY(gs);
    QCOMPARE(names(gs->Elements()), (QStringList{u"big"_s, u"small"_s}));
    QCOMPARE(gs->OpenStream(u"big"_s)->ReadAll(), pattern(6000, 1));
    QCOMPARE(gs->OpenStream(u"small"_s)->ReadAll(), pattern(100, 2));
    // A change writes a sound tree back.
    QVERIFY(gs->CreateStream(u"new"_s));
    cf.Close();
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    QCOMPARE(cf.VerifyDirectory(), CfbError::None);
}

namespace
{

// A version 4 file (4096-byte sectors) built by hand: FAT in sector 0, directory in sector 1,
// stream "big" (5000 bytes) in sectors 2-3, mini-FAT in sector 4, mini stream in sector 5
// holding "m" (100 bytes).
QByteArray version4File()
{
    // Seven 4096-byte blocks: the header (padded to a full sector in version 4) and sectors 0-5.
    const int ss = 4096;
    QByteArray b(7 * ss, '\0');
    char *h = b.data();
    std::memcpy(h, kSignature, 8);
    put16(h + hMinorVersion, kMinorVersion);
    put16(h + hMajorVersion, 4);
    put16(h + hByteOrder, kByteOrderMark);
    put16(h + hSectorShift, 12);
    put16(h + hMiniSectorShift, 6);
    put32(h + hNumDirSectors, 1);
    put32(h + hNumFatSectors, 1);
    put32(h + hFirstDirSector, 1);
    put32(h + hMiniCutoff, kMiniCutoff);
    put32(h + hFirstMiniFat, 4);
    put32(h + hNumMiniFat, 1);
    put32(h + hFirstDifat, kEndOfChain);
    for (int i = 0; i < kHeaderDifatCount; ++i)
        put32(h + hDifat + 4 * i, i == 0 ? 0 : kFreeSect);
    auto sector = [&](int s) { return b.data() + (s + 1) * ss; };
    char *fat = sector(0);
    for (int i = 0; i < ss / 4; ++i)
        put32(fat + 4 * i, kFreeSect);
    // Chains: 0 is the FAT itself, 1 is the directory, 2 -> 3 is "big", 4 is the mini FAT and 5 is
    // the mini stream. Each ends after one step except "big".
    put32(fat + 0, kFatSect);
    put32(fat + 4, kEndOfChain);
    put32(fat + 8, 3);
    put32(fat + 12, kEndOfChain);
    put32(fat + 16, kEndOfChain);
    put32(fat + 20, kEndOfChain);
    char *mfat = sector(4);
    for (int i = 0; i < ss / 4; ++i)
        put32(mfat + 4 * i, kFreeSect);
    // With 64-byte mini sectors (shift 6), the 100 bytes of "m" take mini sectors 0 -> 1.
    put32(mfat + 0, 1);
    put32(mfat + 4, kEndOfChain);
    char *dir = sector(1);
    auto entry = [&](int i, const QString &name, int type, quint32 left, quint32 right, quint32 child,
                     quint32 start, quint32 size) {
        char *p = dir + i * kDirEntrySize;
        for (int c = 0; c < name.size(); ++c)
            put16(p + 2 * c, name[c].unicode());
        put16(p + dNameLength, quint16(2 * (name.size() + 1)));
        p[dType] = char(type);
        p[dColor] = char(cBlack);
        put32(p + dLeft, left);
        put32(p + dRight, right);
        put32(p + dChild, child);
        put32(p + dStart, start);
        put32(p + dSize, size);
    };
    // A zeroed sector would link every entry to entry 0, the root, so all 32 entries get no links
    // first.
    for (int i = 0; i < ss / kDirEntrySize; ++i)
        for (int f : {dLeft, dRight, dChild})
            put32(dir + i * kDirEntrySize + f, kNoStream);
    // The root's size of 128 covers the two 64-byte mini sectors its chain at sector 5 holds.
    entry(0, u"Root Entry"_s, etRoot, kNoStream, kNoStream, 1, 5, 128);
    entry(1, u"big"_s, etStream, 2, kNoStream, kNoStream, 2, 5000); // "m" is shorter: left
    entry(2, u"m"_s, etStream, kNoStream, kNoStream, kNoStream, 0, 100);
    // entry() made every entry black, so "big" stays black as the tree's root and "m" becomes its
    // red left child.
    dir[1 * kDirEntrySize + dColor] = char(cBlack);
    dir[2 * kDirEntrySize + dColor] = char(cRed);
    std::memcpy(sector(2), pattern(5000, 1).constData(), 5000);
    std::memcpy(sector(5), pattern(100, 2).constData(), 100);
    return b;
}

} // namespace

void tst_CompoundFile::readsVersion4()
{
    const QString file = path(QStringLiteral("v4.cfb"));
    writeFile(file, version4File());
    {
        TCompoundFile cf;
        QCOMPARE(cf.Open(file, TCompoundFile::Mode::ReadWrite), CfbError::None);
        QCOMPARE(cf.VerifyDirectory(), CfbError::None);
        auto root = cf.Root();
        // Length decides: "m" comes before "big".
        QCOMPARE(names(root->Elements()), (QStringList{u"m"_s, u"big"_s}));
        QCOMPARE(root->OpenStream(u"big"_s)->ReadAll(), pattern(5000, 1));
        QCOMPARE(root->OpenStream(u"m"_s)->ReadAll(), pattern(100, 2));
        // Changes keep the file's version and sector size.
        QCOMPARE(root->CreateStream(u"new"_s)->Write(0, pattern(9000, 3).constData(), 9000), CfbError::None);
        QCOMPARE(root->CreateStream(u"n2"_s)->Write(0, pattern(300, 4).constData(), 300), CfbError::None);
    }
    const QByteArray b = readFile(file);
    QCOMPARE(get16(b.constData() + hMajorVersion), quint16(4));
    // A whole number of 4096-byte sectors shows the sector size was kept.
    QCOMPARE(b.size() % 4096, 0);
    TCompoundFile cf;
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    QCOMPARE(cf.Root()->OpenStream(u"new"_s)->ReadAll(), pattern(9000, 3));
    QCOMPARE(cf.Root()->OpenStream(u"n2"_s)->ReadAll(), pattern(300, 4));
    QCOMPARE(cf.Root()->OpenStream(u"big"_s)->ReadAll(), pattern(5000, 1));
    cf.Close();
    if (!QStandardPaths::findExecutable(QStringLiteral("gsf")).isEmpty())
        QCOMPARE(run(u"gsf"_s, {u"cat"_s, file, u"new"_s}), pattern(9000, 3));
}

void tst_CompoundFile::readByGsfAndOlefile_data()
{
    QTest::addColumn<bool>("deferred");
    QTest::newRow("each call written back") << false;
    // Tables, directory and header written once, at the close (a backup).
    QTest::newRow("written in bulk") << true;
}

void tst_CompoundFile::readByGsfAndOlefile()
{
    QFETCH(bool, deferred);
    const bool gsf = !QStandardPaths::findExecutable(QStringLiteral("gsf")).isEmpty();
    const bool ole = haveOlefile();
    if (!gsf && !ole)
        QSKIP("neither gsf nor python3-olefile is installed");
    const QString file = path(QStringLiteral("peer.TX"));
    struct Item {
        QString grade, paper;
        QByteArray data;
    };
    const QList<Item> items = {
        {u"高一"_s, u"第一套"_s, pattern(4095, 1)},
        {u"高一"_s, u"第二套"_s, pattern(4096, 2)},
        {u"高一"_s, u"empty"_s, QByteArray()},
        {u"初三"_s, u"大卷"_s, pattern(300000, 3)},
        // Over 109 FAT sectors: the FAT is found through DIFAT sectors.
        {u"初三"_s, u"八兆"_s, pattern(8 * 1024 * 1024 + 5, 7)},
        {u"初三"_s, u"a"_s, pattern(1, 4)},
        {u"其它"_s, QString(31, u'长'), pattern(70, 5)},
    };
    {
        TCompoundFile cf;
        QCOMPARE(cf.Create(file), CfbError::None);
        if (deferred)
            QCOMPARE(cf.SetDeferred(true), CfbError::None);
        for (const Item &it : items) {
            // Items of the same grade share one storage, created for the first of them.
            auto g = cf.Root()->OpenStorage(it.grade);
            if (!g)
                g = cf.Root()->CreateStorage(it.grade);
            QCOMPARE(g->CreateStream(it.paper)->Write(0, it.data.constData(), it.data.size()),
                     CfbError::None);
        }
        // Read back while the tables are still in memory only.
        QCOMPARE(cf.Root()->OpenStorage(u"初三"_s)->OpenStream(u"大卷"_s)->ReadAll(), pattern(300000, 3));
        // Flush writes everything out before the scope closes the file.
        QCOMPARE(cf.Flush(), CfbError::None);
    }
    {
        TCompoundFile cf;
        QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
        QCOMPARE(cf.VerifyDirectory(), CfbError::None);
        for (const Item &it : items)
            QCOMPARE(cf.Root()->OpenStorage(it.grade)->OpenStream(it.paper)->ReadAll(), it.data);
    }
    if (gsf) {
        const QString list = QString::fromUtf8(run(u"gsf"_s, {u"list"_s, file}));
        for (const Item &it : items) {
            // On failure the whole listing is shown.
            QVERIFY2(list.contains(it.grade + u'/' + it.paper), qPrintable(list));
            QCOMPARE(run(u"gsf"_s, {u"cat"_s, file, it.grade + u'/' + it.paper}), it.data);
        }
    }
    if (ole) {
        const QString script =
            QStringLiteral("import olefile,sys,hashlib\n"
                           "o=olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
                           "for p in sorted(o.listdir()):\n"
                           "  d=o.openstream(p).read()\n"
                           "  print('/'.join(p), len(d), hashlib.md5(d).hexdigest())\n");
        const QString out = QString::fromUtf8(run(u"/usr/bin/python3"_s, {u"-c"_s, script, file}));
        for (const Item &it : items) {
            // Built like the script's print line: path, byte count and lower-case MD5 hex, so an
            // empty stream gives a count of 0 and the MD5 of no bytes.
            const QString line =
                it.grade + u'/' + it.paper + u' ' + QString::number(it.data.size()) + u' ' +
                QString::fromLatin1(QCryptographicHash::hash(it.data, QCryptographicHash::Md5).toHex());
            QVERIFY2(out.contains(line), qPrintable(out));
        }
    }
}

void tst_CompoundFile::gsfFileOpens()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsf")).isEmpty())
        QSKIP("gsf is not installed");
    const QString tree = path(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree + u"/高二"_s));
    QVERIFY(QDir().mkpath(tree + u"/初一/sub"_s));
    writeFile(tree + u"/高二/卷A"_s, pattern(5000, 1));
    writeFile(tree + u"/高二/卷B"_s, pattern(10, 2));
    writeFile(tree + u"/初一/sub/x"_s, pattern(200000, 3));
    writeFile(tree + u"/top"_s, QByteArray());
    const QString file = path(QStringLiteral("fromgsf.TX"));
    // gsf writes to a path that holds no stale file.
    QFile::remove(file);
    QVERIFY(!run(u"gsf"_s, {u"createole"_s, file, tree}).isNull());
    TCompoundFile cf;
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::ReadWrite), CfbError::None);
    // gsf stores the folder itself as the one storage at the root.
    QCOMPARE(names(cf.Root()->Elements()), QStringList{u"tree"_s});
    auto root = cf.Root()->OpenStorage(u"tree"_s);
    QVERIFY(root);
    // Length first puts the two 2-character names before "top". Between them, 初 (U+521D) comes
    // before 高 (U+9AD8).
    QCOMPARE(names(root->Elements()), (QStringList{u"初一"_s, u"高二"_s, u"top"_s}));
    auto g = root->OpenStorage(u"高二"_s);
    QCOMPARE(g->OpenStream(u"卷A"_s)->ReadAll(), pattern(5000, 1));
    QCOMPARE(g->OpenStream(u"卷B"_s)->ReadAll(), pattern(10, 2));
    QCOMPARE(root->OpenStorage(u"初一"_s)->OpenStorage(u"sub"_s)->OpenStream(u"x"_s)->ReadAll(),
             pattern(200000, 3));
    QCOMPARE(root->OpenStream(u"top"_s)->Size(), quint64(0));
    // Changing a file written by another program keeps it readable there.
    QCOMPARE(g->CreateStream(u"卷C"_s)->Write(0, pattern(8000, 4).constData(), 8000), CfbError::None);
    QCOMPARE(g->DestroyElement(u"卷B"_s), CfbError::None);
    // Handles are released before Close so gsf reads a file nobody holds.
    g.reset();
    root.reset();
    cf.Close();
    QCOMPARE(run(u"gsf"_s, {u"cat"_s, file, u"tree/高二/卷C"_s}), pattern(8000, 4));
    QCOMPARE(run(u"gsf"_s, {u"cat"_s, file, u"tree/初一/sub/x"_s}), pattern(200000, 3));
    // The destroyed stream is gone from gsf's listing as well.
    QVERIFY(!QString::fromUtf8(run(u"gsf"_s, {u"list"_s, file})).contains(u"卷B"_s));
}

void tst_CompoundFile::manyStreams()
{
    const QString file = path(QStringLiteral("many.cfb"));
    const int count = 10000;
    {
        TCompoundFile cf;
        QCOMPARE(cf.Create(file), CfbError::None);
        auto g = cf.Root()->CreateStorage(u"g"_s);
        for (int i = 0; i < count; ++i)
            QVERIFY(g->CreateStream(QStringLiteral("p%1").arg(i)));
        QCOMPARE(g->OpenStream(u"p1234"_s)->Write(0, "x", 1), CfbError::None);
    }
    TCompoundFile cf;
    QCOMPARE(cf.Open(file, TCompoundFile::Mode::Read), CfbError::None);
    QCOMPARE(cf.VerifyDirectory(), CfbError::None);
    const auto elements = cf.Root()->OpenStorage(u"g"_s)->Elements();
    QCOMPARE(elements.size(), count);
    // Shortest name first: "p0" (2 characters) leads and "p9999" is the largest of the 5-character
    // names.
    QCOMPARE(elements.first().name, u"p0"_s);
    QCOMPARE(elements.last().name, u"p9999"_s);
    cf.Close();
    if (haveOlefile()) {
        // A balanced tree: a recursive reader walks it without hitting its depth limit.
        const QByteArray out =
            run(u"/usr/bin/python3"_s, {u"-c"_s,
                                        u"import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\n"
                                        "print(len(o.listdir()), o.openstream('g/p1234').read())"_s,
                                        file});
        // olefile's listdir lists only streams by default, so the count is the 10000 streams and
        // leaves out storage "g". b'x' is the single byte written to p1234.
        QCOMPARE(out.trimmed(), QByteArray("10000 b'x'"));
    }
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_CompoundFile)
#include "tst_compoundfile.moc"
