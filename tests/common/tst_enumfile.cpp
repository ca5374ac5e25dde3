// Packing a folder into the attached-file area and releasing it again: exact bytes,
// attributes, the marker file, the 64 MiB limit, damaged areas and entries that try to
// leave the folder.
#include "Deldir.h"
#include "Enumfile.h"
#include "Fileattrib.h"
#include "Forcedirectories.h"
#include "Gbk.h"
#include "Messages.h"
#include "Streambytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace exam;
using namespace std::chrono_literals;

namespace
{

void touch(const QString &path, const QByteArray &bytes)
{
    QVERIFY(ForceDirectories(QFileInfo(path).absolutePath(), 0ms));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray packFolder(const QString &folder, TEnumFile *ef = nullptr)
{
    TEnumFile local(false);
    TEnumFile &e = ef ? *ef : local;
    if (!e.Scan(folder))
        return QByteArray("scan failed");
    QByteArray out(qsizetype(e.PackedSize()), '\0');
    e.Pack(out.data());
    return out;
}

QByteArray entry(const QByteArray &dir, const QByteArray &name, qint32 attributes, const QByteArray &content)
{
    return StreamBytes().text(dir).text(name).i32(attributes).text(content).b;
}

// Every file below a folder, relative, with "/" (markers left out).
QStringList filesBelow(const QString &folder)
{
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
    QCOMPARE(packed.toHex(' '), expected.toHex(' '));
    QCOMPARE(ef.PackedSize(), qint64(expected.size()));
    QVERIFY(ef.Entries().isEmpty()); // Pack frees the entries
}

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
    TCollectingSink sink;
    TEnumFile ef(true, &sink);
    QVERIFY(ef.Release(dst, packed));
    QVERIFY(sink.messages.isEmpty());
    QVERIFY(IsMarkedFolder(dst));
    QCOMPARE(packFolder(dst).toHex(), packed.toHex());
    QCOMPARE(ReadAttributes(dst + QStringLiteral("/ro.txt")).bits, quint32(faReadOnly | faArchive));
    QCOMPARE(ReadAttributes(dst + QStringLiteral("/sub/deeper")).bits, quint32(faReadOnly | faDirectory));
    if (AttributesFullySupported(dst)) {
        QCOMPARE(ReadAttributes(dst + QStringLiteral("/hidden.txt")).bits, quint32(faHidden));
        QCOMPARE(ReadAttributes(dst + QStringLiteral("/empty")).bits, quint32(faHidden | faDirectory));
    }
    QVERIFY(QFileInfo(dst + QStringLiteral("/empty")).isDir());
    QCOMPARE(QFile(dst + QStringLiteral("/sub/deeper/f.bin")).size(), 5000);

    // A second release into the same folder replaces everything (read-only files too).
    touch(dst + QStringLiteral("/stray"), "gone after the release");
    QVERIFY(ef.Release(dst, packed));
    QVERIFY(!QFileInfo::exists(dst + QStringLiteral("/stray")));
    QCOMPARE(packFolder(dst), packed);
}

void tst_EnumFile::onlyMarkerPacksEmpty()
{
    QTemporaryDir tmp;
    MarkFolder(tmp.path());
    QVERIFY(IsMarkedFolder(tmp.path()));
    TEnumFile ef(false);
    QVERIFY(ef.Scan(tmp.path()));
    QCOMPARE(ef.PackedSize(), 0);
}

void tst_EnumFile::limit_data()
{
    QTest::addColumn<QList<qint64>>("sizes"); // files "f0", "f1", ... (2-byte names)
    QTest::addColumn<int>("error");
    const qint64 limit = 64 * 1024 * 1024;
    QTest::newRow("exactly 64 MiB") << QList<qint64>{limit - 18} << 0;
    QTest::newRow("one byte over") << QList<qint64>{limit - 17} << 2;
    QTest::newRow("over before the last file") << QList<qint64>{limit, 1} << 2;
    QTest::newRow("several within") << QList<qint64>{limit / 2, limit / 4, 1000} << 0;
    QTest::newRow("last file over") << QList<qint64>{limit / 2, limit / 2} << 2;
}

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
    TCollectingSink sink;
    TEnumFile ef(true, &sink);
    QVERIFY(ef.Scan(top) == true || error == 2);
    QCOMPARE(ef.ErrorCode(), error);
    if (error == 2) {
        QCOMPARE(ef.PackedSize(), 0);
        QVERIFY(ef.Entries().isEmpty());
        QCOMPARE(sink.texts(),
                 QStringList{QStringLiteral("“") + QDir::toNativeSeparators(top + QLatin1Char('/')) +
                             QStringLiteral("”所指定的内容超过64M,请删除部分内容后再试！")});
        QCOMPARE(sink.messages.first().caption, QStringLiteral("提示"));
        TEnumFile quiet(false, &sink);
        sink.messages.clear();
        QVERIFY(!quiet.Scan(top));
        QVERIFY(sink.messages.isEmpty());
    } else {
        qint64 total = 0;
        for (qint64 s : sizes)
            total += 18 + s;
        QCOMPARE(ef.PackedSize(), total);
        QVERIFY(sink.messages.isEmpty());
    }
}

void tst_EnumFile::unreadableFile()
{
    if (geteuid() == 0)
        QSKIP("root reads every file");
    QTemporaryDir tmp;
    touch(tmp.filePath(QStringLiteral("a")), "1");
    touch(tmp.filePath(QStringLiteral("locked")), "secret");
    touch(tmp.filePath(QStringLiteral("z")), "2");
    QFile::setPermissions(tmp.filePath(QStringLiteral("locked")), QFileDevice::Permissions{});
    TCollectingSink sink;
    TEnumFile ef(true, &sink);
    QVERIFY(ef.Scan(tmp.path()));
    QCOMPARE(ef.ErrorCode(), 1);
    QCOMPARE(ef.Entries().size(), 3);
    QCOMPARE(ef.Entries().at(1).Content, QByteArray());
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("文件“") + tmp.filePath(QStringLiteral("locked")) +
                                       QStringLiteral("”保存失败，\r\n若该文件已被打开，请关闭后再试！")});
    QCOMPARE(sink.messages.first().caption, QStringLiteral("考试系统"));
}

void tst_EnumFile::scanNeverFollowsFolderLinks()
{
    QTemporaryDir tmp;
    const QString top = tmp.filePath(QStringLiteral("top"));
    touch(top + QStringLiteral("/real.txt"), "inside");
    touch(tmp.filePath(QStringLiteral("outside.txt")), "outside");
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
    QCOMPARE(ParseFileArea(area.left(area.size() - cut), 0).size(), cut == 0 ? 3 : 2);
}

void tst_EnumFile::traversal_data()
{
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
}

void tst_EnumFile::traversal()
{
    QFETCH(QByteArray, dir);
    QFETCH(QByteArray, name);
    QTemporaryDir tmp;
    const QString dst = tmp.filePath(QStringLiteral("one/two/dst"));
    // Folder entries and file entries with the bad path, between two good entries.
    const QByteArray area = entry("", "good1", 0x20, "1") + entry(dir, name, 0x10, "") +
                            entry(dir, name, 0x20, "evil") + entry("", "good2", 0x20, "2");
    TCollectingSink sink;
    TEnumFile ef(true, &sink);
    QVERIFY(!ef.Release(dst, area));
    QCOMPARE(ef.Refused(), 2);
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("文件释放失败，请稍后再试！")});
    QCOMPARE(filesBelow(dst), (names("good1 good2 guid.dat")));
    // Nothing appeared anywhere else below the temporary folder.
    QCOMPARE(filesBelow(tmp.path()),
             (names("one one/two one/two/dst one/two/dst/good1 one/two/dst/good2 one/two/dst/guid.dat")));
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
    const QByteArray area = entry("Recycled\\out", "x", 0x20, "evil") + entry("Recycled", "f", 0x20, "evil") +
                            entry("", "ok", 0x20, "fine");
    TEnumFile ef(false);
    QVERIFY(!ef.Release(dst, area));
    QCOMPARE(ef.Refused(), 2);
    QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(QFileInfo::exists(dst + QStringLiteral("/ok")));
}

void tst_EnumFile::prepareFailure()
{
    QTemporaryDir tmp;
    touch(tmp.filePath(QStringLiteral("file")), "x");
    const QString dst = tmp.filePath(QStringLiteral("file/dst"));
    TCollectingSink sink;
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
    QVERIFY(PrepareFolder(a));
    QVERIFY(IsMarkedFolder(a));
    QVERIFY(IsMarkedFolder(a + QLatin1Char('/')));
    QFile m(a + QStringLiteral("/guid.dat"));
    QVERIFY(m.open(QIODevice::ReadOnly));
    const QByteArray content = m.readAll();
    m.close();
    QCOMPARE(content, ToGbk(QDir::toNativeSeparators(a + QLatin1Char('/'))) + "\r\n" + MarkerText() + "\r\n");
    QCOMPARE(MarkerText().size(), 17);
    if (AttributesFullySupported(a))
        QCOMPARE(ReadAttributes(a + QStringLiteral("/guid.dat")).bits, quint32(faHidden));

    // A marker that names another folder, or has a third line, does not count.
    QVERIFY(QDir().mkpath(b));
    touch(b + QStringLiteral("/keep"), "k");
    QVERIFY(QFile::copy(a + QStringLiteral("/guid.dat"), b + QStringLiteral("/guid.dat")));
    QVERIFY(!IsMarkedFolder(b));
    QVERIFY(!ClearMarkedFolder(b));
    QVERIFY(QFileInfo::exists(b + QStringLiteral("/keep")));
    MarkFolder(b);
    QVERIFY(IsMarkedFolder(b));
    {
        QFile f(b + QStringLiteral("/guid.dat"));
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
