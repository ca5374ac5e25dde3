// Fixed-width fields, GBK conversion and the name rule work on GBK bytes.
#include "Gbk.h"
#include "Memcpy.h"
#include "Named.h"
#include "Messages.h"

#include <QTest>

using namespace exam;

class tst_Fields : public QObject
{
    Q_OBJECT
private slots:
    void copyToField_data();
    void copyToField();
    void gbkRoundTrip();
    void validName_data();
    void validName();
};

void tst_Fields::copyToField_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected"); // the 20 bytes after copying over a field of 'x'
    // Three bytes and their terminator fill four bytes, and the other 16 keep their 'x', so the
    // copy writes no padding.
    QTest::newRow("short") << QByteArray("abc")
                           << QByteArray("abc").append('\0').append(QByteArray(16, 'x'));
    QTest::newRow("19 bytes") << QByteArray(19, 'a') << QByteArray(19, 'a').append('\0');
    // Longer text keeps 19 bytes so that the terminator still fits in the twentieth byte.
    QTest::newRow("25 bytes cut after 19") << QByteArray(25, 'b') << QByteArray(19, 'b').append('\0');
    // Ten Chinese characters are 20 bytes: the cut falls inside the tenth.
    QTest::newRow("cut inside a character")
        << ToGbk(u"一二三四五六七八九十") << ToGbk(u"一二三四五六七八九十").left(19).append('\0');
    // Empty text still writes the terminator at byte 0 and leaves the other 19 bytes untouched.
    QTest::newRow("empty") << QByteArray() << QByteArray(1, '\0').append(QByteArray(19, 'x'));
}

void tst_Fields::copyToField()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QByteArray field(20, 'x');
    CopyToField(field.data(), text, 20);
    QCOMPARE(field, expected);
    // FieldBytes reads up to the terminator, so each row gives back at most the first 19 bytes.
    // For the cut character, that ends with the lone first byte of the tenth character.
    QCOMPARE(FieldBytes(field.constData(), 20), text.left(19));
}

void tst_Fields::gbkRoundTrip()
{
    const QString text = QStringLiteral("信息技术 abc 高三");
    const QByteArray gbk = ToGbk(text);
    // GBK takes two bytes for each Chinese character, so these four bytes cover the first two
    // characters.
    QCOMPARE(gbk.left(4), QByteArray("\xd0\xc5\xcf\xa2"));
    QCOMPARE(FromGbk(gbk), text);
    bool ok = true;
    // The emoji lies outside GBK, so the conversion reports failure through ok.
    ToGbk(QStringLiteral("a\U0001F600"), &ok);
    QVERIFY(!ok);
    QVERIFY(IsGbkEncodable(text));
    // Chinese characters count two bytes and ASCII characters one: 注 is 2, ':' is 1, '1' is 1 and
    // 个汉字 is 6, which gives 10.
    QCOMPARE(GbkLength(u"注:1个汉字"), qsizetype(10));
}

void tst_Fields::validName_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<bool>("valid");
    QTest::newRow("abc") << QByteArray("abc") << true;
    QTest::newRow("a?b") << QByteArray("a?b") << false;
    QTest::newRow("chinese") << ToGbk(u"一中") << true;
    // Each of the nine forbidden characters gets its own row, named after it and placed after a
    // harmless 'x'.
    for (const char c : QByteArray("\\/:*?\"<>|"))
        QTest::addRow("plain %c", c) << QByteArray("x").append(c) << false;
    // GBK trail bytes 0x5C and 0x7C equal '\' and '|' and count as matches.
    QTest::newRow("trail byte backslash") << QByteArray("\x95\x5c") << false;
    QTest::newRow("trail byte bar") << QByteArray("\x81\x7c") << false;
}

void tst_Fields::validName()
{
    QFETCH(QByteArray, gbk);
    QFETCH(bool, valid);
    TCollectingPrompter sink;
    QCOMPARE(IsValidName(gbk, &sink), valid);
    // A rejected name sends exactly one message to the sink, and an accepted one sends none.
    QCOMPARE(sink.messages.size(), valid ? 0 : 1);
    if (!valid) {
        QCOMPARE(sink.messages.first().text, QStringLiteral("输入的字符中不能含有以下字符：\\ / : * ? \" < > |"));
        QCOMPARE(sink.messages.first().caption, QStringLiteral("提示"));
    }
    QCOMPARE(IsValidName(gbk), valid); // no sink: silent
}

QTEST_GUILESS_MAIN(tst_Fields)
#include "tst_fields.moc"
