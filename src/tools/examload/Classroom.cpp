/*
 * Runs a simulated classroom against a console: TClassroom::Run creates one TSimClient per
 * configured client, each given the address firstAddress plus its index, and spins a local event
 * loop until every client has ended or the time-out passes. Each client connects to a given
 * console or finds one by UDP broadcast probes, logs in (registering first if asked), requests the
 * paper, answers it with random replies and hands the sheet in, storing each phase's milliseconds
 * in its Result. Clients call back paperArrived, which starts a reconnect storm once all hold
 * their paper, and clientDone, which counts open clients down.
 */
#include "Classroom.h"

#include "Clientsimpleudp.h"
#include "Enumfile.h"
#include "Gbk.h"
#include "Ports.h"
#include "Serverdata.h"
#include "Simpleudpdata.h"
#include "Subject.h"
#include "Subjects.h"
#include "Tcpclient.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <utility>

namespace examload
{

using namespace exam;

// Nearest rank on a sorted copy (the list is taken by value): rank = ceil(p/100 × n), clamped to a
// valid index, so p 0 yields the smallest value and p 100 the largest.
qint64 Percentile(QList<qint64> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    // Example: ten values, p 90 gives rank 9, the ninth smallest (index 8); p 99 gives ceil(9.9) =
    // 10, the largest.
    const auto rank = qsizetype(std::ceil(p / 100.0 * double(values.size())));
    return values.at(std::clamp<qsizetype>(rank - 1, 0, values.size() - 1));
}

// One simulated student. FRegistered, FLoggedIn, FHavePaper, FRejoining and FLost record how far
// it got, so that a reconnection resumes the right step; once Done is set, replies and timers do
// nothing more.
class TSimClient : public QObject
{
public:
    TSimClient(TClassroom *room, int index)
        : FRoom(room), FIndex(index),
          FAddress(QHostAddress(room->FConfig.firstAddress.toIPv4Address() + quint32(index))),
          FClient(new TTCPClient(this, FAddress))
    {
        connect(FClient, &TTCPClient::Connected, this, [this] {
            // A first connection logs in. After a storm or a loss once logged in, the client
            // re-identifies with MSG_RELOGIN and then resumes: the paper request if it has none,
            // nothing while the sheet is not made yet, otherwise the kept sheet is sent again.
            if (!FRejoining)
                return login();
            // Back after the storm or a lost connection: who I am, then what was under way.
            FClient->Send(MSG_RELOGIN, FIdentity.Encode());
            if (!FHavePaper) {
                FClient->Send(MSG_PAPER, PaperRequestBody(FIdentity.grade)); // the download starts again
                return;
            }
            if (FSheet.isEmpty())
                return; // still answering
            // In a storm handIn only stored the sheet, so the hand-in is timed from here; after a
            // lost connection the clock started at the first send and includes the outage.
            if (FRoom->FConfig.reconnectStorm)
                FPhase.start(); // else the hand-in's clock runs on
            FClient->Send(MSG_HAND_IN, FSheet, FSheetFiles);
        });
        connect(FClient, &TTCPClient::ConnectFailed, this, [this] {
            // Only a client that has already lost a connection, with --rejoin, retries every
            // second; a first connection that fails ends the client.
            if (FLost && FRoom->FConfig.rejoin)
                return QTimer::singleShot(1000, this, [this] { FClient->ConnectAsync(Result.console); });
            fail(QStringLiteral("cannot connect"));
        });
        connect(FClient, &TTCPClient::ConnectionLost, this, [this] {
            if (!FRoom->FConfig.rejoin || Done)
                return fail(QStringLiteral("connection lost"));
            // Logged in: re-identify; not yet (the login went unanswered): log in again.
            ++Result.rejoins;
            FLost = true;
            // A login that went unanswered leaves FLoggedIn false, so the reconnection logs in
            // afresh instead of re-identifying.
            FRejoining = FLoggedIn;
            FClient->Disconnect();
            // Reconnects after a second unless the client has ended meanwhile.
            QTimer::singleShot(1000, this, [this] {
                if (!Done)
                    FClient->ConnectAsync(Result.console);
            });
        });
        connect(FClient, &TTCPClient::MessageReceived, this, &TSimClient::reply);
    }

    // Packs the student folder ahead of the run (prepared mode).
    bool Prepare()
    {
        // Prepared mode: an empty TSubjects means answer writes only the data file of folderBytes
        // into clientN (N = index + 1); the folder is then scanned and packed into FPacked, false
        // when the scan fails.
        const TLoadConfig &c = FRoom->FConfig;
        const QString folder = QDir(c.scratch).filePath(QStringLiteral("client%1").arg(FIndex + 1));
        TSubjects none;
        answer(none, folder, c.folderBytes);
        TEnumFile files(false);
        if (!files.Scan(folder))
            return false;
        FPacked.resize(qsizetype(files.PackedSize()));
        files.Pack(FPacked.data());
        return true;
    }

    // Reconnect storm: drop the connection and come back with a re-identification.
    void Rejoin()
    {
        if (Done)
            return;
        FRejoining = true;
        FClient->Disconnect();
        FClient->ConnectAsync(Result.console);
    }

    void Start()
    {
        // FClock times discovery from here; with a console given, discovery stays -1.
        FClock.start();
        if (!FRoom->FConfig.console.isEmpty()) {
            Result.console = FRoom->FConfig.console;
            FClient->ConnectAsync(Result.console);
            return;
        }
        // As a client finds its console: a broadcast probe from its own address 500 ms
        // after the start, then every 10 s; the first answer with a running exam wins.
        FUdp = new TSimpleUdp(ProtocolPort(kClientUdpPort), ProtocolPort(kConsoleUdpPort), FAddress,
                              DiscoveryAddress(), this);
        if (FUdp->Status() != TSimpleUdp::usOk)
            return fail(QStringLiteral("cannot open the discovery endpoint at %1").arg(FAddress.toString()));
        connect(FUdp, &TSimpleUdp::DatagramReceived, this, [this](const QByteArray &d, const QString &sender) {
            const auto answer = TDiscoveryDatagram::Decode(d);
            // Ignored once the client is done or has a console, and for undecodable datagrams,
            // non-answers and answers without a running exam; the first accepted answer stops the
            // probes.
            if (Done || !Result.console.isEmpty() || !answer || answer->type != dtAnswer || !answer->examRunning)
                return;
            Result.discovery = FClock.elapsed();
            Result.console = sender;
            FProbe.stop();
            FClient->ConnectAsync(sender);
        });
        connect(&FProbe, &QTimer::timeout, this, [this] {
            // The first probe fires after 500 ms; from then on the interval is 10 s.
            FProbe.setInterval(10000);
            FUdp->Send(ProbeDatagram(), QString());
        });
        FProbe.start(500);
    }

    TClientResult Result;
    bool Done = false;

private:
    // Keeps only the first failure; marking the paper as arrived keeps the storm's countdown from
    // waiting on this client.
    void fail(const QString &why)
    {
        if (Done)
            return;
        Result.failure = why;
        if (!FHavePaper) { // a storm does not wait for a client that has failed
            FHavePaper = true;
            FRoom->paperArrived();
        }
        finish();
    }
    // Reached only while Done is false, so each client lowers the room's open count exactly once.
    void finish()
    {
        Done = true;
        FClient->Disconnect();
        FRoom->clientDone();
    }

    void login()
    {
        const TLoadConfig &c = FRoom->FConfig;
        // Registration sends grade, class, seat firstSeat + index and generated name and machine;
        // MSG_REGISTER_OK then calls login again. Example: index 4 gives machine PC05 and, with
        // firstSeat 1, seat 5.
        if (c.registerFirst && !FRegistered) {
            STUDENT_RECORD r;
            r.grade = ToGbk(c.grade);
            r.klass = ToGbk(c.className);
            r.seat = c.firstSeat + FIndex;
            r.name = ToGbk(QStringLiteral("新生%1").arg(FIndex + 1, 2, 10, QLatin1Char('0')));
            r.machine = ToGbk(QStringLiteral("PC%1").arg(FIndex + 1, 2, 10, QLatin1Char('0')));
            FClient->Send(MSG_REGISTER, r.Encode());
            return;
        }
        STUDENT_RECORD r;
        r.machine = ToGbk(QStringLiteral("PC%1").arg(FIndex + 1, 2, 10, QLatin1Char('0')));
        r.school = ToGbk(c.school);
        // A ticket login sends the ticket at this client's index; class and grade logins both send
        // grade, class and seat.
        if (c.login == TLoadConfig::ByTicket) {
            r.ticket = ToGbk(c.tickets.value(FIndex));
        } else {
            r.grade = ToGbk(c.grade);
            r.klass = ToGbk(c.className);
            r.seat = c.firstSeat + FIndex;
        }
        // Result.login spans from here to MSG_LOGIN_OK.
        FPhase.start();
        FClient->Send(MSG_LOGIN, r.Encode());
    }

    void reply(qint32 code, const QByteArray &body)
    {
        if (Done)
            return;
        switch (code) {
        case MSG_LOGIN_OK: {
            // The decoded record becomes the identity used for re-identification and for the
            // sheet's header.
            const auto r = STUDENT_RECORD::Decode(body);
            if (!r)
                return fail(QStringLiteral("bad login reply"));
            FIdentity = *r;
            FLoggedIn = true;
            Result.login = FPhase.elapsed();
            // Confirmed ("正确"): the exam window asks for the paper.
            FPhase.start();
            // The paper is requested with the grade the console returned, and FPhase now times the
            // download.
            FClient->Send(MSG_PAPER, PaperRequestBody(r->grade));
            return;
        }
        case MSG_REGISTER_OK:
            FRegistered = true;
            return login();
        case MSG_REGISTER_EXISTS:
        case MSG_LOGIN_DONE:
        case MSG_LOGIN_BUSY:
        case MSG_LOGIN_UNKNOWN:
        // Each of these replies ends the client, with the numeric code in its failure.
        case MSG_NO_PAPER:
            return fail(QStringLiteral("reply %1").arg(code));
        case MSG_PAPER:
            // Only the first copy counts; one may arrive again after a re-request.
            if (FHavePaper)
                return;
            FHavePaper = true;
            Result.download = FPhase.elapsed();
            Result.bytesDown = body.size();
            // The first hold clients keep their paper and hand in only on MSG_FORCE_HAND_IN, yet
            // still count towards paperArrived.
            if (FIndex < FRoom->FConfig.hold) {
                FHeldPaper = body; // sits the exam until the console forces the hand-in
                return FRoom->paperArrived();
            }
            if (FRoom->FConfig.answerSecs > 0)
                QTimer::singleShot(FRoom->FConfig.answerSecs * 1000, this, [this, body] {
                    if (!Done)
                        handIn(body);
                });
            else
                handIn(body);
            return FRoom->paperArrived();
        case MSG_FORCE_HAND_IN:
            // The exchange empties FHeldPaper, so a repeated force does nothing.
            if (!FHeldPaper.isEmpty())
                return handIn(std::exchange(FHeldPaper, QByteArray()));
            return;
        case MSG_HAND_IN_OK:
            // Measured from the last FPhase start: the hand-in send, or the reconnection in a
            // storm.
            Result.handIn = FPhase.elapsed();
            Result.acknowledged = true;
            return finish();
        default:
            return;
        }
    }

    // Loads the paper, answers it, stamps the identity into the header and saves the sheet;
    // exceptions and a failed save end the client. Prepared mode gives TSubjects no folder and
    // writes no file, using the packed folder from Prepare instead.
    void handIn(const QByteArray &paper)
    {
        const TLoadConfig &c = FRoom->FConfig;
        const QString folder = QDir(c.scratch).filePath(QStringLiteral("client%1").arg(FIndex + 1));
        QByteArray sheet;
        try {
            TSubjects s(nullptr, c.prepared ? QString() : folder);
            s.Load(paper);
            answer(s, folder, c.prepared ? 0 : c.folderBytes);
            s.SetSeat(FIdentity.seat);
            s.SetHeaderText(htStudentName, FIdentity.name);
            s.SetHeaderText(htClassName, FIdentity.klass);
            s.SetHeaderText(htGradeName, FIdentity.grade);
            s.SetHeaderText(htSchoolName, FIdentity.school);
            // As the real client: the sheet names a ticket only after a ticket login.
            s.SetHeaderText(htAllowID, c.login == TLoadConfig::ByTicket ? FIdentity.ticket : QByteArray());
            if (!s.Save(sheet).Ok)
                return fail(QStringLiteral("cannot pack the student folder"));
        } catch (const std::exception &e) {
            return fail(QString::fromUtf8(e.what()));
        }
        // Prepared mode: the packed folder follows the questions on the wire, sent from
        // its own buffer rather than copied behind them, as a real client's would be.
        QByteArray files;
        if (c.prepared) {
            // Bytes 16 and 20 of the sheet are overwritten, little-endian, with the sheet's length
            // and the packed folder's length; the exchange empties FPacked, so it is sent once.
            qToLittleEndian<quint32>(quint32(sheet.size()), sheet.data() + 16);
            qToLittleEndian<quint32>(quint32(FPacked.size()), sheet.data() + 20);
            files = std::exchange(FPacked, QByteArray());
        }
        Result.bytesUp = sheet.size() + files.size();
        FSheet = sheet; // kept for a hand-in after a storm or a lost connection
        FSheetFiles = files;
        // In a storm the sheet is only kept here; the Connected handler sends it once the client
        // is back.
        if (c.reconnectStorm)
            return;
        FPhase.start();
        FClient->Send(MSG_HAND_IN, sheet, files);
    }

    // Random answers: a choice letter, a text per blank, part of each typing text, and a
    // file of the requested size in the folder.
    static void answer(TSubjects &s, const QString &folder, qint64 folderBytes)
    {
        auto *rng = QRandomGenerator::global();
        for (TSubject *q = s.First(qkChoice); q; q = q->Next)
            static_cast<TChoice *>(q)->Reply = QByteArray(1, char('A' + rng->bounded(4)));
        for (TSubject *q = s.First(qkFillIn); q; q = q->Next)
            static_cast<TFillIn *>(q)->Reply =
                QByteArrayLiteral("\0001.") + QByteArray::number(rng->bounded(100));
        for (TSubject *q = s.First(qkTyping); q; q = q->Next) {
            auto *t = static_cast<TTypped *>(q);
            const QString mother = FromGbk(t->Mother);
            // Keeps the first k characters of the text, k from 0 to its full length inclusive, all
            // counted right, with a time of 1 to 119 seconds.
            const QString typed = mother.left(qsizetype(rng->bounded(quint32(mother.size() + 1))));
            t->TypedLines = QStringList{typed};
            t->RightChars = qint32(typed.size());
            t->TotalChars = qint32(typed.size());
            t->UsedSecs = qint32(rng->bounded(1, 120));
            t->Finished = 1;
        }
        if (folderBytes > 0) {
            QDir().mkpath(folder);
            QFile f(QDir(folder).filePath(QStringLiteral("作业.dat")));
            if (f.open(QIODevice::WriteOnly)) {
                QByteArray chunk(1 << 20, '\0');
                // Random 1 MiB chunks, the last one cut short: 2.5 MiB writes 1, 1 and 0.5 MiB.
                for (qint64 left = folderBytes; left > 0; left -= chunk.size()) {
                    rng->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
                    f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
                }
            }
        }
    }

    TClassroom *FRoom;
    int FIndex;
    QHostAddress FAddress;
    TTCPClient *FClient;
    TSimpleUdp *FUdp = nullptr; // discovery: the client's own endpoint
    QTimer FProbe;
    QElapsedTimer FClock;
    // Restarted at each phase's request, so each Result time covers one phase only.
    QElapsedTimer FPhase;
    STUDENT_RECORD FIdentity;
    bool FRegistered = false;
    bool FHavePaper = false;
    bool FRejoining = false;
    bool FLoggedIn = false;
    bool FLost = false; // the connection was lost once (--rejoin: connect again)
    QByteArray FPacked; // prepared mode: the packed student folder
    QByteArray FSheet;  // the sheet, kept for a hand-in again
    QByteArray FSheetFiles; // ... and its packed folder (prepared mode)
    QByteArray FHeldPaper;
};

TClassroom::TClassroom(const TLoadConfig &config, QObject *parent) : QObject(parent), FConfig(config) {}

TClassroom::~TClassroom() = default;

void TClassroom::clientDone()
{
    // FStormMs is taken when the last client ends, whether acknowledged or failed.
    if (--FOpen == 0) {
        if (FStorm.isValid())
            FStormMs = FStorm.elapsed();
        QTimer::singleShot(0, this, [] {});
    }
}

// Counts papers down only in storm mode; the storm is deferred by a zero timer so Rejoin does not
// run inside the reply handler that delivered the last paper.
void TClassroom::paperArrived()
{
    if (!FConfig.reconnectStorm || --FWaitingForPaper > 0)
        return;
    // Every client has its paper: all connections drop at once and come back.
    QTimer::singleShot(0, this, [this] {
        FStorm.start();
        for (auto &c : FClients)
            c->Rejoin();
    });
}

// Every client is created, and in prepared mode packed, before the clock restarts, so preparation
// is not in ElapsedMs.
exam::TResult<void> TClassroom::Run()
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    for (int i = 0; i < FConfig.clients; ++i) {
        FClients.push_back(std::make_unique<TSimClient>(this, i));
        // A failed preparation ends the run before any client starts.
        if (FConfig.prepared && !FClients.back()->Prepare()) {
            return exam::TFailure{exam::FailIo,
                                  QStringLiteral("cannot prepare the student folder of client %1").arg(i + 1)};
        }
    }
    FOpen = FConfig.clients;
    FWaitingForPaper = FConfig.clients;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&] {
        // Checked every 20 ms; the time-out is widened before multiplying: 300 s gives 300000 ms.
        if (FOpen <= 0 || clock.elapsed() > qint64(FConfig.timeoutSecs) * 1000)
            loop.quit();
    });
    check.start(20);
    clock.restart();
    for (auto &c : FClients)
        c->Start();
    loop.exec();
    FElapsed = clock.elapsed();
    for (auto &c : FClients) {
        // Clients neither done nor failed when the loop ended are recorded as timed out; results
        // keep client order.
        if (!c->Done && c->Result.failure.isEmpty())
            c->Result.failure = QStringLiteral("timed out");
        FResults.append(c->Result);
    }
    return {};
}

} // namespace examload
