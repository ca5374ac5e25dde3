// File attributes survive a write and a read on this machine's file system.
#include "Fileattrib.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;

// Tests that attribute bits set through WriteAttributes read back unchanged, both by path and by
// open file, that a folder reports faDirectory, and that a missing path reports NotFound on both
// read and write.
class tst_FileAttrib : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void folderBitFollowsType();
    void missingFile();
};

// Each row is one mask that is written and then read back; "all" combines the four bits that the
// other rows use.
void tst_FileAttrib::roundTrip_data()
{
    QTest::addColumn<quint32>("bits");
    QTest::newRow("normal") << quint32(0);
    QTest::newRow("archive") << quint32(faArchive);
    QTest::newRow("read-only") << quint32(faReadOnly | faArchive);
    QTest::newRow("hidden") << quint32(faHidden);
    QTest::newRow("all") << quint32(faReadOnly | faHidden | faSysFile | faArchive);
}

void tst_FileAttrib::roundTrip()
{
    QFETCH(quint32, bits);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The test is skipped only when the file system lacks full support and the row needs a stored
    // bit. The "normal" row has mask 0, so 0 & kStoredAttributeBits is 0 and it runs everywhere.
    if (!AttributesFullySupported(file) && (bits & kStoredAttributeBits))
        QSKIP("file system keeps no extended attributes");
    QCOMPARE(WriteAttributes(file, bits), AttribError::None);
    const AttribResult r = ReadAttributes(file);
    QVERIFY(r.ok);
    QCOMPARE(r.bits, bits);
    {
        // The open file reads the same bits as its path.
        QFile open(file);
        QVERIFY(open.open(QIODevice::ReadOnly));
        const AttribResult fromOpen = ReadAttributes(open);
        QVERIFY(fromOpen.ok);
        QCOMPARE(fromOpen.bits, bits);
    }
    // Applying the same bits to a file that is already read-only works as well.
    QCOMPARE(WriteAttributes(file, bits), AttribError::None);
    QCOMPARE(ReadAttributes(file).bits, bits);
    // Clears every bit, read-only included, before the temporary folder is removed.
    QCOMPARE(WriteAttributes(file, 0), AttribError::None);
}

void tst_FileAttrib::folderBitFollowsType()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString sub = dir.filePath(QStringLiteral("sub"));
    // A fresh folder reads as faDirectory alone, without the archive bit that the fresh file below
    // reports.
    QCOMPARE(ReadAttributes(sub).bits, quint32(faDirectory));
    if (AttributesFullySupported(sub)) {
        QCOMPARE(WriteAttributes(sub, faHidden), AttribError::None);
        // Writing faHidden alone does not clear the directory bit, which follows the entry's type.
        QCOMPARE(ReadAttributes(sub).bits, quint32(faDirectory | faHidden));
    }
    // A fresh file reports the archive bit, as on Windows.
    QFile f(dir.filePath(QStringLiteral("new")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(ReadAttributes(f.fileName()).bits, quint32(faArchive));
}

void tst_FileAttrib::missingFile()
{
    QTemporaryDir dir;
    // Reading a missing path gives ok false with error NotFound.
    const AttribResult r = ReadAttributes(dir.filePath(QStringLiteral("nothing")));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, AttribError::NotFound);
    QCOMPARE(WriteAttributes(dir.filePath(QStringLiteral("nothing")), 0), AttribError::NotFound);
}

QTEST_GUILESS_MAIN(tst_FileAttrib)
#include "tst_fileattrib.moc"
