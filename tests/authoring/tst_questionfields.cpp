// The question editors as values: show, store, fallbacks and key rules.
#include "Gbk.h"
#include "Questionfields.h"
#include "Subjects.h"

#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Adds a question of the kind to the paper; the fields that store into it, with these points.
TQuestionFields addQuestion(TSubjects &paper, int kind, const QString &points, qint32 *guid)
{
    *guid = paper.NewGUID(kind);
    // Only Kind and Points are set in the returned fields. Every other box keeps its default until
    // the test fills it in.
    paper.AddQuestion(kind, *guid);
    TQuestionFields f;
    f.Kind = kind;
    f.Points = points;
    return f;
}

} // namespace

// Everything here runs without widgets: TQuestionFields values are converted to and from stored
// questions, and the key and validator rules are called directly.
class tst_QuestionFields : public QObject
{
    Q_OBJECT
private slots:
    void typingStore_data();
    void typingStore();
    void typingShowKeepsOtherMode();
    void operateStore_data();
    void operateStore();
    void choiceRoundTripAndPoints();
    void keys_data();
    void keys();
    void leaving_data();
    void leaving();
    void validators_data();
    void validators();
};

void tst_QuestionFields::typingStore_data()
{
    QTest::addColumn<bool>("byTime");
    QTest::addColumn<QStringList>("charsBoxes"); // chars, secs, deduct
    QTest::addColumn<QStringList>("timeBoxes");  // secs, chars, deduct
    QTest::addColumn<int>("secs");
    QTest::addColumn<int>("chars");
    QTest::addColumn<float>("deduct");
    QTest::addColumn<QString>("mother");
    // 100 copies of "母本" give 200 Chinese characters, which count as 400, above every limit in the
    // first three rows.
    const QString long400 = u"母本"_s.repeated(100); // 400 characters
    // In chars mode the stored values come from the chars boxes (300 chars, 900 s, 1.5); the time
    // boxes are ignored.
    QTest::newRow("limit by chars") << false << QStringList{u"300"_s, u"900"_s, u"1.5"_s}
                                    << QStringList{u"60"_s, u"50"_s, u"2"_s} << 900 << 300 << 1.5f << long400;
    // In time mode the time boxes, in the order secs, chars, deduct, give 60 s, 50 chars and 2.
    QTest::newRow("limit by time takes the time boxes")
        << true << QStringList{u"300"_s, u"900"_s, u"1.5"_s} << QStringList{u"60"_s, u"50"_s, u"2"_s} << 60
        << 50 << 2.0f << long400;
    // Unreadable time boxes fall back: empty seconds and "x" chars become 1, and "." deduction
    // becomes 0.5.
    QTest::newRow("fallbacks 1 and 0.5") << true << QStringList{u"300"_s, u"900"_s, u"1.5"_s}
                                         << QStringList{u""_s, u"x"_s, u"."_s} << 1 << 1 << 0.5f << long400;
    // A pupil cannot type more than the text: the limit is cut to its length (line breaks
    // not counted, a Chinese character two).
    QTest::newRow("limit above the text")
        << false << QStringList{u"200"_s, u"900"_s, u"1.5"_s} << QStringList{u"60"_s, u"50"_s, u"2"_s} << 900
        << 6 << 1.5f << u"母本\r\nab"_s;
    // "母本\r\nab" counts 2×2 + 2 = 6, with the line break skipped, so 200 becomes 6. Here "母本"
    // alone counts 4, so the time mode's 50 becomes 4.
    QTest::newRow("by time, above the text")
        << true << QStringList{u"300"_s, u"900"_s, u"1.5"_s} << QStringList{u"60"_s, u"50"_s, u"2"_s} << 60
        << 4 << 2.0f << u"母本"_s;
}

void tst_QuestionFields::typingStore()
{
    QFETCH(bool, byTime);
    QFETCH(QStringList, charsBoxes);
    QFETCH(QStringList, timeBoxes);
    TSubjects paper;
    qint32 guid = 0;
    // The points "abc" are not a number, and the question is expected to store 1 point.
    TQuestionFields f = addQuestion(paper, qkTyping, u"abc"_s, &guid);
    QFETCH(QString, mother);
    f.Typing.Mother = mother;
    f.Typing.LimitByTime = byTime;
    f.Typing.CharsChars = charsBoxes[0];
    f.Typing.CharsSecs = charsBoxes[1];
    f.Typing.CharsDeduct = charsBoxes[2];
    f.Typing.TimeSecs = timeBoxes[0];
    f.Typing.TimeChars = timeBoxes[1];
    f.Typing.TimeDeduct = timeBoxes[2];
    StoreQuestion(paper, guid, f);
    auto *t = static_cast<TTypped *>(paper.FindQuestion(guid));
    QCOMPARE(t->Points, 1);
    // LimitByTime is stored as a quint8 of 0 or 1.
    QCOMPARE(t->LimitByTime, quint8(byTime ? 1 : 0));
    QTEST(t->LimitSecs, "secs");
    QTEST(t->LimitChars, "chars");
    QTEST(t->Deduct, "deduct");
    QCOMPARE(t->Mother, ToGbk(mother));
    QCOMPARE(paper.PointSum(qkTyping), 1);
}

void tst_QuestionFields::typingShowKeepsOtherMode()
{
    TTypped t;
    t.Points = 5;
    t.LimitByTime = 1;
    t.LimitSecs = 90;
    t.LimitChars = 40;
    t.Deduct = 1.25f;
    TQuestionFields previous;
    previous.Typing.CharsChars = u"777"_s;
    // Only the mode in use is filled from the question. The chars box keeps the previous text
    // "777", while the time boxes show 90, 40 and 1.25.
    const TQuestionFields f = ShowQuestion(&t, qkTyping, previous);
    QCOMPARE(f.Points, u"5"_s);
    QVERIFY(f.Typing.LimitByTime);
    QCOMPARE(f.Typing.TimeSecs, u"90"_s);
    QCOMPARE(f.Typing.TimeChars, u"40"_s);
    QCOMPARE(f.Typing.TimeDeduct, u"1.25"_s);
    QCOMPARE(f.Typing.CharsChars, u"777"_s);
}

void tst_QuestionFields::operateStore_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("src");
    QTest::addColumn<QByteArray>("dest");
    QTest::addColumn<int>("attrib");
    QTest::newRow("3 deletes: SrcName") << 3 << QByteArray("n1") << QByteArray() << 0;
    // 0x23 is the value expected when all three attribute flags set in operateStore are stored for
    // type 5.
    QTest::newRow("5 attributes: DestName") << 5 << QByteArray() << QByteArray("n1") << 0x23;
    QTest::newRow("7 copy: both") << 7 << QByteArray("n1") << QByteArray("n2") << 0;
    QTest::newRow("1 new file: DestName, no attributes") << 1 << QByteArray() << QByteArray("n1") << 0;
    QTest::newRow("0 manual: no names") << 0 << QByteArray() << QByteArray() << 0;
}

void tst_QuestionFields::operateStore()
{
    QFETCH(int, type);
    TSubjects paper;
    qint32 guid = 0;
    TQuestionFields f = addQuestion(paper, qkOperate, u"7"_s, &guid);
    f.Operate.Subject = u"题"_s;
    f.Operate.OpType = type;
    f.Operate.Name1 = u"n1"_s;
    f.Operate.Name2 = u"n2"_s;
    f.Operate.ReadOnly = f.Operate.Hidden = f.Operate.Archive = true;
    f.Operate.Picture = QByteArray("BMxx");
    StoreQuestion(paper, guid, f);
    auto *o = static_cast<TOperate *>(paper.FindQuestion(guid));
    QCOMPARE(o->OpType, type);
    QTEST(o->SrcName, "src");
    QTEST(o->DestName, "dest");
    QTEST(int(o->Attrib), "attrib");
    // Picture is optional; value_or makes a missing picture compare as empty.
    QCOMPARE(o->Picture.value_or(QByteArray()), QByteArray("BMxx"));
    // And back into the boxes.
    const TQuestionFields shown = ShowQuestion(o, qkOperate);
    QCOMPARE(shown.Operate.OpType, type);
    // Shown names depend on NameBoxes(type): a nonzero count brings back Name1 and a count of 2
    // also Name2. Otherwise the boxes come back empty even though both were filled.
    QCOMPARE(shown.Operate.Name1, NameBoxes(type) ? u"n1"_s : QString());
    QCOMPARE(shown.Operate.Name2, NameBoxes(type) == 2 ? u"n2"_s : QString());
}

void tst_QuestionFields::choiceRoundTripAndPoints()
{
    TSubjects paper;
    qint32 guid = 0;
    TQuestionFields f = addQuestion(paper, qkChoice, u"2"_s, &guid);
    f.Choice = {u"问"_s, u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s, u"C"_s};
    StoreQuestion(paper, guid, f);
    QCOMPARE(paper.PointSum(qkChoice), 2);
    f.Points = u"5"_s; // 2 to 5 raises the sums by 3
    StoreQuestion(paper, guid, f);
    QCOMPARE(paper.PointSum(qkChoice), 5);
    const TQuestionFields shown = ShowQuestion(paper.FindQuestion(guid), qkChoice);
    QCOMPARE(shown.Points, u"5"_s);
    QCOMPARE(shown.Choice.Subject, u"问"_s);
    QCOMPARE(shown.Choice.Option4, u"丁"_s);
    QCOMPARE(shown.Choice.Result, u"C"_s);
    // With no question, ShowQuestion still returns fields, with empty text.
    QVERIFY(ShowQuestion(nullptr, qkChoice).Choice.Subject.isEmpty());
}

void tst_QuestionFields::keys_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QChar>("answer");
    QTest::addColumn<bool>("digit");
    QTest::addColumn<bool>("decimal");
    QTest::newRow("b") << QChar(u'b') << QChar(u'B') << false << false;
    // The digit 3 maps to the answer C; 5 maps to no answer.
    QTest::newRow("3") << QChar(u'3') << QChar(u'C') << true << true;
    QTest::newRow("5") << QChar(u'5') << QChar() << true << true;
    QTest::newRow("e") << QChar(u'e') << QChar() << false << false;
    QTest::newRow("point") << QChar(u'.') << QChar() << false << true;
    // Backspace (character 8) is let through in both digit modes, while "." is accepted only in
    // decimal mode.
    QTest::newRow("backspace") << QChar(8) << QChar() << true << true;
    QTest::newRow("Chinese") << QChar(u'汉') << QChar() << false << false;
}

void tst_QuestionFields::keys()
{
    QFETCH(QChar, key);
    QTEST(AnswerKey(key), "answer");
    QTEST(DigitKeyAccepted(key, false), "digit");
    QTEST(DigitKeyAccepted(key, true), "decimal");
}

void tst_QuestionFields::leaving_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("examTime");
    QTest::addColumn<QString>("points");
    // An empty or zero exam time falls back to 30, and the points fall back to the default passed
    // in, 2. A number is kept for both.
    QTest::newRow("empty") << QString() << u"30"_s << u"2"_s;
    QTest::newRow("zero") << u"0"_s << u"30"_s << u"2"_s;
    QTest::newRow("number") << u"45"_s << u"45"_s << u"45"_s;
}

void tst_QuestionFields::leaving()
{
    QFETCH(QString, text);
    QTEST(ExamTimeOnLeave(text), "examTime");
    QTEST(PointsOnLeave(text, 2), "points");
}

void tst_QuestionFields::validators_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<QString>("answer"); // empty: refused unless the input is empty
    QTest::newRow("digits") << u"12"_s << true << true << QString();
    QTest::newRow("decimal") << u"0.5"_s << false << true << QString();
    QTest::newRow("pasted letters") << u"1a"_s << false << false << QString();
    QTest::newRow("b") << u"b"_s << false << false << u"B"_s;
    QTest::newRow("A as set") << u"A"_s << false << false << u"A"_s;
    QTest::newRow("two letters") << u"AB"_s << false << false << QString();
}

void tst_QuestionFields::validators()
{
    QFETCH(QString, input);
    // pos is shared by all three validate calls and only passed along.
    int pos = 0;
    // The input is restored before each validator, because validate may change the string; the
    // answer validator turns "b" into "B".
    QString in = input;
    QTEST(TDigitValidator(false).validate(in, pos) == QValidator::Acceptable, "digits");
    in = input;
    QTEST(TDigitValidator(true).validate(in, pos) == QValidator::Acceptable, "decimal");
    in = input;
    QFETCH(QString, answer);
    const bool ok = TAnswerValidator().validate(in, pos) == QValidator::Acceptable;
    // A single letter is accepted and comes back as its capital; two letters and non-letters are
    // refused.
    QCOMPARE(ok, !answer.isEmpty());
    if (ok)
        QCOMPARE(in, answer);
}

// Only values and validators are used, so no QApplication is needed.
QTEST_GUILESS_MAIN(tst_QuestionFields)
#include "tst_questionfields.moc"
