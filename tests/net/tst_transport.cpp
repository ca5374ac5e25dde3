// The framed TCP transport on real loopback sockets: one connection per client address,
// ordered queues, bad headers, limits against stalled peers, and the client's side.
#include "Serverdata.h"
#include "Settings.h"
#include "Socketdata.h"
#include "Tcpclient.h"
#include "Tcpserver.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Builds a frame with an announced length independent of the body, for sending malformed headers
// over raw sockets. The sequence is left as the header's default.
QByteArray Frame(qint32 length, qint32 code, const QByteArray &body)
{
    TMessageHeader h;
    h.length = length;
    h.code = code;
    return h.Encode() + body;
}

QByteArray Frame(qint32 code, const QByteArray &body)
{
    return Frame(qint32(body.size()), code, body);
}

// Limits short enough for the stall cases to end in about a second.
TTransportLimits Quick()
{
    // Only the read and write time-outs are shortened; the other limits keep their defaults.
    TTransportLimits l;
    l.readTimeoutMs = 400;
    l.writeTimeoutMs = 400;
    return l;
}

QHostAddress Loop(int last)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

// A socket from a chosen loopback address, for writing raw bytes at the console.
std::unique_ptr<QTcpSocket> RawPeer(int last, quint16 port)
{
    // Binding port 0 picks any free port while fixing the source address the console will see.
    // Returns null if the bind fails or the connection does not complete within 5 seconds.
    auto s = std::make_unique<QTcpSocket>();
    if (!s->bind(Loop(last), 0))
        return nullptr;
    s->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!s->waitForConnected(5000))
        return nullptr;
    return s;
}

// Reads one whole message from a raw socket (blocking).
bool ReadMessage(QTcpSocket *s, TMessageHeader *header, QByteArray *body)
{
    QByteArray bytes;
    // Reads are capped at the bytes still missing from the header, so body bytes stay in the
    // socket for the second loop. The call waits only when nothing is buffered, and gives up after
    // 5 seconds without data.
    while (bytes.size() < kHeaderSize) {
        if (s->bytesAvailable() == 0 && !s->waitForReadyRead(5000))
            return false;
        bytes += s->read(kHeaderSize - bytes.size());
    }
    *header = TMessageHeader::Decode(bytes.constData());
    body->clear();
    // A zero or negative announced length skips this loop and returns an empty body.
    while (body->size() < header->length) {
        if (s->bytesAvailable() == 0 && !s->waitForReadyRead(5000))
            return false;
        *body += s->read(header->length - body->size());
    }
    return true;
}

// "address code body" of every message the console handed on, in order.
struct TInbox {
    // Entries use only the first 40 body bytes, read as Latin-1, so large bodies stay short in
    // failure output.
    QStringList items;
    // Addresses in the order their ClientDisconnected signals arrive.
    QStringList closed;
    explicit TInbox(TTCPServer *server)
    {
        QObject::connect(server, &TTCPServer::MessageReceived, server,
                         [this](const QString &a, qint32 code, const QByteArray &body) {
                             items << a + u' ' + QString::number(code) + u' ' +
                                          QString::fromLatin1(body.left(40));
                         });
        QObject::connect(server, &TTCPServer::ClientDisconnected, server,
                         [this](const QString &a) { closed << a; });
    }
};

// Formats an entry exactly as TInbox records it, for comparisons.
QString Item(int last, int code, const char *body)
{
    return QStringLiteral("127.0.0.%1 %2 %3").arg(last).arg(code).arg(QLatin1String(body));
}

} // namespace

class tst_Transport : public QObject
{
    Q_OBJECT
private slots:
    void limitsFromSettings();
    void roundTrip();
    void sequenceOverConnections();
    void sendToWithoutConnection();
    void replaceConnection();
    void closeDropsOnlyItsReads_data();
    void closeDropsOnlyItsReads();
    void headers_data();
    void headers();
    void orderedBurst();
    void receiveBudget();
    void budgetAdmitsWaitersInTurn();
    void slowOwnerHoldsBackBodies();
    void tricklingSenderDelaysNoLogin();
    void stalledReader_data();
    void stalledReader();
    void stalledWriter_data();
    void stalledWriter();
    void clientFrames_data();
    void clientFrames();
    void clientConnect();
};

void tst_Transport::limitsFromSettings()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // XDG_CONFIG_HOME points the settings at an empty temporary directory, so stored values from
    // elsewhere cannot leak in and the first read sees only defaults.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const TTransportLimits defaults;
    QCOMPARE(TTransportLimits::FromSettings().readTimeoutMs, defaults.readTimeoutMs);
    {
        const auto settings = OpenSettings();
        settings->setValue(QStringLiteral("TcpReadTimeout"), 1500);
        settings->setValue(QStringLiteral("TcpWriteTimeout"), -4); // ignored
        settings->setValue(QStringLiteral("TcpQueueLimit"), 1000); // raised to one whole message
        settings->setValue(QStringLiteral("TcpReceiveBudget"), QStringLiteral("lots")); // ignored
    }
    const TTransportLimits limits = TTransportLimits::FromSettings();
    QCOMPARE(limits.readTimeoutMs, 1500);
    QCOMPARE(limits.writeTimeoutMs, defaults.writeTimeoutMs);
    // The raised value is the size of the largest legal frame: a maximum body plus its header.
    QCOMPARE(limits.queueLimit, qint64(kMaxBodyLength) + kHeaderSize);
    QCOMPARE(limits.receiveBudget, defaults.receiveBudget);
}

void tst_Transport::roundTrip()
{
    // Port 0 lets the system choose a free port. ServerPort reports the one chosen.
    TTCPServer server(nullptr, Quick(), QHostAddress::LocalHost, 0);
    QVERIFY(server.IsListening());
    TInbox inbox(&server);
    TTCPClient client(nullptr, Loop(41), server.ServerPort());
    QVERIFY(client.Connect(QStringLiteral("127.0.0.1")));
    // Connections are keyed by the client's address string, which comes from the address the
    // client was bound to.
    QTRY_VERIFY_WITH_TIMEOUT(server.HasConnection(QStringLiteral("127.0.0.41")), 5000);
    QVERIFY(client.Send(MSG_LOGIN, "first"));
    QVERIFY(client.Send(MSG_PAPER, "second"));
    QTRY_COMPARE_WITH_TIMEOUT(inbox.items.size(), 2, 5000);
    // Codes 11 and 51 are the values behind MSG_LOGIN and MSG_PAPER. Order is kept within one
    // connection.
    QCOMPARE(inbox.items, (QStringList{Item(41, 11, "first"), Item(41, 51, "second")}));

    // Two replies in a row both arrive, in order; an empty reply is handed on by the client.
    QSignalSpy got(&client, &TTCPClient::MessageReceived);
    // Three replies are queued back to back, including one with an empty body. All three must
    // reach the client separately and in order.
    QVERIFY(server.SendTo(QStringLiteral("127.0.0.41"), MSG_LOGIN_OK, "reply one"));
    QVERIFY(server.SendTo(QStringLiteral("127.0.0.41"), MSG_REGISTER_OK, QByteArray()));
    QVERIFY(server.SendTo(QStringLiteral("127.0.0.41"), MSG_HAND_IN_OK, HandInOkBody()));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, 5000);
    QCOMPARE(got.at(0).at(0).toInt(), 12);
    QCOMPARE(got.at(0).at(1).toByteArray(), QByteArray("reply one"));
    QCOMPARE(got.at(1).at(0).toInt(), 31);
    QCOMPARE(got.at(1).at(1).toByteArray(), QByteArray());
    QCOMPARE(got.at(2).at(1).toByteArray(), HandInOkBody());

    // The console's close reaches the client as a lost connection.
    QSignalSpy lost(&client, &TTCPClient::ConnectionLost);
    QSignalSpy closed(&server, &TTCPServer::ClientDisconnected);
    // The client ends the connection itself. The console reports the address as closed and drops
    // it from its connections.
    client.Disconnect();
    QVERIFY(closed.wait(5000));
    QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("127.0.0.41"));
    QVERIFY(!server.HasConnection(QStringLiteral("127.0.0.41")));
    QCOMPARE(lost.size(), 0); // closed on purpose: no loss reported
}

// Raw peers read the headers directly to see the sequence numbers. The numbers 1, 2 and 3 go
// across both connections in sending order, so the server keeps one counter for all connections.
void tst_Transport::sequenceOverConnections()
{
    TTCPServer server(nullptr, Quick(), QHostAddress::LocalHost, 0);
    auto a = RawPeer(42, server.ServerPort());
    auto b = RawPeer(43, server.ServerPort());
    QVERIFY(a && b);
    QTRY_VERIFY_WITH_TIMEOUT(server.Connections().size() == 2, 5000);
    QVERIFY(server.SendTo(QStringLiteral("127.0.0.42"), 12, "a1"));
    QVERIFY(server.SendTo(QStringLiteral("127.0.0.43"), 12, "b1"));
    QVERIFY(server.SendTo(QStringLiteral("127.0.0.42"), 13, "a2"));
    TMessageHeader h;
    QByteArray body;
    QVERIFY(ReadMessage(a.get(), &h, &body));
    QCOMPARE(h.sequence, 1);
    QCOMPARE(body, QByteArray("a1"));
    QVERIFY(ReadMessage(a.get(), &h, &body));
    QCOMPARE(h.sequence, 3);
    QCOMPARE(h.code, 13);
    // 2 is the length of "a2".
    QCOMPARE(h.length, 2);
    QVERIFY(ReadMessage(b.get(), &h, &body));
    QCOMPARE(h.sequence, 2);
    QCOMPARE(body, QByteArray("b1"));
}

void tst_Transport::sendToWithoutConnection()
{
    TTCPServer server(nullptr, Quick(), QHostAddress::LocalHost, 0);
    // Sending to an address with no connection is refused, not queued.
    QVERIFY(!server.SendTo(QStringLiteral("127.0.0.99"), 12, "x"));
    TTCPClient client(nullptr, Loop(44), server.ServerPort());
    QVERIFY(!client.Send(11, "x")); // not connected: nothing is pretended
}

// A second connection from an address already connected replaces the first. The console closes the
// old socket, and the old client reports a lost connection. Later replies go only to the new
// socket, and no ClientDisconnected is emitted for the replaced one.
void tst_Transport::replaceConnection()
{
    TTCPServer server(nullptr, Quick(), QHostAddress::LocalHost, 0);
    TInbox inbox(&server);
    QSignalSpy connected(&server, &TTCPServer::ClientConnected);
    TTCPClient oldClient(nullptr, Loop(45), server.ServerPort());
    QVERIFY(oldClient.Connect(QStringLiteral("127.0.0.1")));
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, 5000);
    QSignalSpy oldLost(&oldClient, &TTCPClient::ConnectionLost);
    QSignalSpy oldGot(&oldClient, &TTCPClient::MessageReceived);

    // Same source address, different port, since both clients bind port 0.
    TTCPClient newClient(nullptr, Loop(45), server.ServerPort());
    QVERIFY(newClient.Connect(QStringLiteral("127.0.0.1")));
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(oldLost.size(), 1, 5000); // the console closed the old socket
    QSignalSpy newGot(&newClient, &TTCPClient::MessageReceived);
    QVERIFY(server.SendTo(QStringLiteral("127.0.0.45"), MSG_HAND_IN_OK, HandInOkBody()));
    QVERIFY(newGot.wait(5000));
    QCOMPARE(newGot.at(0).at(0).toInt(), 53);
    QCOMPARE(oldGot.size(), 0);
    QVERIFY(newClient.Send(52, "sheet"));
    QTRY_COMPARE_WITH_TIMEOUT(inbox.items.size(), 1, 5000);
    QCOMPARE(inbox.items.at(0), Item(45, 52, "sheet"));
    QCOMPARE(inbox.closed, QStringList()); // no close notice for the replaced connection
    QVERIFY(server.HasConnection(QStringLiteral("127.0.0.45")));
}

void tst_Transport::closeDropsOnlyItsReads_data()
{
    // Three ways connection a can end after two whole messages: a negative length that the console
    // answers by closing, the peer closing 8 bytes into a body, or the peer closing 5 bytes into a
    // header. In the first row the "a3" frame after the bad header must not be handed on.
    QTest::addColumn<QByteArray>("tail"); // what the closing peer sends after two whole messages
    QTest::addColumn<bool>("peerCloses");
    QTest::newRow("bad header, then more") << Frame(-3, 11, "") + Frame(11, "a3") << false;
    QTest::newRow("peer closes in a body") << Frame(11, "a3-never-complete").left(20) << true;
    QTest::newRow("peer closes in a header") << Frame(11, "a3").left(5) << true;
}

void tst_Transport::closeDropsOnlyItsReads()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, peerCloses);
    TTCPServer server(nullptr, Quick(), QHostAddress::LocalHost, 0);
    TInbox inbox(&server);
    auto a = RawPeer(46, server.ServerPort());
    auto b = RawPeer(47, server.ServerPort());
    QVERIFY(a && b);
    // Both peers' messages are waiting together when the first connection ends.
    b->write(Frame(11, "b1") + Frame(11, "b2").left(9));
    a->write(Frame(11, "a1") + Frame(11, "a2") + tail);
    a->waitForBytesWritten(5000);
    if (peerCloses)
        a->disconnectFromHost();
    b->write(Frame(11, "b2").mid(9) + Frame(11, "b3"));
    b->waitForBytesWritten(5000);
    QTRY_COMPARE_WITH_TIMEOUT(inbox.closed, QStringList{QStringLiteral("127.0.0.46")}, 5000);
    // Five messages are expected: a1 and a2 from the closed peer, and b1, b2 and b3 from the
    // other. Whole messages from a that were read before the close are still handed on.
    QTRY_COMPARE_WITH_TIMEOUT(inbox.items.size(), 5, 5000);
    QStringList fromA, fromB;
    for (const QString &item : std::as_const(inbox.items))
        (item.startsWith(QLatin1String("127.0.0.46")) ? fromA : fromB) << item;
    QCOMPARE(fromA, (QStringList{Item(46, 11, "a1"), Item(46, 11, "a2")}));
    QCOMPARE(fromB, (QStringList{Item(47, 11, "b1"), Item(47, 11, "b2"), Item(47, 11, "b3")}));
    QVERIFY(server.HasConnection(QStringLiteral("127.0.0.47")));
    QVERIFY(!server.HasConnection(QStringLiteral("127.0.0.46")));
}

void tst_Transport::headers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("keepsConnection");
    // A zero-length frame is consumed without being handed on, and the "after" frame behind it
    // arrives.
    QTest::newRow("length 0 consumed") << Frame(0, 31, "") << true;
    // Every rejected header closes the connection, so the valid frame behind it is never handed
    // on.
    QTest::newRow("negative length") << Frame(-1, 11, "") << false;
    QTest::newRow("most negative length") << Frame(std::numeric_limits<qint32>::min(), 11, "") << false;
    QTest::newRow("above 100 MiB") << Frame(kMaxBodyLength + 1, 52, "") << false;
}

void tst_Transport::headers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, keepsConnection);
    TTCPServer server(nullptr, Quick(), QHostAddress::LocalHost, 0);
    TInbox inbox(&server);
    auto peer = RawPeer(48, server.ServerPort());
    QVERIFY(peer);
    peer->write(bytes + Frame(11, "after"));
    QVERIFY(peer->waitForBytesWritten(5000));
    if (keepsConnection) {
        QTRY_COMPARE_WITH_TIMEOUT(inbox.items, QStringList{Item(48, 11, "after")}, 5000);
        QVERIFY(server.HasConnection(QStringLiteral("127.0.0.48")));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(inbox.closed, QStringList{QStringLiteral("127.0.0.48")}, 5000);
        // The peer may already be unconnected, or may see the close within 5 seconds.
        QVERIFY(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(5000));
        QCOMPARE(inbox.items, QStringList());
    }
}

void tst_Transport::orderedBurst()
{
    // Messages queued while earlier ones are still going out are never dropped, whichever
    // thread queues them, and each connection gets its own in order.
    TTCPServer server(nullptr, Quick(), QHostAddress::LocalHost, 0);
    std::vector<std::unique_ptr<TTCPClient>> clients;
    std::vector<QStringList> got(3);
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<TTCPClient>(nullptr, Loop(50 + i), server.ServerPort()));
        QVERIFY(clients.back()->Connect(QStringLiteral("127.0.0.1")));
        connect(clients.back().get(), &TTCPClient::MessageReceived, this,
                [&got, i](qint32 code, const QByteArray &body) {
                    got[size_t(i)] << QString::number(code) + u':' + QString::number(body.size()) + u':' +
                                          QString::fromLatin1(body.left(8));
                });
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.Connections().size(), 3, 5000);
    // For each sender, every tenth message (n = 0, 10, ..., 50) carries this 1 MiB body. The rest
    // carry n as eight zero-padded digits.
    const QByteArray big(1 << 20, 'B'); // one body shared by every message that carries it
    constexpr int kPerThread = 60;
    std::atomic<int> refused{0};
    auto sendAll = [&](int code) {
        for (int n = 0; n < kPerThread; ++n) {
            const QByteArray body = (n % 10 == 0) ? big : QByteArray::number(n).rightJustified(8, '0');
            for (int i = 0; i < 3; ++i)
                if (!server.SendTo(QStringLiteral("127.0.0.%1").arg(50 + i), code, body))
                    ++refused;
        }
    };
    // The second sender runs on its own thread with code 52, while the test thread sends code 51
    // at the same time. Neither runs the event loop while sending.
    std::unique_ptr<QThread> other(QThread::create(sendAll, 52));
    other->start();
    sendAll(51);
    QVERIFY(other->wait(10000));
    // No SendTo may be refused, even while a megabyte message is still queued ahead.
    QCOMPARE(refused.load(), 0);
    for (int i = 0; i < 3; ++i) {
        // Each client must receive 120 messages: 60 from each sender.
        QTRY_COMPARE_WITH_TIMEOUT(got[size_t(i)].size(), 2 * kPerThread, 20000);
        // Per sender the order is kept: split the stream by code and compare with the expected run.
        for (int code : {51, 52}) {
            QStringList run;
            for (const QString &item : std::as_const(got[size_t(i)]))
                if (item.startsWith(QString::number(code)))
                    run << item;
            QStringList expected;
            for (int n = 0; n < kPerThread; ++n)
                expected << ((n % 10 == 0)
                                 ? QStringLiteral("%1:1048576:BBBBBBBB").arg(code)
                                 : QStringLiteral("%1:8:%2").arg(code).arg(n, 8, 10, QLatin1Char('0')));
            QCOMPARE(run, expected);
        }
    }
}

void tst_Transport::receiveBudget()
{
    // Hand-ins larger than the console's receive budget, all at once, mixed with small ones
    // that fit beside a large one: all arrive whole.
    TTransportLimits limits = Quick();
    // The budget is 256 KiB. Clients 0 and 4 send 3 MiB, each far over it; the others send 64 KiB.
    // Every body must still arrive whole and intact.
    limits.receiveBudget = 256 * 1024;
    TTCPServer server(nullptr, limits, QHostAddress::LocalHost, 0);
    QList<QByteArray> bodies;
    QObject::connect(&server, &TTCPServer::MessageReceived, this,
                     [&](const QString &, qint32, const QByteArray &body) { bodies << body; });
    constexpr int kClients = 8;
    std::vector<std::unique_ptr<TTCPClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<TTCPClient>(nullptr, Loop(64 + i), server.ServerPort()));
        QVERIFY(clients.back()->Connect(QStringLiteral("127.0.0.1")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.Connections().size(), kClients, 5000);
    const auto size = [](int i) { return qsizetype(i % 4 ? 64 << 10 : 3 << 20); };
    for (int i = 0; i < kClients; ++i)
        QVERIFY(clients[size_t(i)]->Send(52, QByteArray(size(i), char('a' + i))));
    QTRY_COMPARE_WITH_TIMEOUT(bodies.size(), kClients, 20000);
    QString letters;
    for (const QByteArray &b : std::as_const(bodies)) {
        // A body's first letter names its client, so its size is checked against that client's
        // expected size. The count checks that every byte is that letter.
        QCOMPARE(b.size(), size(b.at(0) - 'a'));
        QCOMPARE(b.count(b.at(0)), b.size());
        letters += QLatin1Char(b.at(0));
    }
    // Arrival order is free, so the letters are sorted before the comparison.
    std::sort(letters.begin(), letters.end());
    QCOMPARE(letters, QStringLiteral("abcdefgh"));
}

void tst_Transport::budgetAdmitsWaitersInTurn()
{
    // A large hand-in holds the budget while three small ones wait with half their bodies
    // sent; when it ends, all three fit together and are admitted, then complete.
    TTransportLimits limits = Quick();
    limits.receiveBudget = 256 * 1024;
    // A long read time-out keeps the pauses and the half-sent small bodies from closing any
    // connection.
    limits.readTimeoutMs = 5000;
    TTCPServer server(nullptr, limits, QHostAddress::LocalHost, 0);
    TInbox inbox(&server);
    const QByteArray large = Frame(52, QByteArray(1 << 20, 'L'));
    const QByteArray small = Frame(52, QByteArray(64 << 10, 's'));
    auto big = RawPeer(72, server.ServerPort());
    QVERIFY(big);
    // 1000 bytes gets the 1 MiB announcement past the header, so the large hand-in holds the
    // budget before the small peers connect.
    big->write(large.left(1000));
    QVERIFY(big->waitForBytesWritten(5000));
    QTest::qWait(100);
    std::vector<std::unique_ptr<QTcpSocket>> smalls;
    for (int i = 0; i < 3; ++i) {
        smalls.push_back(RawPeer(73 + i, server.ServerPort()));
        QVERIFY(smalls.back());
        // Three 64 KiB bodies need 192 KiB together, which fits in the 256 KiB budget once the
        // large one is done.
        smalls.back()->write(small.left(small.size() / 2));
        QVERIFY(smalls.back()->waitForBytesWritten(5000));
    }
    QTest::qWait(100);
    big->write(large.mid(1000));
    while (big->bytesToWrite() > 0)
        QVERIFY(big->waitForBytesWritten(5000));
    // The large hand-in is handed on first, while the small ones still lack half their bodies.
    QTRY_COMPARE_WITH_TIMEOUT(inbox.items.size(), 1, 5000);
    QTest::qWait(100);
    for (auto &peer : smalls) {
        peer->write(small.mid(small.size() / 2));
        QVERIFY(peer->waitForBytesWritten(5000));
    }
    QTRY_COMPARE_WITH_TIMEOUT(inbox.items.size(), 4, 5000);
    QCOMPARE(inbox.closed, QStringList());
}

void tst_Transport::slowOwnerHoldsBackBodies()
{
    // A body keeps its receive budget until the owner has handled it: while the owner is
    // still busy with one hand-in, the next is not assembled and handed on.
    TTransportLimits limits = Quick();
    // Each 300 KiB body is larger than the 256 KiB budget, so only one can hold it at a time.
    limits.receiveBudget = 256 * 1024;
    TTCPServer server(nullptr, limits, QHostAddress::LocalHost, 0);
    int inside = 0;
    int arrivedInside = 0;
    int arrived = 0;
    QObject::connect(&server, &TTCPServer::MessageReceived, this,
                     [&](const QString &, qint32, const QByteArray &) {
                         ++arrived;
                         // qWait runs the event loop inside the handler. A second body handed on
                         // during it would be counted here, and the test requires this count to
                         // stay 0.
                         if (inside > 0)
                             ++arrivedInside;
                         ++inside;
                         QTest::qWait(400); // a slow store; the event loop runs meanwhile
                         --inside;
                     });
    std::vector<std::unique_ptr<TTCPClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<TTCPClient>(nullptr, Loop(65 + i), server.ServerPort()));
        QVERIFY(clients.back()->Connect(QStringLiteral("127.0.0.1")));
        QVERIFY(clients.back()->Send(52, QByteArray(300 * 1024, char('a' + i))));
    }
    QTRY_COMPARE_WITH_TIMEOUT(arrived, 3, 20000);
    QCOMPARE(arrivedInside, 0);
}

void tst_Transport::tricklingSenderDelaysNoLogin()
{
    // A peer announces the largest hand-in and then sends a byte every 100 ms: it never
    // falls silent, so the read time-out never ends it. The logins of 30 other clients are
    // each handed on while it holds the receive budget; with a short progress period it is
    // closed for making too little progress.
    for (const bool shortPeriod : {false, true}) {
        TTransportLimits limits = Quick();
        limits.readTimeoutMs = 5000;
        // The long period of 600000 ms (ten minutes) keeps the progress check out of the run. The
        // short one of 1000 ms lets it end the trickler.
        limits.minProgressMs = shortPeriod ? 1000 : 600000;
        TTCPServer server(nullptr, limits, QHostAddress::LocalHost, 0);
        TInbox inbox(&server);
        auto trickler = RawPeer(90, server.ServerPort());
        QVERIFY(trickler);
        // The trickler announces the largest legal body but sends only 100 bytes of it, then one
        // byte every 100 ms, about 10 bytes a second.
        trickler->write(Frame(kMaxBodyLength, 52, QByteArray(100, 'x')));
        QVERIFY(trickler->waitForBytesWritten(5000));
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, trickler.get(), [&] { trickler->write("x", 1); });
        drip.start(100);
        if (shortPeriod) {
            QTRY_VERIFY_WITH_TIMEOUT(inbox.closed.contains(u"127.0.0.90"_s), 15000);
            QVERIFY(inbox.items.isEmpty());
            // The short-period run ends here, once the trickler is closed without anything being
            // handed on.
            continue;
        }
        // The pause lets the console read the trickler's header, so the trickler holds the budget
        // before any other client connects.
        QTest::qWait(200);
        std::vector<std::unique_ptr<QTcpSocket>> pupils;
        for (int i = 0; i < 30; ++i) {
            pupils.push_back(RawPeer(100 + i, server.ServerPort()));
            QVERIFY(pupils.back());
            // Each login body is 124 bytes, the size of a student record.
            pupils.back()->write(Frame(11, QByteArray(124, char('a' + i % 26))));
            QVERIFY(pupils.back()->waitForBytesWritten(5000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(inbox.items.size(), 30, 10000);
        QCOMPARE(inbox.closed, QStringList()); // the trickler still holds the budget
    }
}

void tst_Transport::stalledReader_data()
{
    QTest::addColumn<qint64>("queueLimit");
    QTest::addColumn<int>("writeTimeoutMs");
    // Each row leaves the other limit out of reach within the wait below.
    QTest::newRow("queue limit") << qint64(2 << 20) << 60000;
    QTest::newRow("write timeout") << qint64(64 << 20) << 400;
}

void tst_Transport::stalledReader()
{
    QFETCH(qint64, queueLimit);
    QFETCH(int, writeTimeoutMs);
    TTransportLimits limits = Quick();
    limits.queueLimit = queueLimit;
    limits.writeTimeoutMs = writeTimeoutMs;
    TTCPServer server(nullptr, limits, QHostAddress::LocalHost, 0);
    QSignalSpy closed(&server, &TTCPServer::ClientDisconnected);
    // A plain socket with a small receive buffer that never reads.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(Loop(60).toIPv4Address());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.ServerPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    QTRY_VERIFY_WITH_TIMEOUT(server.HasConnection(QStringLiteral("127.0.0.60")), 5000);
    const QByteArray chunk(256 * 1024, 'p');
    // Sending stops at the first refused SendTo or after 40 chunks.
    for (int i = 0; i < 40 && server.SendTo(QStringLiteral("127.0.0.60"), 51, chunk); ++i) {
    }
    QVERIFY(closed.wait(5000));
    QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("127.0.0.60"));
    QVERIFY(!server.HasConnection(QStringLiteral("127.0.0.60")));
    ::close(fd);
}

void tst_Transport::stalledWriter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closes");
    // 7 bytes is part of the header. The second row is the header and 488 of the 1000 body bytes.
    // The last row sends a whole frame and then stays idle.
    QTest::newRow("part of a header") << Frame(11, "abc").left(7) << true;
    QTest::newRow("header and part of a body") << Frame(52, QByteArray(1000, 's')).left(500) << true;
    QTest::newRow("idle between messages") << Frame(11, "abc") << false;
}

void tst_Transport::stalledWriter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closes);
    TTCPServer server(nullptr, Quick(), QHostAddress::LocalHost, 0);
    QSignalSpy closed(&server, &TTCPServer::ClientDisconnected);
    auto peer = RawPeer(61, server.ServerPort());
    QVERIFY(peer);
    peer->write(bytes);
    QVERIFY(peer->waitForBytesWritten(5000));
    // Three times the read time-out: a stalled frame is closed, an idle connection is not.
    QCOMPARE(closed.wait(1200), closes);
    QCOMPARE(server.HasConnection(QStringLiteral("127.0.0.61")), !closes);
}

void tst_Transport::clientFrames_data()
{
    // Each row checks what the client reports for raw bytes from a plain server, and whether it
    // reports the connection lost.
    QTest::addColumn<QByteArray>("bytes"); // what a console sends
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("lost");
    QTest::newRow("negative length skipped")
        << Frame(-7, 12, "") + Frame(53, "ok") << QStringList{QStringLiteral("53:ok")} << false;
    QTest::newRow("empty body handed on") << Frame(31, "") << QStringList{QStringLiteral("31:")} << false;
    QTest::newRow("above 100 MiB ends the connection")
        << Frame(53, "ok") + Frame(kMaxBodyLength + 1, 51, "xxxx") << QStringList{QStringLiteral("53:ok")}
        << true;
    // 14 bytes is the header and 2 of the 5 body bytes, after which the console closes.
    QTest::newRow("console closes mid-body") << Frame(51, "paper").left(14) << QStringList() << true;
}

void tst_Transport::clientFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(bool, lost);
    QTcpServer console;
    QVERIFY(console.listen(QHostAddress::LocalHost, 0));
    TTCPClient client(nullptr, Loop(62), console.serverPort());
    QStringList got;
    connect(&client, &TTCPClient::MessageReceived, this, [&](qint32 code, const QByteArray &body) {
        got << QString::number(code) + u':' + QString::fromLatin1(body);
    });
    QSignalSpy lostSpy(&client, &TTCPClient::ConnectionLost);
    QVERIFY(client.Connect(QStringLiteral("127.0.0.1")));
    QVERIFY(console.waitForNewConnection(5000));
    QTcpSocket *peer = console.nextPendingConnection();
    QCOMPARE(peer->peerAddress(), Loop(62));
    peer->write(bytes);
    QVERIFY(peer->waitForBytesWritten(5000));
    if (!lost) {
        peer->write(Frame(53, "end"));
        QVERIFY(peer->waitForBytesWritten(5000));
    } else if (bytes.size() < kHeaderSize + 5) {
        peer->disconnectFromHost();
    }
    if (lost) {
        QVERIFY(lostSpy.wait(5000));
        QCOMPARE(got, expected);
        QVERIFY(!client.IsConnected());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(got, QStringList(expected) << QStringLiteral("53:end"), 5000);
        QCOMPARE(lostSpy.size(), 0);
    }
}

void tst_Transport::clientConnect()
{
    // Nothing listens on a port just closed: both ways of connecting report the failure.
    quint16 port = 0;
    {
        // The port is taken from a server that closes at the end of this block, so nothing listens
        // on it afterwards.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TTCPClient client(nullptr, Loop(63), port);
    // A blocking connect with a 2000 ms limit returns false and leaves the client unconnected.
    QVERIFY(!client.Connect(QStringLiteral("127.0.0.1"), 2000));
    QVERIFY(!client.IsConnected());
    QSignalSpy failed(&client, &TTCPClient::ConnectFailed);
    client.ConnectAsync(QStringLiteral("127.0.0.1"));
    QVERIFY(failed.wait(5000));

    TTCPServer server(nullptr, Quick(), QHostAddress::LocalHost, 0);
    TTCPClient good(nullptr, Loop(63), server.ServerPort());
    QSignalSpy connected(&good, &TTCPClient::Connected);
    good.ConnectAsync(QStringLiteral("127.0.0.1"));
    QVERIFY(connected.wait(5000));
    QVERIFY(good.IsConnected());
    QTRY_VERIFY_WITH_TIMEOUT(server.HasConnection(QStringLiteral("127.0.0.63")), 5000);
}

QTEST_GUILESS_MAIN(tst_Transport)
#include "tst_transport.moc"
