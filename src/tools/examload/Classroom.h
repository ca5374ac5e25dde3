#pragma once
// TClassroom: many simulated student clients in one event loop. Each connects from its
// own address, logs in, confirms, requests the paper, releases it into its scratch
// folder, answers it, hands the sheet in and waits for the console's acknowledgement.
#include "Result.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace exam
{
class TTCPClient;
}

namespace examload
{

struct TLoadConfig {
    int clients = 1;
    QHostAddress firstAddress{QStringLiteral("127.0.0.10")};
    QString console; // console address; empty: each client discovers it by its own probes
    enum { ByClass, ByTicket, ByGrade } login = ByClass;
    QString grade;     // ByClass, ByGrade
    QString className; // ByClass, ByGrade
    int firstSeat = 1;
    QStringList tickets; // ByTicket: one per client
    QString school;
    qint64 folderBytes = 0; // size of the student folder each client hands in
    QString scratch;        // folder below which every client gets its own
    int timeoutSecs = 300;
    bool registerFirst = false; // each client registers itself ("新生NN") before logging in
    // Each client packs its student folder (--folder-bytes, which then stands for the
    // paper's released files and the student's work) before the clock starts and hands in
    // the paper's questions with it, without releasing the paper's files: the run then
    // measures the console, not the clients' disks (in a classroom they are separate PCs).
    bool prepared = false;
    // Once every client has its paper, all drop their connections at once, reconnect,
    // re-identify (18) and then hand in.
    bool reconnectStorm = false;
    int hold = 0;               // the first N clients hand in only when the console forces it (54)
    // Each client works on its paper this long before it hands in (0: at once); it needs
    // no connection meanwhile, as a pupil's PC doesn't.
    int answerSecs = 0;
    // A client that loses its connection after its login comes back as a real one does:
    // it connects again (every second until the time-out), re-identifies (18) and repeats
    // what was under way, the paper request or the hand-in.
    bool rejoin = false;
};

// Times of one client's phases in milliseconds (-1: not reached).
struct TClientResult {
    qint64 discovery = -1; // from the start to the first answer with a running exam
    QString console;       // the console the client found (discovery) or was given
    qint64 login = -1;
    qint64 download = -1;
    qint64 handIn = -1;
    qint64 bytesDown = 0;
    qint64 bytesUp = 0;
    bool acknowledged = false;
    int rejoins = 0; // connections lost and made again (--rejoin)
    QString failure;
};

class TSimClient;

class TClassroom : public QObject
{
    Q_OBJECT
public:
    explicit TClassroom(const TLoadConfig &config, QObject *parent = nullptr);
    ~TClassroom() override;
    // Runs every client to its end (or the time-out); a failure when a client's student
    // folder could not be prepared.
    exam::TResult<void> Run();
    const QList<TClientResult> &Results() const { return FResults; }
    qint64 ElapsedMs() const { return FElapsed; }
    // Reconnect storm: from the drop to the last acknowledgement (-1: no storm ran).
    qint64 StormMs() const { return FStormMs; }

private:
    friend class TSimClient;
    void clientDone();
    void paperArrived();
    TLoadConfig FConfig;
    QList<TClientResult> FResults;
    std::vector<std::unique_ptr<TSimClient>> FClients;
    int FOpen = 0;
    qint64 FElapsed = 0;
    int FWaitingForPaper = 0;
    QElapsedTimer FStorm;
    qint64 FStormMs = -1;
};

// Percentile (0..100) of the values, nearest rank; -1 for none.
qint64 Percentile(QList<qint64> values, double p);

} // namespace examload
