// Fill-in blanks in the question text and the answer entries with zero bytes.
#include "Fillin.h"
#include "Gbk.h"

#include <QTest>

using namespace exam;

namespace
{

// A fill-in answer as the sheet holds it: every entry "id.answer" after a zero byte.
QByteArray entries(std::initializer_list<const char *> list)
{
    QByteArray bytes;
    // Each entry gets one zero byte in front of it, so {"1.one", "2.two"} gives 12 bytes and an
    // empty list gives an empty array.
    for (const char *entry : list)
        bytes.append('\0').append(entry);
    return bytes;
}

} // namespace

class tst_Fillin : public QObject
{
    Q_OBJECT
private slots:
    void blanks_data();
    void blanks();
    void insertBlank();
    void setAnswer_data();
    void setAnswer();
    void parseAnswers();
    void alternatives_data();
    void alternatives();
};

void tst_Fillin::blanks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("nextId");
    QTest::newRow("empty") << QByteArray() << QList<int>{} << QList<int>{} << 1;
    // Widths and ids are read from the GBK bytes, and the text between markers is ignored.
    QTest::newRow("two blanks") << ToGbk(u"第一空#1.20#，第二空#2.10#") << QList<int>{1, 2}
                                << QList<int>{20, 10} << 3;
    // The next id is one above the largest id present, here 7 + 1 = 8. It is not the count of
    // blanks or the last id plus one.
    QTest::newRow("largest id wins") << QByteArray("#7.4# and #3.2#") << QList<int>{7, 3} << QList<int>{4, 2}
                                     << 8;
    // Each marker lacks a width, an id, digits, an opening '#' or a closing '#', so none is a
    // blank and the next id falls back to 1.
    QTest::newRow("malformed markers")
        << QByteArray("#1.# #.3# #a.b# 50# #2.5") << QList<int>{} << QList<int>{} << 1;
    // A stray '#' next to a marker does not hide it: "#4.6#" inside "##4.6##" is found, so the
    // next id is 5.
    QTest::newRow("hash before marker") << QByteArray("##4.6##") << QList<int>{4} << QList<int>{6} << 5;
}

void tst_Fillin::blanks()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, widths);
    QFETCH(int, nextId);
    QList<int> gotIds, gotWidths;
    for (const TBlank &b : FindBlanks(text)) {
        gotIds << b.Id;
        gotWidths << b.Width;
        // Pos and Length are byte offsets into the text, and the span must be exactly the marker
        // that BlankMarker builds from the id and width.
        QCOMPARE(text.mid(b.Pos, b.Length), BlankMarker(b.Id, b.Width));
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotWidths, widths);
    QCOMPARE(NextBlankId(text), nextId);
}

void tst_Fillin::insertBlank()
{
    QByteArray text = "a#1.20#b";
    // Position 8 is the end of the 8-byte text. The new blank takes the next free id, 2, and
    // InsertBlank returns that id.
    QCOMPARE(InsertBlank(text, 8, 10), 2);
    QCOMPARE(text, QByteArray("a#1.20#b#2.10#"));
    // Inserting at 0 shifts the existing markers to the right, and id 3 follows from the largest
    // id, 2.
    QCOMPARE(InsertBlank(text, 0, 4), 3);
    QCOMPARE(text, QByteArray("#3.4#a#1.20#b#2.10#"));
}

void tst_Fillin::setAnswer_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("first entry") << entries({}) << 1 << QByteArray("one") << entries({"1.one"});
    QTest::newRow("append") << entries({"1.one"}) << 2 << QByteArray("two") << entries({"1.one", "2.two"});
    // Replacing an answer keeps the entry in its place in the sequence.
    QTest::newRow("replace in place")
        << entries({"1.one", "2.two"}) << 1 << QByteArray("uno;eins") << entries({"1.uno;eins", "2.two"});
    // An empty answer still leaves the "id." prefix in place.
    QTest::newRow("replace last with empty")
        << entries({"1.one", "2.two"}) << 2 << QByteArray() << entries({"1.one", "2."});
    // Matching needs the whole id before the dot, so id 1 does not match "12.x" and a new entry is
    // appended.
    QTest::newRow("id 1 is not id 12")
        << entries({"12.x"}) << 1 << QByteArray("y") << entries({"12.x", "1.y"});
}

void tst_Fillin::setAnswer()
{
    QFETCH(QByteArray, before);
    QFETCH(int, id);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, after);
    QByteArray result = before;
    SetAnswer(result, id, answer);
    // Comparing hex shows the zero separators plainly when the values differ.
    QCOMPARE(result.toHex(), after.toHex());
    bool found = false;
    QCOMPARE(AnswerOf(result, id, &found), answer);
    QVERIFY(found);
    // After removal the id is reported as not found.
    RemoveAnswer(result, id);
    AnswerOf(result, id, &found);
    QVERIFY(!found);
}

void tst_Fillin::parseAnswers()
{
    // The explicit length of 23 keeps the embedded zeros: 5 + 6 + 6 + 3 + 3 bytes. The text before
    // the first zero and the entry with a non-numeric id are skipped, and the byte order is kept,
    // so id 3 comes before id 2.
    const QByteArray result("junk\0"
                            "1.a;b\0"
                            "x.bad\0"
                            "3.\0"
                            "2.c",
                            23);
    const QList<TFillInAnswer> answers = ParseAnswers(result);
    QCOMPARE(answers.size(), 3);
    QCOMPARE(answers[0].Id, 1);
    QCOMPARE(answers[0].Text, QByteArray("a;b"));
    QCOMPARE(answers[1].Id, 3);
    QCOMPARE(answers[1].Text, QByteArray()); // marked by hand
    QCOMPARE(answers[2].Id, 2);
    QCOMPARE(answers[2].Text, QByteArray("c"));
}

void tst_Fillin::alternatives_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::newRow("one") << QByteArray("1024") << QList<QByteArray>{"1024"};
    QTest::newRow("two") << QByteArray("1024;1 024") << QList<QByteArray>{"1024", "1 024"};
    // Splitting on ';' gives five pieces here, and the three empty ones are dropped.
    QTest::newRow("empty parts dropped") << QByteArray(";a;;b;") << QList<QByteArray>{"a", "b"};
    // The split works directly on the GBK bytes.
    QTest::newRow("gbk") << ToGbk(u"中央处理器;CPU") << QList<QByteArray>{ToGbk(u"中央处理器"), "CPU"};
}

void tst_Fillin::alternatives()
{
    QFETCH(QByteArray, answer);
    QFETCH(QList<QByteArray>, parts);
    QCOMPARE(Alternatives(answer), parts);
}

QTEST_GUILESS_MAIN(tst_Fillin)
#include "tst_fillin.moc"
