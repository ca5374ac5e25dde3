// The paper stream: exact byte layouts both ways, header checks, damaged streams, and
// the list operations of the paper model.
#include "Enumfile.h"
#include "Examerror.h"
#include "Gbk.h"
#include "Messages.h"
#include "Questionmenu.h"
#include "Streambytes.h"
#include "Subjects.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace exam;

namespace
{

// Converts a UTF-16 literal to GBK bytes so that expected texts compare byte for byte with what
// the paper stores.
QByteArray g(const char16_t *s)
{
    return ToGbk(QStringView(s));
}

// Records what the model asks of its menu.
class RecordingMenu : public TQuestionMenu
{
public:
    // The item text is dropped; only the group GUID and GUID (both in hex) and the image index are
    // recorded, so a loaded choice 0x1000005 shows as "add 1000000 1000005 1".
    void AddItem(qint32 groupGuid, qint32 guid, const QString &, int imageIndex) override
    {
        calls << QStringLiteral("add %1 %2 %3").arg(groupGuid, 0, 16).arg(guid, 0, 16).arg(imageIndex);
    }
    void SetTH(int index) override { calls << QStringLiteral("setth %1").arg(index); }
    void ClearItems() override { calls << QStringLiteral("clear"); }
    void Repaint() override { calls << QStringLiteral("repaint"); }
    QStringList calls;
};

// One question of each kind, written by hand in the order the system writes them.
QByteArray handStream()
{
    // Each record starts with head(kind byte, GUID, Points, Score, State), 17 bytes in all. A
    // choice then has seven texts: Subject, Option1 to Option4, Reply and Result. Each text is a
    // 4-byte length followed by its bytes.
    StreamBytes q;
    q.head(1, 0x1000005, 3, 2, 1)
        .text(g(u"题目"))
        .text("A1")
        .text("")
        .text("C3")
        .text("D")
        .text("B")
        .text("A");
    // A fill-in record has Subject, Reply and Result. The Result literal is split and given an
    // explicit size of 8 so that its leading zero byte is kept.
    q.head(2, 0x2000007, 4, 0, 0)
        .text(QByteArray("x#1.6#y"))
        .text("")
        .text(QByteArray("\0"
                         "1.ab;cd",
                         8));
    // After the Mother text, a typing record holds a LimitByTime byte and then LimitSecs,
    // LimitChars, a float Deduct, RightChars, UsedSecs and TotalChars. The stored Score of 27 is
    // read back as it is.
    q.head(4, 0x4000002, 30, 27, 2)
        .text(g(u"母本"))
        .u8(1)
        .i32(600)
        .i32(200)
        .f32(0.25f)
        .i32(194)
        .i32(590)
        .i32(210);
    // The operation follows the typing record even though its kind byte is smaller, matching the
    // 1, 2, 4, 3 order that Save produces. The final text is the picture.
    q.head(3, 0x3000009, 10, 5, 1)
        .text("op")
        .i32(7)
        .text("a.txt")
        .text("b.txt")
        .i32(0x21)
        .text("ref")
        .text("BMxyz");
    // PaperHeaderBytes builds the 256-byte header around the question-area size and a file-area
    // size of 0.
    return PaperHeaderBytes(q.b.size(), 0) + q.b;
}

} // namespace

class tst_Subjects : public QObject
{
    Q_OBJECT
private slots:
    void readsHandAssembledStream();
    void savesExactBytes_data();
    void savesExactBytes();
    void defaultHeader();
    void rejectsForeignHeader_data();
    void rejectsForeignHeader();
    void shortStreamIsEmptyPaper();
    void textLengthOutOfRange_data();
    void textLengthOutOfRange();
    void unknownKindEndsLoop();
    void cutStreamKeepsWhatWasRead();
    void writesInKindOrder();
    void listOperations();
    void serialCounter();
    void headerTextCut();
    void operationPicture();
    void menuMirrorsLoad();
    void studentFolder();
    void studentFolderTooLarge();
};

// Reads every field of the hand-built stream back, along with the totals computed while loading.
void tst_Subjects::readsHandAssembledStream()
{
    TSubjects paper;
    paper.Clear();
    const TLoadResult r = paper.Load(handStream());
    QVERIFY(!r.Truncated);

    auto *c = dynamic_cast<TChoice *>(paper.First(qkChoice));
    QVERIFY(c);
    QCOMPARE(c->GUID, 0x1000005);
    QCOMPARE(c->Points, 3);
    QCOMPARE(c->Score, 2);
    QCOMPARE(c->State, 1u);
    QCOMPARE(c->Subject, g(u"题目"));
    QCOMPARE(c->Option1, QByteArray("A1"));
    QCOMPARE(c->Option2, QByteArray());
    QCOMPARE(c->Option3, QByteArray("C3"));
    QCOMPARE(c->Option4, QByteArray("D"));
    QCOMPARE(c->Reply, QByteArray("B"));
    QCOMPARE(c->Result, QByteArray("A"));
    QVERIFY(!c->Next);

    auto *f = dynamic_cast<TFillIn *>(paper.First(qkFillIn));
    QVERIFY(f);
    QCOMPARE(f->GUID, 0x2000007);
    QCOMPARE(f->Subject, QByteArray("x#1.6#y"));
    QCOMPARE(f->Result, QByteArray("\0"
                                   "1.ab;cd",
                                   8));

    auto *t = dynamic_cast<TTypped *>(paper.First(qkTyping));
    QVERIFY(t);
    QCOMPARE(t->Mother, g(u"母本"));
    QCOMPARE(t->LimitByTime, quint8(1));
    QCOMPARE(t->LimitSecs, 600);
    QCOMPARE(t->LimitChars, 200);
    QCOMPARE(t->Deduct, 0.25f);
    QCOMPARE(t->RightChars, 194);
    QCOMPARE(t->UsedSecs, 590);
    QCOMPARE(t->TotalChars, 210);
    QCOMPARE(t->Score, 27);
    QCOMPARE(t->Number, -1);

    auto *o = dynamic_cast<TOperate *>(paper.First(qkOperate));
    QVERIFY(o);
    QCOMPARE(o->Points, 10);
    QCOMPARE(o->OpType, 7);
    QCOMPARE(o->SrcName, QByteArray("a.txt"));
    QCOMPARE(o->DestName, QByteArray("b.txt"));
    QCOMPARE(o->Attrib, 0x21);
    QCOMPARE(o->Result, QByteArray("ref"));
    QVERIFY(o->Picture.has_value());
    QCOMPARE(*o->Picture, QByteArray("BMxyz"));

    // The slots follow choice, fill-in, typing, operation, as the point sums 3, 4, 30, 10 show.
    // TotalScore adds the four stored Scores.
    QCOMPARE(paper.Counts, (std::array<qint32, 4>{1, 1, 1, 1}));
    QCOMPARE(paper.PointSums, (std::array<qint32, 4>{3, 4, 30, 10}));
    QCOMPARE(paper.TotalScore, 2 + 0 + 27 + 5);
    QCOMPARE(paper.FirstGUID(), 0x1000005);
    // The serial counter is shared and has moved past the highest loaded serial, 9, so only a
    // lower bound can be checked.
    QVERIFY(NextSerial().Value() >= 10);
}

void tst_Subjects::savesExactBytes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("record");
    // Each row holds the exact record that Save must write after the matching setter in
    // savesExactBytes. For a choice the Reply is left empty and "C" is the Result.
    QTest::newRow("choice") << int(qkChoice)
                            << StreamBytes()
                                   .head(1, 0x1000010, 2, 0, 0)
                                   .text(g(u"问"))
                                   .text("a")
                                   .text("b")
                                   .text("c")
                                   .text("d")
                                   .text("")
                                   .text("C")
                                   .b;
    QTest::newRow("fill-in") << int(qkFillIn)
                             << StreamBytes()
                                    .head(2, 0x2000010, 2, 0, 0)
                                    .text("#1.4#")
                                    .text("")
                                    .text(QByteArray("\0"
                                                     "1.x;y",
                                                     6))
                                    .b;
    // The defaults give 30 - 200 * 0.5 = -70, stored as 0.
    QTest::newRow("typing") << int(qkTyping)
                            << StreamBytes()
                                   .head(4, 0x4000010, 30, 0, 2)
                                   .text("abc")
                                   .u8(0)
                                   .i32(1200)
                                   .i32(200)
                                   .f32(0.5f)
                                   .i32(0)
                                   .i32(0)
                                   .i32(0)
                                   .b;
    // The option kind otFileAttr is written as 5, and the trailing zero is the length of an absent
    // picture.
    QTest::newRow("operation, no picture") << int(qkOperate)
                                           << StreamBytes()
                                                  .head(3, 0x3000010, 10, 0, 0)
                                                  .text("s")
                                                  .i32(5)
                                                  .text("")
                                                  .text("f")
                                                  .i32(2)
                                                  .text("")
                                                  .i32(0)
                                                  .b;
}

void tst_Subjects::savesExactBytes()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, record);
    TSubjects paper;
    // GroupGUID puts the kind into the high byte, so adding 0x10 gives the GUIDs used in the rows,
    // such as 0x1000010.
    const qint32 guid = GroupGUID(kind) + 0x10;
    TSubject *q = paper.AddQuestion(kind, guid);
    QVERIFY(q);
    switch (kind) {
    case qkChoice:
        paper.SetChoice(guid, 2, g(u"问"), "a", "b", "c", "d", "C");
        break;
    case qkFillIn:
        paper.SetFillIn(guid, 2, "#1.4#",
                        QByteArray("\0"
                                   "1.x;y",
                                   6));
        break;
    case qkTyping:
        paper.SetTyping(guid, 30, "abc", 0, 1200, 200, 0.5f);
        break;
    case qkOperate:
        paper.SetOperate(guid, 10, "s", otFileAttr, "", "f", 2, "", nullptr);
        break;
    }
    paper.SetHeaderText(htTitle, g(u"期中"));
    QByteArray stream;
    const TSaveResult saved = paper.Save(stream);
    QVERIFY(saved.Ok);

    // The expected header patches the constructor defaults into a bare header: ExamTime 30 at
    // offset 44, the own-clock flag at 48, the title at 24 and the default author at 49.
    QByteArray header = PaperHeaderBytes(record.size(), 0);
    qToLittleEndian<qint32>(30, header.data() + 44); // ExamTime
    header[48] = 1;                                  // TypingOwnClock
    const QByteArray title = g(u"期中"), author = g(u"老师");
    std::memcpy(header.data() + 24, title.constData(), size_t(title.size()));
    std::memcpy(header.data() + 49, author.constData(), size_t(author.size()));
    // The reported length counts the 256-byte header plus the single record.
    QCOMPARE(saved.Length, qsizetype(256 + record.size()));
    QCOMPARE(stream.left(256).toHex(), header.toHex());
    QCOMPARE(stream.mid(256).toHex(), record.toHex());
}

// A new paper carries defaults. Clear zeroes all 256 header bytes, and saving an empty paper
// writes only a bare header with no questions and no files.
void tst_Subjects::defaultHeader()
{
    TSubjects paper;
    QCOMPARE(paper.ExamTime(), 30);
    QVERIFY(paper.TypingOwnClock());
    QCOMPARE(paper.HeaderText(htAuthor), g(u"老师"));
    paper.Clear();
    QCOMPARE(QByteArray(paper.Header().data(), 256), QByteArray(256, '\0'));
    // A header that started empty gets the tag and version when saved.
    QByteArray stream;
    paper.Save(stream);
    QCOMPARE(stream, PaperHeaderBytes(0, 0));
}

void tst_Subjects::rejectsForeignHeader_data()
{
    // Each row breaks the little-endian tag at offset 0, the version at offset 4, or both. A
    // version of 199999 is refused even with tag 366.
    QTest::addColumn<quint32>("tag");
    QTest::addColumn<quint32>("version");
    QTest::newRow("tag 365") << 365u << 200000u;
    QTest::newRow("version 199999") << 366u << 199999u;
    QTest::newRow("both zero") << 0u << 0u;
}

void tst_Subjects::rejectsForeignHeader()
{
    QFETCH(quint32, tag);
    QFETCH(quint32, version);
    QByteArray stream = handStream();
    qToLittleEndian(tag, stream.data());
    qToLittleEndian(version, stream.data() + 4);
    TSubjects paper;
    // Load must throw TExamError with this message and must add no question before throwing, so
    // the paper stays empty.
    try {
        paper.Load(stream);
        QFAIL("a foreign header was accepted");
    } catch (const TExamError &e) {
        QCOMPARE(e.Text, QStringLiteral("试卷版本与当前程序版本不匹配!"));
    }
    QCOMPARE(paper.FirstGUID(), 0);
    QCOMPARE(paper.Counts, (std::array<qint32, 4>{}));
}

// A stream of exactly 256 bytes is not read at all. Its bad tag therefore raises nothing, and the
// header text set beforehand survives.
void tst_Subjects::shortStreamIsEmptyPaper()
{
    TSubjects paper;
    paper.SetHeaderText(htTitle, "keep");
    QByteArray junk(256, '\x55'); // no valid header, but 256 bytes are not read at all
    paper.Load(junk);
    QCOMPARE(paper.HeaderText(htTitle), QByteArray("keep"));
    QCOMPARE(paper.FirstGUID(), 0);
}

void tst_Subjects::textLengthOutOfRange_data()
{
    // Each row gives a text length that Load treats as empty. That covers -1, 0, and 104857600, a
    // length far beyond the stream.
    QTest::addColumn<qint32>("length");
    QTest::newRow("-1") << -1;
    QTest::newRow("104857600") << 104857600;
    QTest::newRow("0") << 0;
}

void tst_Subjects::textLengthOutOfRange()
{
    QFETCH(qint32, length);
    // The fill-in Subject has the bad length; Reply starts 4 bytes later.
    const QByteArray rec = StreamBytes().head(2, 0x2000001, 2, 0, 0).i32(length).text("rep").text("res").b;
    TSubjects paper;
    const TLoadResult r = paper.Load(QByteArray(PaperHeaderBytes(rec.size(), 0) + rec));
    QVERIFY(!r.Truncated);
    auto *f = dynamic_cast<TFillIn *>(paper.First(qkFillIn));
    QVERIFY(f);
    QCOMPARE(f->Subject, QByteArray());
    QCOMPARE(f->Reply, QByteArray("rep"));
    QCOMPARE(f->Result, QByteArray("res"));
}

void tst_Subjects::unknownKindEndsLoop()
{
    // A full choice record with seven empty texts is 17 + 7 × 4 = 45 bytes.
    const QByteArray first = StreamBytes()
                                 .head(1, 0x1000001, 2, 0, 0)
                                 .text("")
                                 .text("")
                                 .text("")
                                 .text("")
                                 .text("")
                                 .text("")
                                 .text("")
                                 .b;
    // Kind byte 7 matches no question kind. Reading stops there without reporting truncation, so
    // the copy of the choice placed after it is never loaded.
    const QByteArray rest = QByteArray(1, '\x07') + first;
    TSubjects paper;
    const TLoadResult r =
        paper.Load(QByteArray(PaperHeaderBytes(first.size() + rest.size(), 0) + first + rest));
    QVERIFY(!r.Truncated);
    QCOMPARE(paper.Count(qkChoice), 1);
}

void tst_Subjects::cutStreamKeepsWhatWasRead()
{
    // Every cut inside the question area reads the questions before the cut and says so.
    const QByteArray full = handStream();
    // Save(nullptr) returns the record size without writing. Adding the sizes in display order
    // gives the offset where each record ends.
    TSubjects whole;
    whole.Load(full);
    QList<qsizetype> ends; // stream length at the end of each record
    qsizetype at = 256;
    for (int kind : kDisplayOrder)
        for (TSubject *q = whole.First(kind); q; q = q->Next)
            ends << (at += q->Save(nullptr));
    // Every length from 257 up to one byte short of the full stream must be reported as truncated,
    // and must load exactly the records that end at or before the cut.
    for (qsizetype cut = 257; cut < full.size(); ++cut) {
        TSubjects paper;
        const TLoadResult r = paper.Load(full.left(cut));
        QVERIFY2(r.Truncated, qPrintable(QString::number(cut)));
        const int complete =
            int(std::count_if(ends.begin(), ends.end(), [&](qsizetype e) { return e <= cut; }));
        const int loaded =
            paper.Count(qkChoice) + paper.Count(qkFillIn) + paper.Count(qkTyping) + paper.Count(qkOperate);
        QCOMPARE(loaded, complete);
    }
    // A picture length larger than the stream stops the reading too.
    QByteArray bad = full;
    // The last 9 bytes are the picture's 4-byte length plus "BMxyz". Setting that length to
    // 0x7fffffff makes the final operation unreadable, while the typing record before it stays
    // loaded.
    qToLittleEndian<qint32>(0x7fffffff, bad.data() + bad.size() - 9);
    TSubjects paper;
    QVERIFY(paper.Load(bad).Truncated);
    QCOMPARE(paper.Count(qkOperate), 0);
    QCOMPARE(paper.Count(qkTyping), 1);
}

void tst_Subjects::writesInKindOrder()
{
    TSubjects paper;
    // The kinds are created out of order to show that Save groups the records by kind while
    // keeping creation order within each kind.
    const int created[] = {qkOperate, qkTyping, qkChoice, qkFillIn, qkOperate, qkChoice};
    QList<qint32> guids;
    for (int kind : created)
        guids << paper.AddQuestion(kind, paper.NewGUID(kind))->GUID;
    QByteArray stream;
    paper.Save(stream);
    QList<int> kinds;
    TSubjects back;
    back.Load(stream);
    qsizetype pos = 256;
    // This walks the saved records one at a time. NewQuestion builds an object from the kind byte,
    // and its Load returns the number of bytes consumed, which moves to the next record.
    while (pos < stream.size()) {
        kinds << int(quint8(stream[pos]));
        TSubject *q = NewQuestion(quint8(stream[pos]));
        pos += q->Load(stream, pos);
        delete q;
    }
    QCOMPARE(kinds, (QList<int>{1, 1, 2, 4, 3, 3}));
    // Within a kind the list order stays.
    QCOMPARE(back.First(qkOperate)->GUID, guids[0]);
    QCOMPARE(back.First(qkOperate)->Next->GUID, guids[4]);
    QCOMPARE(back.First(qkChoice)->GUID, guids[2]);
    QCOMPARE(back.First(qkChoice)->Next->GUID, guids[5]);
}

// The optional third argument of AddQuestion inserts before that GUID, and an unknown GUID
// appends. Each choice starts with 2 points, so five of them sum to 10.
void tst_Subjects::listOperations()
{
    TSubjects paper;
    paper.AddQuestion(qkChoice, 0x1000001);
    paper.AddQuestion(qkChoice, 0x1000002);
    paper.AddQuestion(qkChoice, 0x1000003, 0x1000002); // before the second
    paper.AddQuestion(qkChoice, 0x1000004, 0x1000099); // unknown: appended
    paper.AddQuestion(qkChoice, 0x1000005, 0x1000001); // before the head
    QList<qint32> order;
    for (TSubject *q = paper.First(qkChoice); q; q = q->Next)
        order << q->GUID;
    QCOMPARE(order, (QList<qint32>{0x1000005, 0x1000001, 0x1000003, 0x1000002, 0x1000004}));
    QCOMPARE(paper.Count(qkChoice), 5);
    QCOMPARE(paper.PointSum(qkChoice), 10);

    // Raising one choice to 7 gives 4 × 2 + 7 = 15. Deleting the head and the tail then removes 2
    // + 2, leaving 11.
    paper.SetPoints(0x1000003, 7);
    QCOMPARE(paper.PointSum(qkChoice), 15);
    paper.DeleteQuestion(0x1000005); // the head
    paper.DeleteQuestion(0x1000004); // the tail
    paper.DeleteQuestion(0x2000001); // not there: ignored
    order.clear();
    for (TSubject *q = paper.First(qkChoice); q; q = q->Next) {
        order << q->GUID;
        // After the deletes, each node's Prior must link back to it, or the head must be the node
        // that has no Prior.
        QCOMPARE(q->Prior ? q->Prior->Next : paper.First(qkChoice), q);
    }
    QCOMPARE(order, (QList<qint32>{0x1000001, 0x1000003, 0x1000002}));
    QCOMPARE(paper.Count(qkChoice), 3);
    QCOMPARE(paper.PointSum(qkChoice), 11);
    QCOMPARE(paper.FindQuestion(0x1000005), nullptr);
    QCOMPARE(paper.FindQuestion(0x1000003)->Points, 7);
    QCOMPARE(paper.FirstGUID(), 0x1000001);
    // A new typing question starts at 30 points and in the msByMachine state. SetTyping changes
    // only the limits and the deduction, so RightChars stays 0.
    paper.AddQuestion(qkTyping, 0x4000001);
    QCOMPARE(paper.FindQuestion(0x4000001)->State, quint32(msByMachine));
    QCOMPARE(paper.PointSum(qkTyping), 30);
    paper.SetTyping(0x4000001, 30, "m", 1, 60, 10, 1.0f);
    auto *t = static_cast<TTypped *>(paper.FindQuestion(0x4000001));
    QCOMPARE(t->LimitByTime, quint8(1));
    QCOMPARE(t->RightChars, 0);
    // An append after Delete keeps the tail right.
    paper.AddQuestion(qkChoice, 0x1000006);
    QCOMPARE(paper.FindQuestion(0x1000002)->Next->GUID, 0x1000006);
}

// NextSerial is global, so the test sets it, checks it, and resets it to 1 at the end so that
// later tests start from a known value.
void tst_Subjects::serialCounter()
{
    TSubjects paper;
    NextSerial().Set(41);
    // With the counter at 41, the next fill-in GUID is the group base 0x2000000 plus serial 42.
    QCOMPARE(paper.NewGUID(qkFillIn), 0x2000000 + 42);
    // Loading a question with a higher serial moves the counter past it.
    const QByteArray rec = StreamBytes().head(2, 0x2000000 + 500, 2, 0, 0).text("").text("").text("").b;
    paper.Load(QByteArray(PaperHeaderBytes(rec.size(), 0) + rec));
    QCOMPARE(NextSerial().Value(), 501);
    // When the 24-bit serials run out, a serial free in this paper is taken.
    NextSerial().Set(kMaxSerial);
    paper.AddQuestion(qkChoice, 0x1000001);
    const qint32 guid = paper.NewGUID(qkChoice);
    QCOMPARE(KindOfGUID(guid), int(qkChoice));
    QCOMPARE(SerialOfGUID(guid), 2);
    NextSerial().Set(1);
}

// The student-name field is 20 bytes at offset 116. It holds at most 19 bytes plus a terminating
// zero, and the seat number is a 32-bit value at offset 112.
void tst_Subjects::headerTextCut()
{
    TSubjects paper;
    const QByteArray long25 = "abcdefghijklmnopqrstuvwxy";
    paper.SetHeaderText(htStudentName, long25);
    QCOMPARE(paper.HeaderText(htStudentName), long25.left(19));
    QCOMPARE(paper.Header()[116 + 19], '\0');
    QCOMPARE(paper.Header()[136], '\0'); // the next field is untouched
    paper.SetSeat(17);
    QByteArray stream;
    paper.Save(stream);
    QCOMPARE(qFromLittleEndian<qint32>(stream.constData() + 112), 17);
    QCOMPARE(stream.mid(116, 20), long25.left(19) + '\0');
}

// The picture is optional. When it is absent, it is saved as length 0 and the bitmap is ignored,
// giving 17 + 7 × 4 bytes.
void tst_Subjects::operationPicture()
{
    TSubjects paper;
    auto *o = static_cast<TOperate *>(paper.AddQuestion(qkOperate, 0x3000001));
    QVERIFY(!o->Picture.has_value());
    o->Bitmap = QImage(3, 2, QImage::Format_RGB32);
    o->Bitmap.fill(Qt::red);
    // An absent picture is stored as length 0; the bitmap is not used.
    QCOMPARE(o->Save(nullptr), qsizetype(17 + 28));
    // An empty picture takes the bitmap as a BMP file.
    const QByteArray empty;
    // Passing a pointer to an empty array marks the picture as empty. Save then encodes the 3×2
    // bitmap as a BMP and stores it in Picture, which is why o->Picture is checked after Save.
    paper.SetOperate(0x3000001, 10, "s", 0, "", "", 0, "", &empty);
    QByteArray stream;
    paper.Save(stream);
    QVERIFY(o->Picture->startsWith("BM"));
    TSubjects back;
    back.Load(stream);
    auto *b = static_cast<TOperate *>(back.First(qkOperate));
    QCOMPARE(*b->Picture, *o->Picture);
    QImage image;
    QVERIFY(image.loadFromData(*b->Picture, "BMP"));
    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::red));
    // No stream: the picture stays as it is.
    paper.SetOperate(0x3000001, 10, "t", 0, "", "", 0, "", nullptr);
    QCOMPARE(*o->Picture, *b->Picture);
}

// Load adds one menu item per question in stream order, with image indexes 1, 2, 5 and 7, and then
// calls SetTH(-1) and Repaint. Clear only calls ClearItems.
void tst_Subjects::menuMirrorsLoad()
{
    RecordingMenu menu;
    TSubjects paper(&menu);
    paper.Load(handStream());
    QCOMPARE(menu.calls,
             (QStringList{QStringLiteral("add 1000000 1000005 1"), QStringLiteral("add 2000000 2000007 2"),
                          QStringLiteral("add 4000000 4000002 5"), QStringLiteral("add 3000000 3000009 7"),
                          QStringLiteral("setth -1"), QStringLiteral("repaint")}));
    menu.calls.clear();
    paper.Clear();
    QCOMPARE(menu.calls, QStringList{QStringLiteral("clear")});
    QCOMPARE(paper.FirstGUID(), 0);
}

// A paper built with a source folder packs that folder's files after the questions. Offset 16
// holds the end of the question area, 256 + 45 for one empty choice, and offset 20 holds the size
// of the file area.
void tst_Subjects::studentFolder()
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/sub")));
    {
        QFile f(src + QStringLiteral("/sub/a.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("content");
    }
    TCollectingPrompter sink;
    TSubjects author(nullptr, src, &sink);
    author.AddQuestion(qkChoice, 0x1000001);
    QByteArray stream;
    const TSaveResult saved = author.Save(stream);
    QVERIFY(saved.Ok);
    QCOMPARE(qFromLittleEndian<qint32>(stream.constData() + 16), 256 + 45);
    QCOMPARE(qFromLittleEndian<qint32>(stream.constData() + 20), saved.Length - (256 + 45));

    const QString student = tmp.filePath(QStringLiteral("student"));
    // Loading with a student folder unpacks the files into it and marks the folder. Clear deletes
    // the folder only if it carries that mark.
    TSubjects client(nullptr, student, &sink);
    const TLoadResult loaded = client.Load(stream);
    QVERIFY(loaded.FilesReleased);
    QVERIFY(!loaded.Truncated);
    QVERIFY(IsMarkedFolder(student));
    QFile released(student + QStringLiteral("/sub/a.txt"));
    QVERIFY(released.open(QIODevice::ReadOnly));
    QCOMPARE(released.readAll(), QByteArray("content"));
    released.close();
    // A cut-short file area is released up to the cut and reported.
    TSubjects cut(nullptr, student, &sink);
    // Cutting 3 bytes from the file area reports truncation. The directory is still created, but
    // a.txt is not written.
    QVERIFY(cut.Load(stream.left(stream.size() - 3)).Truncated);
    QVERIFY(!QFileInfo::exists(student + QStringLiteral("/sub/a.txt")));
    QVERIFY(QFileInfo(student + QStringLiteral("/sub")).isDir());
    // Clear removes the marked student folder, but never an unmarked one.
    client.Clear();
    QVERIFY(!QFileInfo::exists(student));
    author.Clear();
    QVERIFY(QFileInfo::exists(src + QStringLiteral("/sub/a.txt")));
    QVERIFY(sink.messages.isEmpty());

    // An empty paper prepares the folder; a folder that cannot be made is reported.
    QFile blocker(tmp.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TSubjects blocked(nullptr, tmp.filePath(QStringLiteral("file/student")), &sink);
    QVERIFY(!blocked.Load(QByteArray()).FolderPrepared);
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("临时文件夹(考生文件夹)建立错误！")});
    QCOMPARE(sink.messages.first().caption, QStringLiteral("错误"));
}

void tst_Subjects::studentFolderTooLarge()
{
    QTemporaryDir tmp;
    QFile big(tmp.filePath(QStringLiteral("big.bin")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // A single sparse file of 64 MiB plus one byte is enough to make packing fail.
    QVERIFY(big.resize(64 * 1024 * 1024 + 1)); // sparse
    big.close();
    TSubjects paper(nullptr, tmp.path());
    paper.AddQuestion(qkFillIn, 0x2000001);
    QByteArray stream;
    const TSaveResult saved = paper.Save(stream);
    QVERIFY(!saved.Ok);
    // A failed save still writes the header and the 29-byte fill-in record (17 + 3 × 4), and it
    // leaves the file-area size at 0.
    QCOMPARE(saved.Length, qsizetype(256 + 29));
    QCOMPARE(qFromLittleEndian<qint32>(stream.constData() + 20), 0); // no files packed
}

// The test class is declared in this .cpp file, so the moc output included below has to be
// generated from this same file.
QTEST_GUILESS_MAIN(tst_Subjects)
#include "tst_subjects.moc"
