/*
 * Finds the console by sending probes on a timer and reading the answers. The first tick comes
 * after kFirstProbeMs and later ones every kProbeMs. Each tick sends a probe through the endpoint
 * unless a paper request is pending. The first valid answer that reports a running exam stops the
 * timer and keeps the console's address and settings. It also sets FConsoleFound, so later answers
 * are ignored until Reset clears the flags and restarts probing.
 */
#include "Discovery.h"
#include "Clientsimpleudp.h"
#include "Simpleudpdata.h"

#include <QTimer>

namespace exam {

TDiscovery::TDiscovery(QObject *parent) : QObject(parent), FTimer(new QTimer(this))
{
    FTimer->setInterval(kFirstProbeMs);
    connect(FTimer, &QTimer::timeout, this, &TDiscovery::Tick);
    FTimer->start();
}

void TDiscovery::SetEndpoint(TClientSimpleUdp *endpoint)
{
    // The old endpoint's connections to this object are dropped, so its answers no longer reach
    // OnAnswer.
    if (FEndpoint)
        disconnect(FEndpoint, nullptr, this, nullptr);
    FEndpoint = endpoint;
    if (FEndpoint)
        connect(FEndpoint, &TSimpleUdp::DatagramReceived, this, &TDiscovery::OnAnswer);
}

void TDiscovery::Tick()
{
    // While a paper request is pending, the timer keeps running but no probe is sent and the
    // interval is not changed.
    if (FPaperRequest)
        return;
    if (FEndpoint)
        FEndpoint->SendProbe();
    FTimer->setInterval(kProbeMs);
    emit ProbeSent();
}

void TDiscovery::RestartProbing(int intervalMs)
{
    // A non-positive interval keeps the current one.
    if (intervalMs > 0)
        FTimer->setInterval(intervalMs);
    FTimer->start();
}

void TDiscovery::Reset()
{
    FConsoleFound = false;
    FExamInProgress = false;
    RestartProbing();
}

void TDiscovery::OnAnswer(const QByteArray &datagram, const QString &sender)
{
    const auto answer = TDiscoveryDatagram::Decode(datagram);
    // Malformed datagrams and datagrams that are not answers are ignored.
    if (!answer || answer->type != dtAnswer)
        return;
    if (FConsoleFound)
        return; // the first answer taken wins until the flag is cleared
    // An answer without a running exam neither stops probing nor marks the console found.
    if (!answer->examRunning) {
        emit NoExamRunning();
        return;
    }
    // During an exam the stored settings and address are kept and the timer is not stopped here.
    // The console is still marked found and reported.
    if (!FExamInProgress) {
        FTicketLogin = answer->ticketLogin;
        FConsoleAddress = sender;
        FTimer->stop();
        FOneClass = answer->oneClass;
        FGrade = FOneClass ? answer->grade : QByteArray();
        FClass = FOneClass ? answer->klass : QByteArray();
        FRegBySelf = answer->regBySelf;
        QStringList grades;
        for (int i = 0; i < kGradeCount; ++i) {
            if (answer->gradeFlags[size_t(i)]) {
                const std::u16string_view name = GRADE_NAMES[size_t(i)];
                grades << QString::fromUtf16(name.data(), qsizetype(name.size()));
            }
        }
        // Both lists are refilled and get back their former index, not their former text.
        FLoginGrades = grades;
        FRegisterGrades = grades;
        // An index beyond the new list is cleared: with 2 grades, index 3 becomes -1.
        if (FLoginGradeIndex >= grades.size())
            FLoginGradeIndex = -1;
        if (FRegisterGradeIndex >= grades.size())
            FRegisterGradeIndex = -1;
        FSkin = answer->style;
        emit SettingsTaken();
    }
    FConsoleFound = true;
    emit ConsoleAnswered(FConsoleAddress);
}

} // namespace exam
