// Discovery: the answer a console builds, the client's rules for taking it, and both
// endpoints on real loopback sockets.
#include "Clientsimpleudp.h"
#include "Discovery.h"
#include "Gbk.h"
#include "Netfixture.h"
#include "Ports.h"
#include "Serversimpleudp.h"
#include "Simpleudpdata.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

using namespace exam;

namespace
{

// Turns UTF-16 literals into GBK bytes, the form grade names take in the settings and the
// datagrams.
QList<QByteArray> Gbk(std::initializer_list<const char16_t *> texts)
{
    QList<QByteArray> out;
    for (const char16_t *t : texts)
        out << ToGbk(QStringView(t));
    return out;
}

// A console with an exam running and Style 3; that 3 comes back as Skin() on the client.
TExamPublicSettings Running()
{
    TExamPublicSettings s;
    s.ExamRunning = true;
    s.Style = 3;
    return s;
}

QByteArray Answer(const TExamPublicSettings &s)
{
    // The encoded answer datagram, 92 bytes as `answer` checks.
    return BuildAnswer(s).Encode();
}

// A pupil's PC looking for the console: its discovery over an endpoint of its own bound to
// `address` (EXAM_BIND_ADDR while the endpoint opens), the search timer stopped so that the
// test ticks it.
struct TSeatDiscovery {
    // Members are built in declaration order, so this sets EXAM_BIND_ADDR before `endpoint` opens.
    // TUnbind, declared after it, clears the variable so that later endpoints are not affected.
    struct TBindTo {
        explicit TBindTo(const char *address) { qputenv("EXAM_BIND_ADDR", address); }
    };
    struct TUnbind {
        TUnbind() { qunsetenv("EXAM_BIND_ADDR"); }
    };
    explicit TSeatDiscovery(const char *address) : bind(address)
    {
        // With the timer stopped, probes go out only when a test calls Tick.
        d.FindTeacherTimer()->stop();
        d.SetEndpoint(&endpoint);
    }
    TBindTo bind;
    TClientSimpleUdp endpoint;
    TUnbind unbind;
    TDiscovery d;
};

} // namespace

class tst_Discovery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void ports_data();
    void ports();
    void answer_data();
    void answer();
    void probe();
    void takeAnswer();
    void examInProgress();
    void gradeIndexKept();
    void probingTimer();
    void consoleSize_data();
    void consoleSize();
    void clientSize_data();
    void clientSize();
    void fieldCut_data();
    void fieldCut();
    void notStarted();
    void twoConsoles();
};

void tst_Discovery::initTestCase()
{
    UsePrivatePorts();
    qputenv("EXAM_DISCOVERY_ADDR", "127.255.255.255");
}

void tst_Discovery::ports_data()
{
    QTest::addColumn<QByteArray>("offset");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("tcpPort");
    QTest::addColumn<QString>("discovery");
    QTest::addColumn<QString>("bind");
    const QString broadcast = QStringLiteral("255.255.255.255");
    const QString any = QStringLiteral("0.0.0.0");
    // The default TCP port 13303 shifts by the offset: 100 gives 13403 and -3 gives 13300. An
    // offset that is not a number, or 60000 (which would pass 65535), is ignored. Addresses that
    // are not IPv4 literals fall back, and surrounding spaces are trimmed.
    QTest::newRow("unset") << QByteArray() << QByteArray() << 13303 << broadcast << any;
    QTest::newRow("set") << QByteArray("100") << QByteArray("127.0.0.7") << 13403
                         << QStringLiteral("127.0.0.7") << QStringLiteral("127.0.0.7");
    QTest::newRow("not a number, not an address")
        << QByteArray("12a") << QByteArray("host.example") << 13303 << broadcast << any;
    QTest::newRow("port out of range")
        << QByteArray("60000") << QByteArray("::1") << 13303 << broadcast << any;
    QTest::newRow("negative within range") << QByteArray("-3") << QByteArray(" 10.1.2.3 ") << 13300
                                           << QStringLiteral("10.1.2.3") << QStringLiteral("10.1.2.3");
}

void tst_Discovery::ports()
{
    QFETCH(QByteArray, offset);
    QFETCH(QByteArray, address);
    QFETCH(int, tcpPort);
    QFETCH(QString, discovery);
    QFETCH(QString, bind);
    const QByteArray savedOffset = qgetenv("EXAM_PORT_OFFSET");
    const QByteArray savedDiscovery = qgetenv("EXAM_DISCOVERY_ADDR");
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("EXAM_PORT_OFFSET", offset);
    set("EXAM_DISCOVERY_ADDR", address);
    set("EXAM_BIND_ADDR", address);
    const int gotTcp = ProtocolPort(kTcpPort);
    const int udpShift = ProtocolPort(kClientUdpPort) - kClientUdpPort;
    const QString gotDiscovery = DiscoveryAddress().toString();
    const QString gotBind = BindAddress().toString();
    // The environment is restored before any QCOMPARE, because a failing compare returns at once
    // and would leave the other tests with changed ports.
    qputenv("EXAM_PORT_OFFSET", savedOffset);
    qputenv("EXAM_DISCOVERY_ADDR", savedDiscovery);
    qunsetenv("EXAM_BIND_ADDR");
    QCOMPARE(gotTcp, tcpPort);
    QCOMPARE(udpShift, tcpPort - kTcpPort); // one offset for all three ports
    QCOMPARE(gotDiscovery, discovery);
    QCOMPARE(gotBind, bind);
}

void tst_Discovery::answer_data()
{
    QTest::addColumn<bool>("oneClass");
    QTest::addColumn<QList<QByteArray>>("gradeList");
    QTest::addColumn<QByteArray>("flags"); // the 13 flag bytes as '0'/'1'
    QTest::addColumn<QByteArray>("grade");
    QTest::newRow("one class: all grades")
        << true << Gbk({u"初一"}) << QByteArray("1111111111111") << ToGbk(u"初二");
    QTest::newRow("grades of the paper set") << false << Gbk({u"初一", u"高三", u"小学一年级", u"其它"})
                                             << QByteArray("1000001000011") << QByteArray();
    QTest::newRow("only exact spellings") << false << Gbk({u"初 一", u"高三 ", u"初一年级", u"高一"})
                                          << QByteArray("0000000001000") << QByteArray();
    QTest::newRow("no grades") << false << QList<QByteArray>() << QByteArray("0000000000000") << QByteArray();
}

void tst_Discovery::answer()
{
    QFETCH(bool, oneClass);
    QFETCH(QList<QByteArray>, gradeList);
    QFETCH(QByteArray, flags);
    QFETCH(QByteArray, grade);
    TExamPublicSettings s = Running();
    s.RegBySelf = true;
    s.TK = !oneClass;
    s.IsOneClass = oneClass;
    s.ExamGrade = ToGbk(u"初二");
    s.ExamClass = ToGbk(u"5班");
    s.GradeList = gradeList;
    const QByteArray bytes = Answer(s);
    // Layout checked below: bytes 0-3 are type 2, little-endian. Bytes 4-8 are flags, with byte 8
    // the Style. Bytes 9-28 hold the grade and byte 29 starts the class. Bytes 49-61 are the 13
    // grade flags, and the rest is zero.
    QCOMPARE(bytes.size(), qsizetype(92));
    QCOMPARE(qFromLittleEndian<qint32>(bytes.constData()), 2);
    // Only bytes 6 and 7 change between rows, as TK and IsOneClass flip together. Byte 8 is Style
    // 3.
    QCOMPARE(bytes.mid(4, 5), QByteArray::fromHex(oneClass ? "0101000103" : "0101010003"));
    QByteArray gotFlags;
    for (int i = 0; i < 13; ++i)
        gotFlags += bytes.at(49 + i) ? '1' : '0';
    QCOMPARE(gotFlags, flags);
    QCOMPARE(bytes.mid(9, 20).left(grade.size() + 1), QByteArray(grade).append('\0'));
    // The class is sent only for one class; "5" is the first GBK byte of 5班.
    QCOMPARE(bytes.mid(29, 1), QByteArray(oneClass ? "5" : "\0", 1));
    QCOMPARE(bytes.mid(62), QByteArray(30, '\0'));
}

void tst_Discovery::probe()
{
    const QByteArray probe = ProbeDatagram();
    // A probe is type 1, little-endian, followed by 88 zero bytes: 92 in all.
    QCOMPARE(probe, QByteArray::fromHex("01000000") + QByteArray(88, '\0'));
    QVERIFY(AnswerProbe(probe, Running()));
    QVERIFY(!AnswerProbe(Answer(Running()), Running())); // an answer is not answered
}

void tst_Discovery::takeAnswer()
{
    // The grade lists come back in the fixed table's order, not the order the console sent, and
    // once a console is found the search timer stops.
    TDiscovery d;
    QSignalSpy answered(&d, &TDiscovery::ConsoleAnswered);
    TExamPublicSettings s = Running();
    s.TK = true;
    s.RegBySelf = true;
    s.GradeList = Gbk({u"高一", u"初三"});
    d.OnAnswer(Answer(s), QStringLiteral("127.0.0.5"));
    QCOMPARE(answered.size(), 1);
    QVERIFY(d.ConsoleFound());
    QVERIFY(d.TicketLogin());
    QVERIFY(d.RegBySelf());
    QVERIFY(!d.OneClass());
    QCOMPARE(d.Skin(), 3);
    QCOMPARE(d.ConsoleAddress(), QStringLiteral("127.0.0.5"));
    QCOMPARE(d.LoginGrades(), (QStringList{QStringLiteral("初三"), QStringLiteral("高一")})); // table order
    QCOMPARE(d.RegisterGrades(), d.LoginGrades());
    QVERIFY(!d.FindTeacherTimer()->isActive());

    // Later answers are ignored until the flag is cleared.
    TExamPublicSettings other = Running();
    other.Style = 6;
    other.IsOneClass = true;
    other.ExamGrade = ToGbk(u"初一");
    other.ExamClass = ToGbk(u"1班");
    d.OnAnswer(Answer(other), QStringLiteral("127.0.0.6"));
    QCOMPARE(answered.size(), 1);
    QCOMPARE(d.Skin(), 3);
    d.ClearConsoleFound();
    // A one-class answer flags all 13 grades, so the login list holds every one of them.
    d.OnAnswer(Answer(other), QStringLiteral("127.0.0.6"));
    QCOMPARE(answered.size(), 2);
    QVERIFY(d.OneClass());
    QVERIFY(!d.TicketLogin());
    QVERIFY(!d.RegBySelf());
    QCOMPARE(d.Grade(), ToGbk(u"初一"));
    QCOMPARE(d.Class(), ToGbk(u"1班"));
    QCOMPARE(d.LoginGrades().size(), 13);
    QCOMPARE(d.ConsoleAddress(), QStringLiteral("127.0.0.6"));
}

void tst_Discovery::examInProgress()
{
    // A reconnection during an exam keeps the console and the settings it had, and goes on probing.
    TDiscovery d;
    d.OnAnswer(Answer(Running()), QStringLiteral("127.0.0.5"));
    d.ClearConsoleFound();
    d.SetExamInProgress(true);
    d.RestartProbing();
    QSignalSpy taken(&d, &TDiscovery::SettingsTaken);
    QSignalSpy answered(&d, &TDiscovery::ConsoleAnswered);
    TExamPublicSettings other = Running();
    other.Style = 5;
    other.TK = true;
    d.OnAnswer(Answer(other), QStringLiteral("127.0.0.9"));
    QCOMPARE(taken.size(), 0);
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.at(0).at(0).toString(), QStringLiteral("127.0.0.5"));
    QVERIFY(d.ConsoleFound());
    QVERIFY(!d.TicketLogin());
    QCOMPARE(d.Skin(), 3);
    QVERIFY(d.FindTeacherTimer()->isActive());
}

void tst_Discovery::gradeIndexKept()
{
    TDiscovery d;
    d.SetLoginGradeIndex(3);
    d.SetRegisterGradeIndex(1);
    TExamPublicSettings s = Running();
    s.GradeList = Gbk({u"初一", u"初二", u"初三", u"高一", u"高二"});
    d.OnAnswer(Answer(s), QStringLiteral("127.0.0.5"));
    QCOMPARE(d.LoginGradeIndex(), 3);
    QCOMPARE(d.RegisterGradeIndex(), 1);
    QCOMPARE(d.LoginGrades().at(3), QStringLiteral("高一"));
    d.ClearConsoleFound();
    s.GradeList = Gbk({u"高二", u"高三"});
    d.OnAnswer(Answer(s), QStringLiteral("127.0.0.5"));
    // Index 3 no longer fits the two-entry list and resets to -1, while index 1 still fits and is
    // kept.
    QCOMPARE(d.LoginGradeIndex(), -1); // beyond the shorter list: nothing selected
    QCOMPARE(d.RegisterGradeIndex(), 1);
    QCOMPARE(d.RegisterGrades().at(1), QStringLiteral("高三"));
}

void tst_Discovery::probingTimer()
{
    TDiscovery d;
    QSignalSpy probes(&d, &TDiscovery::ProbeSent);
    // The first probe waits one 500 ms interval, which is why none is seen at 300 ms. The interval
    // then becomes 10 s.
    QCOMPARE(d.FindTeacherTimer()->interval(), 500);
    QVERIFY(d.FindTeacherTimer()->isActive());
    QTest::qWait(300);
    QCOMPARE(probes.size(), 0);
    QVERIFY(probes.wait(3000));
    QCOMPARE(d.FindTeacherTimer()->interval(), 10000);
    // No probe while a paper request is outstanding.
    d.SetPaperRequestOutstanding(true);
    d.Tick();
    // The count stays at the one probe from the earlier wait.
    QCOMPARE(probes.size(), 1);
    d.SetPaperRequestOutstanding(false);
    d.Tick();
    QCOMPARE(probes.size(), 2);
    // The rejection of the login data shown back probes again after 200 ms.
    d.OnAnswer(Answer(Running()), QStringLiteral("127.0.0.5"));
    QVERIFY(!d.FindTeacherTimer()->isActive());
    d.ClearConsoleFound();
    d.RestartProbing(TDiscovery::kRejectProbeMs);
    QCOMPARE(d.FindTeacherTimer()->interval(), 200);
    QVERIFY(probes.wait(3000));
    QCOMPARE(d.FindTeacherTimer()->interval(), 10000);
    d.OnAnswer(Answer(Running()), QStringLiteral("127.0.0.5"));
    // Reset clears the found console and starts probing again.
    d.Reset();
    QVERIFY(!d.ConsoleFound());
    QVERIFY(d.FindTeacherTimer()->isActive());
}

void tst_Discovery::consoleSize_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("answered");
    const QByteArray probe = ProbeDatagram();
    // Only a 92-byte datagram of type 1 is answered; one byte less or more, or another type, gets
    // no answer.
    QTest::newRow("91 bytes") << probe.left(91) << false;
    QTest::newRow("92 bytes") << probe << true;
    QTest::newRow("93 bytes") << QByteArray(probe).append('\0') << false;
    QByteArray unknown = probe;
    unknown[0] = 3;
    QTest::newRow("unknown type") << unknown << false;
}

void tst_Discovery::consoleSize()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, answered);
    TServerSimpleUdp console([] { return Running(); });
    QCOMPARE(console.Status(), 0);
    QUdpSocket peer;
    // The console sends its answer to the sender's address at the client UDP port, not to the
    // sender's own port, so `peer` receives it.
    QVERIFY(peer.bind(QHostAddress(QStringLiteral("127.0.0.31")), ProtocolPort(kClientUdpPort)));
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress(QStringLiteral("127.0.0.31")), 0));
    QCOMPARE(sender.writeDatagram(datagram, QHostAddress(QStringLiteral("127.0.0.1")), console.LocalPort()),
             datagram.size());
    // A 92-byte probe sent afterwards shows that everything before it was handled.
    QSignalSpy spy(&console, &TServerSimpleUdp::Answered);
    sender.writeDatagram(ProbeDatagram(), QHostAddress(QStringLiteral("127.0.0.1")), console.LocalPort());
    // The trailing probe is always answered, giving 1, plus one more if the datagram under test
    // was answered.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), answered ? 2 : 1, 5000);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("127.0.0.31"));
    QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingDatagrams(), 5000);
    const QByteArray reply = peer.receiveDatagram().data();
    QCOMPARE(reply, Answer(Running()));
}

void tst_Discovery::clientSize_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("taken");
    const QByteArray answer = Answer(Running());
    QTest::newRow("91 bytes") << answer.left(91) << false;
    QTest::newRow("92 bytes") << answer << true;
    QTest::newRow("93 bytes") << QByteArray(answer).append('\0') << false;
    QTest::newRow("a probe") << ProbeDatagram() << false;
}

void tst_Discovery::clientSize()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, taken);
    TSeatDiscovery seat("127.0.0.32");
    TClientSimpleUdp &endpoint = seat.endpoint;
    QCOMPARE(endpoint.Status(), 0);
    TDiscovery &d = seat.d;
    QSignalSpy received(&endpoint, &TSimpleUdp::DatagramReceived);
    QSignalSpy answered(&d, &TDiscovery::ConsoleAnswered);
    QUdpSocket console;
    QVERIFY(console.bind(QHostAddress(QStringLiteral("127.0.0.33")), 0));
    const QHostAddress to(QStringLiteral("127.0.0.32"));
    // Sent straight to the client port at the seat's bound address.
    console.writeDatagram(datagram, to, ProtocolPort(kClientUdpPort));
    // A 92-byte datagram of an unknown type follows as a marker: only exact sizes arrive.
    QByteArray marker(92, '\0');
    marker[0] = 9;
    console.writeDatagram(marker, to, ProtocolPort(kClientUdpPort));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last().at(0).toByteArray() == marker, 5000);
    // Only 92-byte datagrams are received. A 92-byte probe arrives too but is not taken.
    QCOMPARE(received.size(), datagram.size() == 92 ? 2 : 1);
    QCOMPARE(answered.size(), taken ? 1 : 0);
    QCOMPARE(d.ConsoleFound(), taken);
    if (taken)
        QCOMPARE(d.ConsoleAddress(), QStringLiteral("127.0.0.33"));
}

void tst_Discovery::fieldCut_data()
{
    QTest::addColumn<QByteArray>("grade");
    QTest::addColumn<QByteArray>("klass");
    // The grade and class fields keep 19 bytes plus a terminator. The GBK rows cut 24 bytes to 19,
    // inside the tenth character, and the client keeps that half character as it stands.
    QTest::newRow("19 bytes") << QByteArray(19, 'g') << QByteArray(19, 'c');
    QTest::newRow("20 bytes") << QByteArray(20, 'g') << QByteArray(20, 'c');
    QTest::newRow("30 bytes") << QByteArray(30, 'g') << QByteArray(30, 'c');
    QTest::newRow("Chinese cut inside a character")
        << ToGbk(u"一二三四五六七八九十年级") << ToGbk(u"实验班一二三四五六七八九");
}

void tst_Discovery::fieldCut()
{
    QFETCH(QByteArray, grade);
    QFETCH(QByteArray, klass);
    TExamPublicSettings s = Running();
    s.IsOneClass = true;
    s.ExamGrade = grade;
    s.ExamClass = klass;
    TServerSimpleUdp console([s] { return s; });
    TSeatDiscovery seat("127.0.0.34");
    TDiscovery &d = seat.d;
    QSignalSpy answered(&d, &TDiscovery::ConsoleAnswered);
    // One probe goes to the loopback broadcast address, where the console answers.
    d.Tick();
    QVERIFY(answered.wait(5000));
    QCOMPARE(d.Grade(), grade.left(19));
    QCOMPARE(d.Class(), klass.left(19));
}

void tst_Discovery::notStarted()
{
    // ExamRunning is false, so the answer reports no exam: NoExamRunning, no console found, and
    // the slow 10 s interval.
    TExamPublicSettings s; // no exam running yet
    TServerSimpleUdp console([s] { return s; });
    TSeatDiscovery seat("127.0.0.35");
    TDiscovery &d = seat.d;
    QSignalSpy notStarted(&d, &TDiscovery::NoExamRunning);
    d.Tick();
    QVERIFY(notStarted.wait(5000));
    QVERIFY(!d.ConsoleFound());
    QCOMPARE(d.FindTeacherTimer()->interval(), 10000);
    d.RestartProbing();
    QVERIFY(d.FindTeacherTimer()->isActive());
}

void tst_Discovery::twoConsoles()
{
    TExamPublicSettings a = Running();
    a.Style = 1;
    TExamPublicSettings b = Running();
    b.Style = 2;
    TServerSimpleUdp consoleA([a] { return a; });
    TServerSimpleUdp consoleB([b] { return b; });
    QCOMPARE(consoleA.Status(), 0);
    QCOMPARE(consoleB.Status(), 0);
    TSeatDiscovery seat("127.0.0.36");
    TClientSimpleUdp &endpoint = seat.endpoint;
    TDiscovery &d = seat.d;
    QSignalSpy received(&endpoint, &TSimpleUdp::DatagramReceived);
    QSignalSpy answered(&d, &TDiscovery::ConsoleAnswered);
    // Both consoles answer, but only the first answer received is taken. Byte 8 of each answer is
    // its Style, and the two differ.
    d.Tick(); // one broadcast probe reaches both consoles
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 5000);
    QCOMPARE(answered.size(), 1);
    const int firstStyle = quint8(received.at(0).at(0).toByteArray().at(8));
    QCOMPARE(d.Skin(), firstStyle);
    QVERIFY(received.at(1).at(0).toByteArray().at(8) != firstStyle);
}

QTEST_GUILESS_MAIN(tst_Discovery)
#include "tst_discovery.moc"
