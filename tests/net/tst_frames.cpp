// Frame reader over split and run-together streams, the student record and message
// bodies, and the client's handling of each console reply.
#include "Clientdata.h"
#include "Feeddevice.h"
#include "Gbk.h"
#include "Serverdata.h"
#include "Socketdata.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Builds a frame whose header length is given separately from the body, so a test can announce a
// length that does not match the bytes that follow: negative, too large, or longer than what is
// sent. The header itself is 12 bytes, as the header test shows.
QByteArray Frame(qint32 length, qint32 code, const QByteArray &body, qint32 sequence = 0)
{
    TMessageHeader h;
    h.length = length;
    h.sequence = sequence;
    h.code = code;
    return h.Encode() + body;
}

// Turns UTF-8 literals into the expected lists of the data tables, one entry per message in the
// order the reader gives them.
QStringList S(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// Builds a consistent frame whose announced length is the body's size; for example, "abc" gives a
// length of 3 and 15 bytes in all.
QByteArray Frame(qint32 code, const QByteArray &body)
{
    return Frame(qint32(body.size()), code, body);
}

// "code:body" of every message the reader gives for the stream, fed in pieces of `step`
// bytes (0: all at once); "broken" ends the list when the reader gives up.
QStringList ReadAll(TFrameReader::TSide side, const QByteArray &stream, int step)
{
    TFeedDevice device;
    TFrameReader reader(side);
    QStringList out;
    qsizetype fed = 0;
    do {
        // A step of 0 feeds the whole stream in one piece; otherwise the last piece is whatever is
        // left. With step 5 and 15 bytes, the feeds are 5, 5 and 5. The do-while makes at least
        // one feed happen.
        const qsizetype n = step > 0 ? std::min<qsizetype>(step, stream.size() - fed) : stream.size();
        device.Feed(stream.mid(fed, n));
        fed += n;
        // One feed can complete several frames, so the reader is drained after each feed until it
        // asks for more bytes.
        for (;;) {
            TMessage m;
            const auto r = reader.Read(&device, &m);
            // Reading stops at the first broken result. Frames after it are never read, and no
            // "partial" check follows.
            if (r == TFrameReader::frBroken)
                return out << QStringLiteral("broken");
            // Any result other than a message, such as needing more bytes, ends the drain until
            // the next piece is fed.
            if (r != TFrameReader::frMessage)
                break;
            out << QString::number(m.code) + u':' + QString::fromLatin1(m.body);
        }
    } while (fed < stream.size());
    // After the whole stream is fed, a frame that was begun but not finished shows as "partial".
    // For example, 7 of the 12 header bytes leave the reader mid-frame.
    if (reader.MidFrame())
        out << QStringLiteral("partial");
    return out;
}

} // namespace

class tst_Frames : public QObject
{
    Q_OBJECT
private slots:
    void header();
    void reader_data();
    void reader();
    void readError();
    void heldBody();
    void record_data();
    void record();
    void bodies();
    void receiptCode_data();
    void receiptCode();
    void clientReplies_data();
    void clientReplies();
};

// The expected bytes show the encoding: length, sequence and code, each as a 4-byte little-endian
// integer. So 0x01020304 becomes 04030201 and 51 becomes 0x33.
void tst_Frames::header()
{
    TMessageHeader h;
    h.length = 0x01020304;
    h.sequence = 7;
    h.code = 51;
    const QByteArray bytes = h.Encode();
    QCOMPARE(bytes, QByteArray::fromHex("04030201"
                                        "07000000"
                                        "33000000"));
    const TMessageHeader back = TMessageHeader::Decode(bytes.constData());
    QCOMPARE(back.length, h.length);
    QCOMPARE(back.sequence, 7);
    QCOMPARE(back.code, 51);
}

void tst_Frames::reader_data()
{
    // The side is stored as an int in the table and cast back to TFrameReader::TSide when the row
    // is run.
    QTest::addColumn<int>("side");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("expected");
    const int console = TFrameReader::fsConsole;
    const int client = TFrameReader::fsClient;
    const QByteArray two = Frame(11, "abc") + Frame(52, "hello world");
    QTest::newRow("two run together") << console << two << S({"11:abc", "52:hello world"});
    // The console drops a frame with an empty body without reporting it, while the client reports
    // it as "31:".
    QTest::newRow("empty body dropped by console")
        << console << Frame(31, "") + Frame(12, "x") << S({"12:x"});
    QTest::newRow("empty body handed on by client")
        << client << Frame(31, "") + Frame(12, "x") << S({"31:", "12:x"});
    // On the console, a negative length breaks the stream. The well-formed "b" frame after it is
    // never reached.
    QTest::newRow("negative length ends console stream")
        << console << Frame(11, "a") + Frame(-1, 11, "") + Frame(11, "b") << S({"11:a", "broken"});
    // The client skips a header with a negative length and takes the next frame's header from the
    // very next bytes, since none follow the bad one.
    QTest::newRow("negative length skipped by client")
        << client << Frame(-5, 12, "") + Frame(53, "ok") << S({"53:ok"});
    // Exactly kMaxBodyLength is a legal length. Only 4 of the announced bytes are present, so the
    // reader ends mid-body.
    QTest::newRow("100 MiB accepted as a length")
        << console << Frame(kMaxBodyLength, 52, "part") << S({"partial"});
    QTest::newRow("above 100 MiB ends console stream")
        << console << Frame(kMaxBodyLength + 1, 52, "x") << S({"broken"});
    QTest::newRow("above 100 MiB ends client stream")
        << client << Frame(53, "a") + Frame(kMaxBodyLength + 1, 51, "x") << S({"53:a", "broken"});
    // 7 bytes is part of the 12-byte header.
    QTest::newRow("partial header") << console << Frame(11, "abc").left(7) << S({"partial"});
    // 14 bytes is the 12-byte header and 2 of the 6 body bytes.
    QTest::newRow("partial body") << console << Frame(11, "abcdef").left(14) << S({"partial"});
}

void tst_Frames::reader()
{
    QFETCH(int, side);
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, expected);
    // The same messages whether the bytes come all at once, one by one or in odd pieces.
    for (int step : {0, 1, 5, 13}) {
        const QStringList got = ReadAll(TFrameReader::TSide(side), stream, step);
        QVERIFY2(got == expected, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(got.join(u'|'))));
    }
}

void tst_Frames::readError()
{
    TFeedDevice device;
    TFrameReader reader(TFrameReader::fsClient);
    // 14 bytes is the header and 2 of the 4 body bytes, so the reader is mid-body when the device
    // is made to fail.
    device.Feed(Frame(12, "abcd").left(14));
    TMessage m;
    QCOMPARE(reader.Read(&device, &m), TFrameReader::frNeedMore);
    QVERIFY(reader.MidFrame());
    device.failNext = true;
    QCOMPARE(reader.Read(&device, &m), TFrameReader::frBroken);
}

void tst_Frames::heldBody()
{
    // Without automatic acceptance the reader stops after the header until told to go on.
    TFeedDevice device;
    // The second argument turns off automatic acceptance of bodies.
    TFrameReader reader(TFrameReader::fsConsole, false);
    device.Feed(Frame(52, "sheet") + Frame(11, "x"));
    TMessage m;
    QCOMPARE(reader.Read(&device, &m), TFrameReader::frBodyWanted);
    QCOMPARE(reader.AnnouncedLength(), 5);
    // Asking again without acceptance returns the same answer and takes nothing more from the
    // device.
    QCOMPARE(reader.Read(&device, &m), TFrameReader::frBodyWanted);
    // 18 bytes remain: the 5 bytes of "sheet", the second frame's 12-byte header and its 1-byte
    // body.
    QCOMPARE(device.bytesAvailable(), qint64(5 + 12 + 1));
    // Acceptance lets the next Read assemble the announced body.
    reader.AcceptBody();
    QCOMPARE(reader.Read(&device, &m), TFrameReader::frMessage);
    QCOMPARE(m.body, QByteArray("sheet"));
    // Acceptance covers one frame only. The next header again waits for AcceptBody.
    QCOMPARE(reader.Read(&device, &m), TFrameReader::frBodyWanted);
}

// The name field keeps at most 19 bytes. With 20 bytes, the last is dropped. Ten GBK characters
// take 20 bytes, so the cut leaves only the first byte of the last character.
void tst_Frames::record_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expectedName");
    QTest::newRow("short") << ToGbk(u"张三") << ToGbk(u"张三");
    QTest::newRow("19 bytes") << QByteArray(19, 'n') << QByteArray(19, 'n');
    QTest::newRow("20 bytes cut") << QByteArray(20, 'n') << QByteArray(19, 'n');
    QTest::newRow("ten characters cut inside the last")
        << ToGbk(u"一二三四五六七八九十") << ToGbk(u"一二三四五六七八九十").left(19);
}

void tst_Frames::record()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expectedName);
    STUDENT_RECORD r;
    r.school = ToGbk(u"实验中学");
    r.grade = ToGbk(u"初二");
    r.klass = ToGbk(u"3班");
    r.seat = 27;
    r.name = name;
    r.machine = "PC-27";
    r.ticket = "2026001";
    const QByteArray bytes = r.Encode();
    // The record always encodes to 124 bytes. The checks below place grade at offset 20, seat at
    // 60, name at 64 and ticket at 104.
    QCOMPARE(bytes.size(), qsizetype(124));
    QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 60), 27);
    // Grade is two GBK characters (4 bytes) followed by a zero byte. The rest of its field is not
    // checked.
    QCOMPARE(bytes.mid(20, 5), ToGbk(u"初二").append('\0'));
    QCOMPARE(bytes.mid(104, 8), QByteArray("2026001").append('\0'));
    const auto back = STUDENT_RECORD::Decode(bytes);
    QVERIFY(back);
    QCOMPARE(back->name, expectedName);
    QCOMPARE(back->school, r.school);
    QCOMPARE(back->ticket, r.ticket);
    QCOMPARE(back->seat, 27);
    // A field with no zero byte at all is read as its first 19 bytes.
    QByteArray raw = bytes;
    // Fills the whole 20-byte name field at offset 64 with no zero byte.
    raw.replace(64, 20, QByteArray(20, 'z'));
    QCOMPARE(STUDENT_RECORD::Decode(raw)->name, QByteArray(19, 'z'));
    // Decode accepts exactly 124 bytes. Both 123 and 125 bytes are refused.
    QVERIFY(!STUDENT_RECORD::Decode(bytes.left(123)));
    QVERIFY(!STUDENT_RECORD::Decode(QByteArray(bytes).append('x')));
}

void tst_Frames::receiptCode_data()
{
    // Published SHA-256 digests, cut to their first 4 bytes.
    QTest::addColumn<QByteArray>("bytes");
    // The code is the first 4 digest bytes as 8 uppercase hex digits.
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << QByteArray() << u"E3B0C442"_s;
    QTest::newRow("abc") << QByteArray("abc") << u"BA7816BF"_s;
    QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                << u"248D6A61"_s;
    // One million bytes makes the digest run over many blocks, not just one or two.
    QTest::newRow("a million a") << QByteArray(1000000, 'a') << u"CDC76E5C"_s;
    // A sheet-sized buffer with zero bytes inside: the whole buffer counts, not a C string.
    QTest::newRow("zeros") << QByteArray(512, '\0') << u"076A27C7"_s;
}

void tst_Frames::receiptCode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, code);
    QCOMPARE(ReceiptCode(bytes), code);
}

void tst_Frames::bodies()
{
    // Both bodies are their own message code as a 4-byte little-endian integer: 0x35 is 53 and
    // 0x36 is 54.
    QCOMPARE(HandInOkBody(), QByteArray::fromHex("35000000"));
    QCOMPARE(ForceHandInBody(), QByteArray::fromHex("36000000"));
    // The no-paper body is a full 124-byte record with only the grade set. The first 20 bytes,
    // where school is encoded, stay zero.
    const QByteArray noPaper = NoPaperBody(ToGbk(u"高一"));
    QCOMPARE(noPaper.size(), qsizetype(124));
    QCOMPARE(STUDENT_RECORD::Decode(noPaper)->grade, ToGbk(u"高一"));
    QCOMPARE(noPaper.left(20), QByteArray(20, '\0'));
    // A logout body is a record that carries the seat and no name.
    const auto logout = STUDENT_RECORD::Decode(LogoutBody(9));
    QCOMPARE(logout->seat, 9);
    QVERIFY(logout->name.isEmpty());

    QByteArray sheet(300, 'x');
    // The address is written into bytes 216 to 235 of the sheet. Bytes before 216 and from 236 on
    // keep their 'x'; in a 300-byte sheet, 64 bytes follow the field.
    QVERIFY(StampSheetAddress(sheet, "127.0.0.12"));
    QCOMPARE(SheetAddress(sheet), QByteArray("127.0.0.12"));
    QCOMPARE(sheet.left(216), QByteArray(216, 'x'));
    QCOMPARE(sheet.mid(236), QByteArray(64, 'x'));
    // 235 bytes is one short of the 236 the field needs. Stamping is refused and the sheet is left
    // as it was.
    QByteArray shortSheet(235, 'x');
    QVERIFY(!StampSheetAddress(shortSheet, "127.0.0.12"));
    QCOMPARE(shortSheet, QByteArray(235, 'x'));
}

void tst_Frames::clientReplies_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("examWindow");
    // The expected argument is the seat for the record replies and the body size for PaperArrived
    // and NoPaper.
    QTest::addColumn<QString>("expected"); // the signal and its argument, empty: none

    STUDENT_RECORD r;
    r.school = "school";
    r.grade = ToGbk(u"初一");
    r.klass = ToGbk(u"2班");
    r.seat = 14;
    // A 25-byte name is encoded into the 20-byte field. The client is then expected to hold only
    // its first 19 bytes.
    r.name = QByteArray(25, 'N');
    r.ticket = "T-14";
    const QByteArray rec = r.Encode();
    QTest::newRow("12 login ok") << 12 << rec << false << QStringLiteral("LoginOk");
    QTest::newRow("13 done") << 13 << rec << false << QStringLiteral("LoginDone 14");
    QTest::newRow("14 busy") << 14 << rec << false << QStringLiteral("LoginBusy 14");
    QTest::newRow("15 unknown") << 15 << rec << false << QStringLiteral("LoginUnknown 14");
    QTest::newRow("31 registered, empty body") << 31 << QByteArray() << false << QStringLiteral("RegisterOk");
    QTest::newRow("32 exists") << 32 << rec << false << QStringLiteral("RegisterExists 14");
    QTest::newRow("51 with exam window")
        << 51 << QByteArray("paper") << true << QStringLiteral("PaperArrived 5");
    // Codes 51, 54 and 55 emit their signal only when the exam window exists; otherwise the reply
    // is dropped.
    QTest::newRow("51 without exam window") << 51 << QByteArray("paper") << false << QStringLiteral("");
    QTest::newRow("53 handed in") << 53 << HandInOkBody() << false << QStringLiteral("HandInOk");
    QTest::newRow("54 with exam window") << 54 << ForceHandInBody() << true << QStringLiteral("ForceHandIn");
    QTest::newRow("54 without exam window") << 54 << ForceHandInBody() << false << QStringLiteral("");
    // 124 is the size of the record that NoPaperBody builds.
    QTest::newRow("55 with exam window") << 55 << NoPaperBody("g") << true << QStringLiteral("NoPaper 124");
    QTest::newRow("55 without exam window") << 55 << NoPaperBody("g") << false << QStringLiteral("");
    // A record shorter than 124 bytes fails to decode, so login ok emits nothing and stores
    // nothing.
    QTest::newRow("12 with a short record") << 12 << rec.left(100) << false << QStringLiteral("");
    QTest::newRow("unknown code") << 99 << rec << true << QStringLiteral("");
}

void tst_Frames::clientReplies()
{
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    QFETCH(bool, examWindow);
    QFETCH(QString, expected);

    TClientData data;
    // The client asks this callback whether an exam window exists. The table row decides the
    // answer.
    data.SetExamWindowExists([examWindow] { return examWindow; });
    QStringList got;
    connect(&data, &TClientData::LoginOk, this, [&] { got << QStringLiteral("LoginOk"); });
    connect(&data, &TClientData::LoginDone, this,
            [&](qint32 s) { got << QStringLiteral("LoginDone %1").arg(s); });
    connect(&data, &TClientData::LoginBusy, this,
            [&](qint32 s) { got << QStringLiteral("LoginBusy %1").arg(s); });
    connect(&data, &TClientData::LoginUnknown, this,
            [&](qint32 s) { got << QStringLiteral("LoginUnknown %1").arg(s); });
    connect(&data, &TClientData::RegisterOk, this, [&] { got << QStringLiteral("RegisterOk"); });
    connect(&data, &TClientData::RegisterExists, this,
            [&](qint32 s) { got << QStringLiteral("RegisterExists %1").arg(s); });
    connect(&data, &TClientData::PaperArrived, this,
            [&](const QByteArray &b) { got << QStringLiteral("PaperArrived %1").arg(b.size()); });
    connect(&data, &TClientData::HandInOk, this, [&] { got << QStringLiteral("HandInOk"); });
    connect(&data, &TClientData::ForceHandIn, this, [&] { got << QStringLiteral("ForceHandIn"); });
    connect(&data, &TClientData::NoPaper, this,
            [&](const QByteArray &b) { got << QStringLiteral("NoPaper %1").arg(b.size()); });

    data.HandleConsoleMessage(code, body);
    QCOMPARE(got, expected.isEmpty() ? QStringList() : QStringList{expected});
    // The name is stored only when a signal fired for codes 12, 13, 14 or 32, and it is cut to 19
    // bytes.
    const bool storesName = got.size() == 1 && (code == 12 || code == 13 || code == 14 || code == 32);
    QCOMPARE(data.Name(), storesName ? QByteArray(19, 'N') : QByteArray());
    // Only login ok stores the seat, grade, class, school and ticket. In every other case the seat
    // stays 0.
    if (code == 12 && storesName) {
        QCOMPARE(data.Seat(), 14);
        QCOMPARE(data.Grade(), ToGbk(u"初一"));
        QCOMPARE(data.Class(), ToGbk(u"2班"));
        QCOMPARE(data.School(), QByteArray("school"));
        QCOMPARE(data.Ticket(), QByteArray("T-14"));
    } else {
        QCOMPARE(data.Seat(), 0);
    }
}

QTEST_GUILESS_MAIN(tst_Frames)
#include "tst_frames.moc"
