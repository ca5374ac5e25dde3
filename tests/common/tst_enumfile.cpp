// Packing a folder into the attached-file area and releasing it again: exact bytes (also
// against the first packer, which read every file whole while it listed the folder),
// attributes, the marker file, the 64 MiB limit, files that change between listing and
// reading, damaged areas and entries that try to leave the folder.
#include "Deldir.h"
#include "Enumfile.h"
#include "Fileattrib.h"
#include "Forcedirectories.h"
#include "Gbk.h"
#include "Messages.h"
#include "Streambytes.h"
#include "Subjects.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>

#include <unistd.h>

using namespace exam;
using namespace std::chrono_literals;

namespace
{

// Creates the parent folders first, then writes the bytes and checks that all of them were
// written. A failing QVERIFY here returns only from this helper, not from the calling test.
void touch(const QString &path, const QByteArray &bytes)
{
    QVERIFY(ForceDirectories(QFileInfo(path).absolutePath(), 0ms));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Scans and then packs at offset 0. When the caller passes its own TEnumFile, ErrorCode and
// PackedSize can be checked afterwards. On a failed scan it returns the literal "scan failed", so
// byte comparisons fail visibly. The local instance uses false, which limit() shows posts no
// messages.
QByteArray packFolder(const QString &folder, TEnumFile *ef = nullptr)
{
    TEnumFile local(false);
    TEnumFile &e = ef ? *ef : local;
    if (!e.Scan(folder))
        return QByteArray("scan failed");
    QByteArray out;
    e.Pack(out, 0);
    return out;
}

// Every entry is a length-prefixed dir text, a length-prefixed name text, a 32-bit attribute word
// and length-prefixed content. That makes 16 fixed bytes plus the three texts: entry("", "d",
// 0x10, "") is 17 bytes, and entry("d", "a", 0x20, "abc") is 21.
QByteArray entry(const QByteArray &dir, const QByteArray &name, qint32 attributes, const QByteArray &content)
{
    return StreamBytes().text(dir).text(name).i32(attributes).text(content).b;
}

// The first packer, kept as it was: one pass that reads every file whole while it lists the
// folder, then copies the contents into the area. The new one must give the same bytes.
class TOldPacker
{
public:
    // 0 means no problem, 1 means a file could not be read (packed empty) and 2 means the 64 MiB
    // limit was passed (nothing returned).
    int ErrorCode = 0;
    // Collects the texts that would have been shown, in order, for comparison with the new
    // packer's prompter.
    QStringList Messages;

    // Walks the folder depth-first with an explicit stack instead of recursion. Each frame holds
    // the folder path, its backslash-joined GBK path relative to the top, its sorted listing and
    // the next index to visit. A folder's own entry is written before anything inside it.
    QByteArray Pack(const QString &folder)
    {
        QString top = QDir::fromNativeSeparators(folder);
        if (!top.endsWith(u'/'))
            top += u'/';
        // Canonical root, used below to accept only file links whose target lies inside the packed
        // folder.
        const QString rootCanonical = QFileInfo(top).canonicalFilePath();
        struct Frame {
            QString path;
            QByteArray dir;
            QFileInfoList items;
            qsizetype next = 0;
        };
        QList<Frame> stack;
        stack.append({top, QByteArray(), listFolder(top), 0});
        QByteArray area;
        qint64 packedSize = 0;
        // Sets error 2, records the over-limit message naming the top folder, and throws away
        // everything packed so far by returning an empty area.
        auto tooLarge = [&] {
            ErrorCode = 2;
            Messages << QStringLiteral("“") + QDir::toNativeSeparators(top) +
                            QStringLiteral("”所指定的内容超过64M,请删除部分内容后再试！");
            return QByteArray();
        };
        while (!stack.isEmpty()) {
            Frame &f = stack.last();
            // This folder's listing is used up, so go back to the parent frame.
            if (f.next >= f.items.size()) {
                stack.removeLast();
                continue;
            }
            const QFileInfo item = f.items.at(f.next++);
            // Re-checks the running total before each item, so an area that is already over the
            // limit stops at once.
            if (packedSize > kPackLimit)
                return tooLarge();
            bool isDir = item.isDir();
            QString source = item.absoluteFilePath();
            // isDir follows links, so any link to a folder is skipped, as are dangling links and
            // file links that resolve outside the root. An accepted file link is packed as a plain
            // file holding its target's bytes.
            if (item.isSymLink()) {
                const QFileInfo target(item.canonicalFilePath());
                const QString c = target.canonicalFilePath();
                if (isDir || !target.isFile() || c.isEmpty() ||
                    !(c == rootCanonical || c.startsWith(rootCanonical + u'/')))
                    continue;
                source = target.absoluteFilePath();
                isDir = false;
            } else if (!isDir && !item.isFile()) {
                continue;
            }
            // A folder named Recycled is skipped at every depth. The marker file is skipped only
            // in the top folder (stack size 1), so a guid.dat further down is packed.
            if (isDir && item.fileName() == QLatin1String("Recycled"))
                continue;
            if (!isDir && stack.size() == 1 && item.fileName() == QLatin1String(kMarkerFileName))
                continue;
            const QByteArray name = ToGbk(item.fileName());
            const AttribResult attr = ReadAttributes(source);
            // When attributes cannot be read, folders fall back to the directory bit and files to
            // the archive bit. Folders always get the directory bit in any case.
            quint32 bits = attr.ok ? attr.bits : (isDir ? quint32(faDirectory) : quint32(faArchive));
            QByteArray content;
            if (isDir) {
                bits |= faDirectory;
            } else {
                // Checks the size before reading, so an oversized file is never loaded. For "f0"
                // at the top, 16 + 0 + 2 + size equals the limit when size is limit − 18, which
                // passes; one byte more fails.
                const qint64 size = item.isSymLink() ? QFileInfo(source).size() : item.size();
                if (packedSize + 16 + f.dir.size() + name.size() + size > kPackLimit)
                    return tooLarge();
                QFile file(source);
                // A file that cannot be opened or read is still packed, but with empty content,
                // error 1 and a message. The walk then goes on.
                if (!file.open(QIODevice::ReadOnly) ||
                    (content = file.readAll(), file.error() != QFile::NoError)) {
                    content.clear();
                    ErrorCode = 1;
                    Messages << QStringLiteral("文件“") + QDir::toNativeSeparators(item.absoluteFilePath()) +
                                    QStringLiteral("”保存失败，\r\n若该文件已被打开，请关闭后再试！");
                }
            }
            // Counts the bytes actually read, which can differ from the size listed above.
            packedSize += 16 + f.dir.size() + name.size() + content.size();
            if (packedSize > kPackLimit)
                return tooLarge();
            area += entry(f.dir, name, qint32(bits), content);
            // Path stored for children of this entry: the name alone at the top, otherwise the
            // parent dir and a backslash.
            const QByteArray childDir = f.dir.isEmpty() ? name : f.dir + '\\' + name;
            if (isDir) {
                const QString path = item.absoluteFilePath() + u'/';
                stack.append({path, childDir, listFolder(path), 0});
            }
        }
        return area;
    }

private:
    // Sorts names without regard to case and breaks ties by code units, so "Ab" and "ab", which
    // can both exist on a case-sensitive file system, always come in the same order ("Ab" first).
    static QFileInfoList listFolder(const QString &dir)
    {
        QFileInfoList items = QDir(dir).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        std::sort(items.begin(), items.end(), [](const QFileInfo &a, const QFileInfo &b) {
            const QString na = a.fileName(), nb = b.fileName();
            const int c = na.compare(nb, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : na < nb;
        });
        return items;
    }
};

// A file of `size` bytes: sparse when large (nothing large is written), else counting bytes.
void makeFile(const QString &path, qint64 size)
{
    // Above 1 MiB the file is only resized, so it is sparse and reads as zeros. Smaller files get
    // the pattern i·7 + size, so files of different sizes differ even in the bytes they share.
    QVERIFY(ForceDirectories(QFileInfo(path).absolutePath(), 0ms));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (size > 1 << 20) {
        QVERIFY(f.resize(size));
        return;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + size);
    QCOMPARE(f.write(bytes), size);
}

// Reads a little-endian 32-bit word at the given offset. It is used for the sheet header fields at
// 16 and 20.
quint32 word(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Every file below a folder, relative, with "/" (markers left out).
QStringList filesBelow(const QString &folder)
{
    // Lists every entry below the folder, folders as well as files, hidden and system entries
    // included. The relative paths are sorted, so comparisons do not depend on directory order.
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out << QDir(folder).relativeFilePath(p);
    }
    out.sort();
    return out;
}

// Empty parts are dropped, so an empty string gives an empty list.
QStringList names(const char *spaceSeparated)
{
    return QString::fromUtf8(spaceSeparated).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class tst_EnumFile : public QObject
{
    Q_OBJECT
private slots:
    void packsExactBytes();
    void matchesOldPacker_data();
    void matchesOldPacker();
    void changedBetweenPasses_data();
    void changedBetweenPasses();
    void roundTripKeepsAttributes();
    void onlyMarkerPacksEmpty();
    void limit_data();
    void limit();
    void unreadableFile();
    void scanNeverFollowsFolderLinks();
    void cutShortArea_data();
    void cutShortArea();
    void traversal_data();
    void traversal();
    void linkInReleaseFolder();
    void prepareFailure();
    void marker();
};

// The expected order follows the case-insensitive sort: "A" before "b.txt", and under A first "c",
// then "empty", then the GBK folder. The read-only file carries exactly 0x01 and plain files 0x20.
// The top-level guid.dat is absent, and the empty file is packed with no content.
void tst_EnumFile::packsExactBytes()
{
    QTemporaryDir tmp;
    const QString top = tmp.filePath(QStringLiteral("top"));
    touch(top + QStringLiteral("/b.txt"), "hi");
    touch(top + QStringLiteral("/A/c"), "xyz");
    touch(top + QStringLiteral("/A/子/d"), "");
    QVERIFY(QDir().mkpath(top + QStringLiteral("/A/empty")));
    touch(top + QStringLiteral("/guid.dat"), "not packed at the top");
    QCOMPARE(WriteAttributes(top + QStringLiteral("/A/c"), faReadOnly), AttribError::None);

    TEnumFile ef(false);
    const QByteArray packed = packFolder(top, &ef);
    QCOMPARE(ef.ErrorCode(), 0);
    const QByteArray expected = entry("", "A", 0x10, "") + entry("A", "c", 0x01, "xyz") +
                                entry("A", "empty", 0x10, "") + entry("A", ToGbk(u"子"), 0x10, "") +
                                entry("A\\" + ToGbk(u"子"), "d", 0x20, "") + entry("", "b.txt", 0x20, "hi");
    // Compared as spaced hex so a mismatch shows which bytes differ.
    QCOMPARE(packed.toHex(' '), expected.toHex(' '));
    QCOMPARE(ef.PackedSize(), qint64(expected.size()));
    // After Pack the entry list is empty, although PackedSize still reports the packed length.
    QVERIFY(ef.Entries().isEmpty()); // Pack frees the entries
}

// Each row lists the folder's items, plus the ErrorCode both packers must report.
void tst_EnumFile::matchesOldPacker_data()
{
    // Each folder as "path:size" items ("path/" a folder, "path:size:h" a hidden file).
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("error");
    const qint64 limit = kPackLimit;
    // An empty folder and a folder with only the top-level marker both pack to nothing.
    QTest::newRow("empty") << QStringList{} << 0;
    QTest::newRow("only the marker") << QStringList{QStringLiteral("guid.dat:40")} << 0;
    // The guid.dat under "z" is below the top, so it is packed.
    QTest::newRow("deep") << QStringList{QStringLiteral("a/b/c/d/e/f/g/h/deep.txt:300"),
                                         QStringLiteral("a/b/x:5"), QStringLiteral("a/b/c/d/e/f/g/h/i/j/"),
                                         QStringLiteral("a/top:1"), QStringLiteral("z/guid.dat:12")}
                          << 0;
    QTest::newRow("hidden files") << QStringList{QStringLiteral(".dot:10"), QStringLiteral("h.txt:20:h"),
                                                 QStringLiteral("sub/.inner:30:h"),
                                                 QStringLiteral("sub/plain:3")}
                                  << 0;
    // "Ab" and "ab" exercise the tie-break in the sort on file systems that keep both.
    QTest::newRow("GBK names") << QStringList{QStringLiteral("考生/作业一.doc:1000"),
                                              QStringLiteral("考生/图片/"),
                                              QStringLiteral("Ab/甲乙丙.txt:77"), QStringLiteral("ab/b:2"),
                                              QStringLiteral("信息技术.xls:4096")}
                               << 0;
    QTest::newRow("zero-length files") << QStringList{QStringLiteral("a:0"), QStringLiteral("d/b:0"),
                                                      QStringLiteral("d/c:1"), QStringLiteral("e/")}
                                       << 0;
    // One file "f0" (2-byte name, 18 bytes of entry) up to the limit, and one byte more.
    QTest::newRow("the limit exactly") << QStringList{QStringLiteral("f0:%1").arg(limit - 18)} << 0;
    QTest::newRow("one byte over") << QStringList{QStringLiteral("f0:%1").arg(limit - 17)} << 2;
    // The small items come to 117 + 17 + 28 bytes, and then "z" alone exceeds the limit, so what
    // was packed before it must be thrown away.
    QTest::newRow("over with small files first")
        << QStringList{QStringLiteral("a:100"), QStringLiteral("b/c:10"), QStringLiteral("z:%1").arg(limit)}
        << 2;
}

// Builds each row's folder, packs it with the first packer and then with TEnumFile, and requires
// the same bytes, error and messages. A missing size part gives a zero-length file.
void tst_EnumFile::matchesOldPacker()
{
    QFETCH(QStringList, items);
    QFETCH(int, error);
    QTemporaryDir tmp;
    const QString top = tmp.filePath(QStringLiteral("top"));
    QVERIFY(QDir().mkpath(top));
    for (const QString &item : items) {
        const QStringList parts = item.split(u':');
        const QString path = top + u'/' + parts[0];
        if (path.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        makeFile(path, parts.value(1).toLongLong());
        if (parts.value(2) == u"h")
            QCOMPARE(WriteAttributes(path, faHidden), AttribError::None);
    }
    TOldPacker old;
    const QByteArray expected = old.Pack(top);
    QCOMPARE(old.ErrorCode, error);

    // ef is built with true and the sink, so its messages land in sink and can be compared with
    // the first packer's list.
    TCollectingPrompter sink;
    TEnumFile ef(true, &sink);
    // Scan fails only for rows over the limit.
    QCOMPARE(ef.Scan(top), error == 0);
    // Packing at a non-zero offset must leave the bytes before it untouched and append the area
    // after them.
    QByteArray area("kept before the area");
    const qsizetype offset = area.size();
    // Pack still reports success after a failed scan. It then adds nothing, which matches the
    // empty area from the first packer.
    QCOMPARE(ef.Pack(area, offset), true);
    QCOMPARE(ef.ErrorCode(), error);
    QCOMPARE(sink.texts(), old.Messages);
    QCOMPARE(area.left(offset), QByteArray("kept before the area"));
    // The rows near the limit are about 64 MiB, so this is a plain equality check rather than a
    // hex dump.
    QVERIFY(area.mid(offset) == expected); // no hex dump of 64 MiB
    QCOMPARE(ef.PackedSize(), expected.size());

    // Into a block of exactly the listed size, as before.
    TEnumFile fixed(false);
    fixed.Scan(top);
    QByteArray block(qsizetype(fixed.PackedSize()), '\0');
    QVERIFY(fixed.Pack(block.data()));
    QVERIFY(block == expected);

    // The sheet: the questions, then the same area, the header pointing at it.
    if (expected.size() > (1 << 20))
        return; // the large rows say nothing more here
    // The sheet is saved twice: once with the folder, once with StudentDir cleared (questions
    // only). The full sheet must be the questions-only sheet followed by the area. Word 16 holds
    // the area's offset (the questions-only length) and word 20 its size. Bytes 0–23 are left out
    // of the byte comparison.
    TSubjects paper(nullptr, top);
    paper.AddQuestion(1, 0x1000001);
    paper.AddQuestion(3, 0x3000002);
    QByteArray sheet;
    const TSaveResult saved = paper.Save(sheet);
    paper.StudentDir.clear();
    QByteArray questionsOnly;
    paper.Save(questionsOnly);
    QCOMPARE(saved.ErrorCode, error);
    QCOMPARE(sheet.size(), questionsOnly.size() + expected.size());
    QCOMPARE(qsizetype(word(sheet, 16)), questionsOnly.size());
    QCOMPARE(qsizetype(word(sheet, 20)), expected.size());
    QCOMPARE(sheet.mid(24, questionsOnly.size() - 24), questionsOnly.mid(24));
    QCOMPARE(sheet.mid(questionsOnly.size()).toHex(' '), expected.toHex(' '));
}

// ef lists at Scan and reads again at Pack, so b.bin is changed between the two.
void tst_EnumFile::changedBetweenPasses_data()
{
    // "b.bin" (1000 bytes, between "a.txt" and "c.txt") changes after the listing.
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("size"); // b.bin afterwards; -1: gone
    QTest::addColumn<int>("error");
    QTest::newRow("grown") << QStringLiteral("grow") << qint64(5000) << 0;
    QTest::newRow("shrunk") << QStringLiteral("shrink") << qint64(10) << 0;
    QTest::newRow("emptied") << QStringLiteral("shrink") << qint64(0) << 0;
    QTest::newRow("removed") << QStringLiteral("remove") << qint64(-1) << 1;
    // Growing to kPackLimit gives 16 + 5 + kPackLimit, which is over the limit, so it counts as
    // error 2.
    QTest::newRow("grown past the limit") << QStringLiteral("grow") << qint64(kPackLimit) << 2;
    QTest::newRow("same size, new bytes") << QStringLiteral("rewrite") << qint64(1000) << 0;
}

void tst_EnumFile::changedBetweenPasses()
{
    QFETCH(QString, change);
    QFETCH(qint64, size);
    QFETCH(int, error);
    QTemporaryDir tmp;
    const QString b = tmp.filePath(QStringLiteral("b.bin"));
    touch(tmp.filePath(QStringLiteral("a.txt")), "first");
    makeFile(b, 1000);
    touch(tmp.filePath(QStringLiteral("c.txt")), "last");

    TCollectingPrompter sink;
    TEnumFile ef(true, &sink), fixed(false);
    QVERIFY(ef.Scan(tmp.path()));
    QVERIFY(fixed.Scan(tmp.path()));
    // After the scan: three entries of 16 bytes, three 5-byte names, then the contents "first"
    // (5), b.bin (1000) and "last" (4), which is 48 + 15 + 5 + 1000 + 4 = 1072.
    QCOMPARE(ef.PackedSize(), 3 * 16 + 3 * 5 + 5 + 1000 + 4);
    if (change == u"remove")
        QVERIFY(QFile::remove(b));
    else if (change == u"rewrite")
        touch(b, QByteArray(1000, 'n'));
    else
        makeFile(b, size);

    QByteArray area;
    // Pack fails only when the re-read content passes the limit. A removed file still lets Pack
    // succeed.
    QCOMPARE(ef.Pack(area, 0), error != 2);
    QCOMPARE(ef.ErrorCode(), error);
    // Going over the limit on the second pass is handled like a folder found too large: the area
    // stays empty and PackedSize is reset to 0.
    if (error == 2) {
        // As a folder over the limit: said so, nothing packed.
        QCOMPARE(area, QByteArray());
        QCOMPARE(ef.PackedSize(), 0);
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("“") + QDir::toNativeSeparators(tmp.path() + u'/') +
                                           QStringLiteral("”所指定的内容超过64M,请删除部分内容后再试！")});
    } else if (error == 1) {
        // As a file that cannot be read: packed empty, said so.
        QCOMPARE(area.toHex(' '), QByteArray(entry("", "a.txt", 0x20, "first") +
                                             entry("", "b.bin", 0x20, "") + entry("", "c.txt", 0x20, "last"))
                                      .toHex(' '));
        QCOMPARE(sink.texts(),
                 QStringList{QStringLiteral("文件“") + b +
                             QStringLiteral("”保存失败，\r\n若该文件已被打开，请关闭后再试！")});
    } else {
        // Packed as it reads now, exactly what the first packer gives for the folder now.
        TOldPacker old;
        // Other changes are packed as the files read now, so the result equals the first packer's
        // output for the folder in its current state, and no message is posted.
        QCOMPARE(area.toHex(' '), old.Pack(tmp.path()).toHex(' '));
        QCOMPARE(ef.PackedSize(), area.size());
        QVERIFY(sink.messages.isEmpty());
    }
    // A block of the listed size cannot take a file of another size.
    QByteArray block(qsizetype(fixed.PackedSize()), '\0');
    const bool sameSize = change == u"rewrite";
    QCOMPARE(fixed.Pack(block.data()), sameSize);
    QCOMPARE(fixed.ErrorCode(), sameSize ? 0 : error == 2 ? 2 : 3);
}

// Packs a folder, releases it into another folder and packs that again. The bytes must match,
// which means the release writes back names, contents and attributes, and its marker is not
// packed. The Recycled folder is left out, while a guid.dat below the top is kept.
void tst_EnumFile::roundTripKeepsAttributes()
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    touch(src + QStringLiteral("/ro.txt"), "read only");
    touch(src + QStringLiteral("/hidden.txt"), "hidden");
    touch(src + QStringLiteral("/sub/guid.dat"), "a marker-named file below the top is packed");
    touch(src + QStringLiteral("/sub/deeper/f.bin"), QByteArray(5000, '\x7f'));
    touch(src + QStringLiteral("/Recycled/skip"), "never packed");
    QVERIFY(QDir().mkpath(src + QStringLiteral("/empty")));
    QCOMPARE(WriteAttributes(src + QStringLiteral("/ro.txt"), faReadOnly | faArchive), AttribError::None);
    QCOMPARE(WriteAttributes(src + QStringLiteral("/hidden.txt"), faHidden), AttribError::None);
    QCOMPARE(WriteAttributes(src + QStringLiteral("/empty"), faHidden), AttribError::None);
    QCOMPARE(WriteAttributes(src + QStringLiteral("/sub/deeper"), faReadOnly), AttribError::None);

    const QByteArray packed = packFolder(src);
    QVERIFY(!packed.contains("never packed"));
    QVERIFY(packed.contains("a marker-named file"));

    const QString dst = tmp.filePath(QStringLiteral("dst"));
    TCollectingPrompter sink;
    TEnumFile ef(true, &sink);
    QVERIFY(ef.Release(dst, packed));
    QVERIFY(sink.messages.isEmpty());
    QVERIFY(IsMarkedFolder(dst));
    QCOMPARE(packFolder(dst).toHex(), packed.toHex());
    QCOMPARE(ReadAttributes(dst + QStringLiteral("/ro.txt")).bits, quint32(faReadOnly | faArchive));
    QCOMPARE(ReadAttributes(dst + QStringLiteral("/sub/deeper")).bits, quint32(faReadOnly | faDirectory));
    // Hidden bits are checked only where the file system can store every attribute.
    if (AttributesFullySupported(dst)) {
        QCOMPARE(ReadAttributes(dst + QStringLiteral("/hidden.txt")).bits, quint32(faHidden));
        QCOMPARE(ReadAttributes(dst + QStringLiteral("/empty")).bits, quint32(faHidden | faDirectory));
    }
    QVERIFY(QFileInfo(dst + QStringLiteral("/empty")).isDir());
    // The 5000-byte file ends up inside the folder that was marked read-only.
    QCOMPARE(QFile(dst + QStringLiteral("/sub/deeper/f.bin")).size(), 5000);

    // A second release into the same folder replaces everything (read-only files too).
    touch(dst + QStringLiteral("/stray"), "gone after the release");
    // Releasing again into the same folder removes the stray file and replaces read-only files,
    // leaving exactly the packed contents.
    QVERIFY(ef.Release(dst, packed));
    QVERIFY(!QFileInfo::exists(dst + QStringLiteral("/stray")));
    QCOMPARE(packFolder(dst), packed);
}

void tst_EnumFile::onlyMarkerPacksEmpty()
{
    QTemporaryDir tmp;
    // A folder holding only the marker lists nothing, so its packed size is 0.
    MarkFolder(tmp.path());
    QVERIFY(IsMarkedFolder(tmp.path()));
    TEnumFile ef(false);
    QVERIFY(ef.Scan(tmp.path()));
    QCOMPARE(ef.PackedSize(), 0);
}

void tst_EnumFile::limit_data()
{
    // Each size is one file f0, f1, …, costing 18 bytes plus its content. "over before the last
    // file" is 18 + limit, which is over already at f0. "last file over" is 2 × (limit/2) + 36.
    // "several within" totals 3/4 of the limit plus 1054 bytes.
    QTest::addColumn<QList<qint64>>("sizes"); // files "f0", "f1", ... (2-byte names)
    QTest::addColumn<int>("error");
    const qint64 limit = 64 * 1024 * 1024;
    QTest::newRow("exactly 64 MiB") << QList<qint64>{limit - 18} << 0;
    QTest::newRow("one byte over") << QList<qint64>{limit - 17} << 2;
    QTest::newRow("over before the last file") << QList<qint64>{limit, 1} << 2;
    QTest::newRow("several within") << QList<qint64>{limit / 2, limit / 4, 1000} << 0;
    QTest::newRow("last file over") << QList<qint64>{limit / 2, limit / 2} << 2;
}

// The files are only resized, so they are sparse. Scan may fail only in the rows expected to
// report error 2.
void tst_EnumFile::limit()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, error);
    QTemporaryDir tmp;
    const QString top = tmp.filePath(QStringLiteral("big"));
    QVERIFY(QDir().mkpath(top));
    for (int i = 0; i < sizes.size(); ++i) {
        QFile f(top + QStringLiteral("/f%1").arg(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(sizes[i])); // sparse: nothing large is written
    }
    TCollectingPrompter sink;
    TEnumFile ef(true, &sink);
    QVERIFY(ef.Scan(top) == true || error == 2);
    QCOMPARE(ef.ErrorCode(), error);
    if (error == 2) {
        // An over-limit scan leaves nothing behind: size 0, no entries, one message with the top
        // folder and a trailing separator.
        QCOMPARE(ef.PackedSize(), 0);
        QVERIFY(ef.Entries().isEmpty());
        QCOMPARE(sink.texts(),
                 QStringList{QStringLiteral("“") + QDir::toNativeSeparators(top + QLatin1Char('/')) +
                             QStringLiteral("”所指定的内容超过64M,请删除部分内容后再试！")});
        QCOMPARE(sink.messages.first().caption, QStringLiteral("提示"));
        // The same failure with an instance built with false posts no message.
        TEnumFile quiet(false, &sink);
        sink.messages.clear();
        QVERIFY(!quiet.Scan(top));
        QVERIFY(sink.messages.isEmpty());
    } else {
        qint64 total = 0;
        for (qint64 s : sizes)
            total += 18 + s;
        // Within the limit, PackedSize is the sum of 18 + size over the files.
        QCOMPARE(ef.PackedSize(), total);
        QVERIFY(sink.messages.isEmpty());
    }
}

void tst_EnumFile::unreadableFile()
{
    // Root can read the file despite its empty permissions, so the test cannot provoke the
    // failure.
    if (geteuid() == 0)
        QSKIP("root reads every file");
    QTemporaryDir tmp;
    touch(tmp.filePath(QStringLiteral("a")), "1");
    touch(tmp.filePath(QStringLiteral("locked")), "secret");
    touch(tmp.filePath(QStringLiteral("z")), "2");
    QFile::setPermissions(tmp.filePath(QStringLiteral("locked")), QFileDevice::Permissions{});
    TCollectingPrompter sink;
    TEnumFile ef(true, &sink);
    QVERIFY(ef.Scan(tmp.path()));
    // The unreadable file does not stop the scan: error 1, all three entries kept, and the middle
    // one (sorted a, locked, z) has empty content.
    QCOMPARE(ef.ErrorCode(), 1);
    QCOMPARE(ef.Entries().size(), 3);
    QCOMPARE(ef.Entries().at(1).Content, QByteArray());
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("文件“") + tmp.filePath(QStringLiteral("locked")) +
                                       QStringLiteral("”保存失败，\r\n若该文件已被打开，请关闭后再试！")});
    // Read failures use a different caption from the over-limit prompt.
    QCOMPARE(sink.messages.first().caption, QStringLiteral("考试系统"));
}

void tst_EnumFile::scanNeverFollowsFolderLinks()
{
    QTemporaryDir tmp;
    const QString top = tmp.filePath(QStringLiteral("top"));
    touch(top + QStringLiteral("/real.txt"), "inside");
    touch(tmp.filePath(QStringLiteral("outside.txt")), "outside");
    // Folder links (a loop back to the top and a link to the parent) are never entered. The link
    // to a file outside and the dangling link are dropped. The link to real.txt is packed under
    // its own name with the target's bytes.
    QVERIFY(QFile::link(top, top + QStringLiteral("/loop")));          // a link loop
    QVERIFY(QFile::link(tmp.path(), top + QStringLiteral("/parent"))); // a folder outside
    QVERIFY(QFile::link(top + QStringLiteral("/real.txt"), top + QStringLiteral("/same.txt")));
    QVERIFY(QFile::link(tmp.filePath(QStringLiteral("outside.txt")), top + QStringLiteral("/out.txt")));
    QVERIFY(QFile::link(top + QStringLiteral("/missing"), top + QStringLiteral("/dangling")));
    const QByteArray packed = packFolder(top);
    QCOMPARE(
        packed.toHex(),
        QByteArray(entry("", "real.txt", 0x20, "inside") + entry("", "same.txt", 0x20, "inside")).toHex());
}

void tst_EnumFile::cutShortArea_data()
{
    // The area is 65 bytes. Counting from the end, "z" occupies content (10), content length (4),
    // attributes (4), name (1), name length (4) and dir length (4). So cuts of 4 and 10 touch only
    // content, 13 reaches the content length, 19 the name, 21 the name length and 25 the dir
    // length.
    QTest::addColumn<int>("cut");       // bytes taken away from the end
    QTest::addColumn<bool>("released"); // what Release reports
    QTest::addColumn<QStringList>("files");
    // The area: folder "d", file "d\a" (3 bytes), file "z" (10 bytes) = 17 + 21 + 27 bytes.
    QTest::newRow("whole") << 0 << true << names("d d/a guid.dat z");
    QTest::newRow("last content cut") << 4 << true << names("d d/a guid.dat");
    QTest::newRow("last content empty") << 10 << true << names("d d/a guid.dat");
    QTest::newRow("size field cut") << 13 << false << names("d d/a guid.dat");
    QTest::newRow("name cut") << 19 << false << names("d d/a guid.dat");
    QTest::newRow("name length cut") << 21 << false << names("d d/a guid.dat");
    QTest::newRow("dir length cut") << 25 << false << names("d d/a guid.dat");
}

// Release, ParseFileArea and ViewFileArea must agree on a cut area: the partial last entry is
// dropped and the cut is reported.
void tst_EnumFile::cutShortArea()
{
    QFETCH(int, cut);
    QFETCH(bool, released);
    QFETCH(QStringList, files);
    const QByteArray area =
        entry("", "d", 0x10, "") + entry("d", "a", 0x20, "abc") + entry("", "z", 0x20, "0123456789");
    QCOMPARE(area.size(), 17 + 21 + 27);
    QTemporaryDir tmp;
    const QString dst = tmp.filePath(QStringLiteral("dst"));
    TEnumFile ef(true);
    QCOMPARE(ef.Release(dst, area.left(area.size() - cut)), released);
    QCOMPARE(ef.Truncated(), cut != 0);
    QCOMPARE(filesBelow(dst), files);
    const QByteArray kept = area.left(area.size() - cut);
    const QList<TEnumFile::TEntry> parsed = ParseFileArea(kept, 0);
    QCOMPARE(parsed.size(), cut == 0 ? 3 : 2);
    bool viewCut = false;
    const QList<TAreaEntryView> views = ViewFileArea(kept, 0, &viewCut);
    QCOMPARE(viewCut, cut != 0);
    QCOMPARE(views.size(), parsed.size());
    for (qsizetype i = 0; i < views.size(); ++i) {
        QCOMPARE(views[i].Dir.toByteArray() + '|' + views[i].Name.toByteArray() + '|' +
                     views[i].Content.toByteArray(),
                 parsed[i].Dir + '|' + parsed[i].Name + '|' + parsed[i].Content);
        // Views into the bytes, not copies.
        QVERIFY(views[i].Content.data() >= kept.constData() &&
                views[i].Content.data() + views[i].Content.size() <= kept.constData() + kept.size());
    }
}

void tst_EnumFile::traversal_data()
{
    // Each row is a dir/name pair that points above, or outside, the release folder, or that
    // contains a NUL.
    QTest::addColumn<QByteArray>("dir");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("..\\..\\x") << QByteArray("..\\..") << QByteArray("x");
    QTest::newRow("\\x") << QByteArray("") << QByteArray("\\x");
    QTest::newRow("\\x as dir") << QByteArray("\\") << QByteArray("x");
    QTest::newRow("C:\\x") << QByteArray("C:") << QByteArray("x");
    QTest::newRow("C:\\x as name") << QByteArray("") << QByteArray("C:\\x");
    QTest::newRow("a\\..\\..\\x") << QByteArray("a\\..\\..") << QByteArray("x");
    QTest::newRow("name ..\\..\\x") << QByteArray("a") << QByteArray("..\\..\\x");
    QTest::newRow("slashes") << QByteArray("a/../..") << QByteArray("x");
    QTest::newRow("absolute unix") << QByteArray("/tmp") << QByteArray("x");
    QTest::newRow("NUL in name") << QByteArray("") << QByteArray("x\0/../../x", 11);
    QTest::newRow("name ..") << QByteArray("") << QByteArray("..");
    // A lone GBK lead byte at the end of a part reads as nothing, so these become ".." once
    // read as text.
    QTest::newRow("dir ..+lead byte") << QByteArray("..\x81\\..\x81") << QByteArray("x");
    QTest::newRow("name ..+lead byte") << QByteArray("") << QByteArray("..\x81");
}

// The release folder is two levels below the temporary folder, so ".." climbs stay inside it,
// where the listing below can see them.
void tst_EnumFile::traversal()
{
    QFETCH(QByteArray, dir);
    QFETCH(QByteArray, name);
    QTemporaryDir tmp;
    const QString dst = tmp.filePath(QStringLiteral("one/two/dst"));
    // Folder entries and file entries with the bad path, between two good entries.
    const QByteArray area = entry("", "good1", 0x20, "1") + entry(dir, name, 0x10, "") +
                            entry(dir, name, 0x20, "evil") + entry("", "good2", 0x20, "2");
    TCollectingPrompter sink;
    TEnumFile ef(true, &sink);
    QVERIFY(!ef.Release(dst, area));
    QCOMPARE(ef.Refused(), 2);
    // Even with two refusals, a single message is shown.
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("文件释放失败，请稍后再试！")});
    QCOMPARE(filesBelow(dst), (names("good1 good2 guid.dat")));
    // Nothing appeared anywhere else below the temporary folder.
    QCOMPARE(filesBelow(tmp.path()),
             (names("one one/two one/two/dst one/two/dst/good1 one/two/dst/good2 one/two/dst/guid.dat")));
    // The file entry's content "evil" is 4 bytes, so a 4-byte /tmp/x would mean the absolute path
    // was written.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/x")) || QFileInfo(QStringLiteral("/tmp/x")).size() != 4);
}

void tst_EnumFile::linkInReleaseFolder()
{
    // A "Recycled" folder survives the preparation of the release folder; a link placed
    // in it must not carry a release outside.
    QTemporaryDir tmp;
    const QString dst = tmp.filePath(QStringLiteral("dst"));
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(dst + QStringLiteral("/Recycled")));
    QVERIFY(QFile::link(outside, dst + QStringLiteral("/Recycled/out")));
    QVERIFY(QFile::link(outside + QStringLiteral("/f"), dst + QStringLiteral("/Recycled/f")));
    // One entry goes through a folder link and one through a file link, both inside Recycled. Both
    // must be refused, and nothing may reach the outside folder.
    const QByteArray area = entry("Recycled\\out", "x", 0x20, "evil") + entry("Recycled", "f", 0x20, "evil") +
                            entry("", "ok", 0x20, "fine");
    TEnumFile ef(false);
    QVERIFY(!ef.Release(dst, area));
    QCOMPARE(ef.Refused(), 2);
    QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The harmless entry after the refused ones is still written.
    QVERIFY(QFileInfo::exists(dst + QStringLiteral("/ok")));
}

void tst_EnumFile::prepareFailure()
{
    QTemporaryDir tmp;
    touch(tmp.filePath(QStringLiteral("file")), "x");
    // The release folder lies under a regular file, so it cannot be created. The message names the
    // folder with a trailing "/".
    const QString dst = tmp.filePath(QStringLiteral("file/dst"));
    TCollectingPrompter sink;
    TEnumFile ef(true, &sink);
    QVERIFY(!ef.Release(dst, entry("", "a", 0x20, "1")));
    QCOMPARE(sink.texts(),
             QStringList{QStringLiteral("文件夹“") + dst + QStringLiteral("/”建立错误,无法释放文件！")});
    QCOMPARE(sink.messages.first().caption, QStringLiteral("提示"));
    // No bytes at all: the release fails after preparing the folder.
    QVERIFY(!ef.Release(tmp.filePath(QStringLiteral("other")), QByteArrayView()));
}

void tst_EnumFile::marker()
{
    QTemporaryDir tmp;
    const QString a = tmp.filePath(QStringLiteral("a"));
    const QString b = tmp.filePath(QStringLiteral("b"));
    // PrepareFolder creates the folder and marks it. The check accepts the path with or without a
    // trailing separator.
    QVERIFY(PrepareFolder(a));
    QVERIFY(IsMarkedFolder(a));
    QVERIFY(IsMarkedFolder(a + QLatin1Char('/')));
    QFile m(a + QStringLiteral("/guid.dat"));
    QVERIFY(m.open(QIODevice::ReadOnly));
    const QByteArray content = m.readAll();
    m.close();
    // The marker holds the folder's native path with a trailing separator in GBK, CRLF, the
    // 17-byte MarkerText, then CRLF.
    QCOMPARE(content, ToGbk(QDir::toNativeSeparators(a + QLatin1Char('/'))) + "\r\n" + MarkerText() + "\r\n");
    QCOMPARE(MarkerText().size(), 17);
    if (AttributesFullySupported(a))
        QCOMPARE(ReadAttributes(a + QStringLiteral("/guid.dat")).bits, quint32(faHidden));

    // A marker that names another folder, or has a third line, does not count.
    QVERIFY(QDir().mkpath(b));
    touch(b + QStringLiteral("/keep"), "k");
    // A copied marker still names folder a, so b does not count as marked, and ClearMarkedFolder
    // refuses to touch it.
    QVERIFY(QFile::copy(a + QStringLiteral("/guid.dat"), b + QStringLiteral("/guid.dat")));
    QVERIFY(!IsMarkedFolder(b));
    QVERIFY(!ClearMarkedFolder(b));
    QVERIFY(QFileInfo::exists(b + QStringLiteral("/keep")));
    MarkFolder(b);
    QVERIFY(IsMarkedFolder(b));
    {
        QFile f(b + QStringLiteral("/guid.dat"));
        // Attributes are cleared before the file is opened for appending a third line, which makes
        // the marker invalid.
        QCOMPARE(WriteAttributes(f.fileName(), 0), AttribError::None);
        QVERIFY(f.open(QIODevice::Append));
        f.write("third\r\n");
    }
    QVERIFY(!IsMarkedFolder(b));

    // Preparing empties a marked folder; clearing removes it.
    touch(a + QStringLiteral("/old"), "old");
    QVERIFY(PrepareFolder(a));
    QCOMPARE(filesBelow(a), names("guid.dat"));
    QVERIFY(ClearMarkedFolder(a));
    QVERIFY(!QFileInfo::exists(a));
}

QTEST_GUILESS_MAIN(tst_EnumFile)
#include "tst_enumfile.moc"
