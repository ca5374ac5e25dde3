#include "Seatsession.h"

#include "Clientdata.h"
#include "Clientdebug.h"
#include "Clientsimpleudp.h"
#include "Discovery.h"
#include "Gbk.h"
#include "Logonrules.h"
#include "Studentfolder.h"
#include "Tcpclient.h"

#include <QSysInfo>
#include <QThread>
#include <QtEndian>

namespace exam
{

TSeatSession::TSeatSession(const QString &dataFolder, QObject *parent)
    : QObject(parent), FStore(dataFolder), FResume(dataFolder), FReceipts(dataFolder),
      FMachine(ToGbk(QSysInfo::machineHostName())) // sent cut after 19 bytes by the record
{
    LogonTimer.setInterval(500);
    LogonTimer.setSingleShot(true);
    TimeOutTimer.setInterval(kLogonTimeOutMs);
    TimeOutTimer.setSingleShot(true);
    TakeupTimeOutTimer.setInterval(kHandInTimeOutMs);
    TakeupTimeOutTimer.setSingleShot(true);
    connect(&LogonTimer, &QTimer::timeout, this, &TSeatSession::OnLogonTimer);
    connect(&TimeOutTimer, &QTimer::timeout, this, [this] {
        TimeOutTimer.stop();
        qCWarning(lcClient) << "the console" << FDiscovery->ConsoleAddress()
                            << "did not answer the logon in time";
        emit LogonTimedOut();
    });
    connect(&TakeupTimeOutTimer, &QTimer::timeout, this, [this] {
        TakeupTimeOutTimer.stop();
        qCWarning(lcClient) << "the console" << FDiscovery->ConsoleAddress()
                            << "did not confirm the hand-in of seat" << FRun.Identity().Seat
                            << FromGbk(FRun.Identity().Name) << "in time";
        emit HandInTimedOut();
    });

    FDiscovery = new TDiscovery(this);
    connect(FDiscovery, &TDiscovery::NoExamRunning, this, &TSeatSession::NoExamRunning);
    connect(FDiscovery, &TDiscovery::SettingsTaken, this, &TSeatSession::SettingsTaken);
    connect(FDiscovery, &TDiscovery::ConsoleAnswered, this, &TSeatSession::OnConsoleAnswered);
    NewTransport();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A sheet sent before the program ended and never confirmed: within two hours it goes
    // again to the console it was meant for; older ones stay on disk for the teacher.
    if (const auto pending = FStore.Read(); pending && TPendingStore::Resendable(*pending, now)) {
        FRun.AdoptPending(pending->Sheet);
        FPendingConsole = pending->Console;
        FResume.Remove(); // the exam ended in that sheet
        return;
    }
    // An exam that was running when the program ended: taken up when its console answers.
    if (auto kept = FResume.Read(); kept && TResumeStore::Resumable(*kept, now)) {
        qCInfo(lcClient) << "an exam of seat" << kept->Identity.Seat << FromGbk(kept->Identity.Name) << "from"
                         << kept->Console << "is taken up again when that console answers";
        FKeptExam = std::move(kept);
    } else {
        FResume.Remove();
    }
}

TSeatSession::~TSeatSession() = default;

bool TSeatSession::TicketMode() const
{
    return FDiscovery->TicketLogin();
}

void TSeatSession::NewTransport()
{
    FUdp = new TClientSimpleUdp(this);
    FDiscovery->SetEndpoint(FUdp);
    FClient = new TTCPClient(this);
    FData = new TClientData(this);
    FData->SetExamWindowExists([this] { return FExamOpen; });
    connect(FClient, &TTCPClient::MessageReceived, FData, &TClientData::HandleConsoleMessage);
    connect(FClient, &TTCPClient::Connected, this, &TSeatSession::OnConnected);
    connect(FClient, &TTCPClient::ConnectFailed, this, [this] {
        qCWarning(lcClient) << "connection to the console" << FDiscovery->ConsoleAddress()
                            << "failed; looking for the console again";
        FDiscovery->ClearConsoleFound();
        FDiscovery->RestartProbing();
    });
    connect(FClient, &TTCPClient::ConnectionLost, this, [this] {
        qCWarning(lcClient) << "connection to the console" << FDiscovery->ConsoleAddress() << "lost";
        FDiscovery->ClearConsoleFound();
        emit ConnectionLost();
        FDiscovery->RestartProbing();
    });
    connect(FData, &TClientData::LoginOk, this, [this] {
        TimeOutTimer.stop();
        FStudentFolder = exam::StudentFolder(FData->Grade(), FData->Class(), FData->Seat(), FData->Name());
        emit LoginOk();
    });
    const auto refused = [this](int reply) {
        return [this, reply](qint32 seat) {
            TimeOutTimer.stop();
            qCInfo(lcClient) << "the console refused the logon of seat" << seat << FromGbk(FData->Name())
                             << "with reply" << reply;
            emit LoginRefused(reply, seat);
        };
    };
    connect(FData, &TClientData::LoginDone, this, refused(13));
    connect(FData, &TClientData::LoginBusy, this, refused(14));
    connect(FData, &TClientData::LoginUnknown, this, refused(15));
    connect(FData, &TClientData::RegisterOk, this, [this] {
        TimeOutTimer.stop();
        emit RegisterOk();
    });
    connect(FData, &TClientData::RegisterExists, this, [this](qint32 seat) {
        TimeOutTimer.stop();
        emit RegisterExists(seat);
    });
    connect(FData, &TClientData::PaperArrived, this, &TSeatSession::OnPaper);
    connect(FData, &TClientData::NoPaper, this, &TSeatSession::OnNoPaper);
    connect(FData, &TClientData::HandInOk, this, &TSeatSession::OnHandInOk);
    connect(FData, &TClientData::ForceHandIn, this, &TSeatSession::ForceHandIn);
}

void TSeatSession::OnConsoleAnswered(const QString &address)
{
    if (!FPendingConsole.isEmpty()) {
        // A sheet from before a restart goes to its own console only.
        if (address != FPendingConsole) {
            FDiscovery->ClearConsoleFound();
            FDiscovery->RestartProbing();
            return;
        }
        FDiscovery->SetExamInProgress(true);
    } else if (FKeptExam && !TResumeStore::Resumable(*FKeptExam, QDateTime::currentDateTimeUtc())) {
        qCInfo(lcClient) << "the kept exam of seat" << FKeptExam->Identity.Seat
                         << "is too old to be taken up; it is dropped";
        FKeptExam.reset();
        FResume.Remove();
    } else if (FKeptExam) {
        // So does an exam from before a restart.
        if (address != FKeptExam->Console) {
            FDiscovery->ClearConsoleFound();
            FDiscovery->RestartProbing();
            return;
        }
        TakeUpKept();
    }
    LogonTimer.start();
}

void TSeatSession::TakeUpKept()
{
    const TResumeState state = std::move(*FKeptExam);
    FKeptExam.reset();
    if (!FRun.Resume(state)) {
        qCWarning(lcClient) << "the kept exam of seat" << state.Identity.Seat
                            << "could not be read; it is dropped";
        FResume.Remove();
        return;
    }
    qCInfo(lcClient) << "the exam of seat" << state.Identity.Seat << FromGbk(state.Identity.Name) << "from"
                     << state.Console << "is taken up again with" << state.Remaining / 1000 << "s left";
    FStudentFolder = state.StudentFolder;
    FExamConsole = state.Console;
    FResumedQuestion = state.Current;
    FExamOpen = true;
    FAwaitingPaper = false;
    FDiscovery->SetExamInProgress(true);
    FSinceKeep.start();
    emit ExamResumed();
}

void TSeatSession::OnLogonTimer()
{
    LogonTimer.stop();
    if (FRun.InExam()) {
        // A reconnection during the exam or while a sheet waits for its confirmation.
        emit HideForExam();
    } else {
        if (FExamOpen && FAwaitingPaper)
            return;        // the bar's own 60 s decide
        FExamOpen = false; // a bar left from before closes
        emit ShowLogin();
    }
    const QString address = FPendingConsole.isEmpty() ? FDiscovery->ConsoleAddress() : FPendingConsole;
    FClient->ConnectAsync(address);
}

void TSeatSession::OnConnected()
{
    if (FRun.InExam())
        SendRelogin();
}

void TSeatSession::SendRelogin()
{
    STUDENT_RECORD r;
    if (FRun.ExamInProgress() || FPendingConsole.isEmpty()) {
        // The identity received with 12 (in a ticket login its ticket is the one typed).
        const TIdentity &id = FRun.Identity();
        r.school = id.School;
        r.grade = id.Grade;
        r.klass = id.Class;
        r.seat = id.Seat;
        r.name = id.Name;
        r.ticket = id.AllowID;
    } else {
        // After a restart the identity is the one in the kept sheet's header.
        const QByteArray &s = FRun.KeptSheet();
        auto field = [&](int at) {
            QByteArray f = s.mid(at, 20);
            const qsizetype z = f.indexOf('\0');
            return z >= 0 ? f.left(z) : f;
        };
        r.seat = s.size() >= 116 ? qFromLittleEndian<qint32>(s.constData() + 112) : 0;
        r.name = field(116);
        r.klass = field(136);
        r.grade = field(156);
        r.school = field(176);
        r.ticket = field(196);
    }
    r.machine = FMachine;
    FClient->Send(MSG_RELOGIN, r.Encode());
    // A sheet sent before the connection was lost goes again, the same bytes.
    if (!FRun.ExamInProgress() && FRun.AwaitingConfirmation())
        SendSheet(FRun.KeptSheet());
}

bool TSeatSession::SendSheet(const QByteArray &sheet)
{
    // The receipt is taken over exactly the bytes that go out; the seat is the sheet's own.
    constexpr int kSheetSeat = 112; // the seat field of a sheet's header
    FSentCode = ReceiptCode(sheet);
    FSentSeat =
        sheet.size() >= kSheetSeat + 4 ? qFromLittleEndian<qint32>(sheet.constData() + kSheetSeat) : 0;
    TakeupTimeOutTimer.start();
    return FClient->Send(MSG_HAND_IN, sheet);
}

void TSeatSession::SendLogin(STUDENT_RECORD record)
{
    record.machine = FMachine;
    TimeOutTimer.start();
    FClient->Send(MSG_LOGIN, record.Encode());
}

void TSeatSession::SendRegister(STUDENT_RECORD record)
{
    record.machine = FMachine;
    TimeOutTimer.start();
    FClient->Send(MSG_REGISTER, record.Encode());
}

void TSeatSession::RejectIdentity()
{
    FClient->Send(MSG_LOGOUT, LogoutBody(FData->Seat()));
    FDiscovery->ClearConsoleFound();
    FDiscovery->RestartProbing(TDiscovery::kRejectProbeMs);
}

void TSeatSession::ConfirmIdentity()
{
    TIdentity id;
    id.Seat = FData->Seat();
    id.Name = FData->Name();
    id.Class = FData->Class();
    id.Grade = FData->Grade();
    id.School = FData->School();
    id.AllowID = FData->Ticket();
    FRun.NewExam(id, FStudentFolder, TicketMode());
    FExamConsole = FDiscovery->ConsoleAddress();
    FResumedQuestion = 0;
    FExamOpen = true;
    FAwaitingPaper = false;
}

void TSeatSession::RequestPaper()
{
    FClient->Send(MSG_PAPER, PaperRequestBody(FRun.Identity().Grade));
    FDiscovery->SetPaperRequestOutstanding(true);
    FAwaitingPaper = true;
}

bool TSeatSession::TakePaperReply(const char *reply)
{
    if (!FAwaitingPaper) {
        qCWarning(lcClient) << reply << "from" << FDiscovery->ConsoleAddress()
                            << "arrived without a paper request; it is ignored";
        return false;
    }
    FAwaitingPaper = false;
    FDiscovery->SetPaperRequestOutstanding(false);
    return true;
}

void TSeatSession::OnPaper(const QByteArray &paper)
{
    if (!TakePaperReply("a paper"))
        return;
    // A paper cut short (or whose lengths lie) would start with questions missing: it is
    // refused like a failed download, and "正确(&Y)" asks for it again.
    if (CheckPaper(paper).CutShort) {
        qCWarning(lcClient) << "the paper from" << FDiscovery->ConsoleAddress() << "is cut short ("
                            << paper.size() << "bytes); it is refused";
        FExamOpen = false;
        emit DownloadFailed(PaperCutShortText());
        return;
    }
    FRun.PaperArrived(paper);
    emit PaperArrived(paper);
}

void TSeatSession::DownloadTimedOut()
{
    qCWarning(lcClient) << "the paper did not arrive from the console" << FDiscovery->ConsoleAddress();
    FAwaitingPaper = false;
    FDiscovery->SetPaperRequestOutstanding(false);
    FExamOpen = false;
    emit DownloadFailed(DownloadFailedText());
}

void TSeatSession::OnNoPaper(const QByteArray &body)
{
    // Only the answer to our own paper request ends the download; at any other time it
    // would end a running exam and drop its answers.
    if (!TakePaperReply("a \"no paper\" reply"))
        return;
    emit NoPaper(NoPaperText(body));
}

void TSeatSession::ExamStarted(qint32 current)
{
    FDiscovery->SetExamInProgress(true);
    KeepExam(current);
}

bool TSeatSession::KeepExam(qint32 current)
{
    auto state = FRun.Snapshot();
    if (!state)
        return false;
    state->Console = FExamConsole;
    state->Current = current;
    FSinceKeep.start();
    if (!FResume.Write(*state)) {
        qCWarning(lcClient) << "the running exam could not be kept in" << FResume.Path();
        return false;
    }
    return true;
}

bool TSeatSession::KeepDue() const
{
    return !FSinceKeep.isValid() || FSinceKeep.elapsed() >= KeepMs;
}

int TSeatSession::HandIn(bool forced)
{
    if (FRun.Building())
        return TExamRun::hrNothing; // the running hand-in goes on
    if (DecideHandIn(FRun.ExamInProgress(), FDiscovery->ConsoleFound(), FRun.AwaitingConfirmation()) ==
        THandInStep::Build) {
        // Packing the student folder (up to 64 MiB) runs on a worker thread; the rest of the
        // hand-in follows in HandInBuilt. The build owns everything the worker touches.
        const auto build = FRun.PrepareBuild(forced);
        if (!build)
            return TExamRun::hrNothing;
        QThread *worker = QThread::create([build] { TExamRun::BuildSheet(*build); });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        connect(worker, &QThread::finished, this, [this, build] { HandInBuilt(build); });
        worker->start();
        return HandInBuilding;
    }
    TExamRun::THandInUi ui = Ui;
    ui.Send = [this](const QByteArray &sheet) { return SendSheet(sheet); };
    const auto result =
        FRun.HandIn(forced, FDiscovery->ConsoleFound(), ui, FDiscovery->ConsoleAddress(), &FStore);
    Finished(result);
    return result;
}

void TSeatSession::HandInBuilt(const std::shared_ptr<TExamRun::TSheetBuild> &build)
{
    FRun.BuildFinished(*build);
    if (!FRun.IsCurrent(*build))
        return; // reset or handed in otherwise while the folder was packed
    // The packer's messages, in order, then its questions.
    for (const auto &m : build->Messages.messages)
        Report(Messages, m.text, m.caption, m.icon);
    bool go = true;
    if (AskAboutPackError(build->Sheet.ErrorCode, build->Forced))
        go = Ui.ConfirmPackError && Ui.ConfirmPackError();
    TExamRun::THandInUi ui = Ui;
    ui.Send = [this](const QByteArray &sheet) { return SendSheet(sheet); };
    Finished(FRun.CommitBuild(build, go, ui, FDiscovery->ConsoleAddress(), &FStore));
}

void TSeatSession::Finished(int result)
{
    FDiscovery->SetExamInProgress(FRun.InExam());
    if (result == TExamRun::hrSent && FRun.PendingWritten())
        FResume.Remove(); // the sheet on disk takes over from the kept exam
    if (result == TExamRun::hrGaveUp) {
        FRun.Discard(&FStore);
        FResume.Remove();
    }
    emit HandInDone(result);
}

void TSeatSession::OnHandInOk()
{
    TakeupTimeOutTimer.stop();
    if (!FRun.AwaitingConfirmation())
        return;
    FLastReceipt = {QDateTime::currentDateTimeUtc(), FDiscovery->ConsoleAddress(), FSentSeat, FSentCode};
    if (!FReceipts.Add(FLastReceipt))
        qCWarning(lcClient).noquote()
            << "the receipt" << FSentCode << "could not be written to" << FReceipts.Path();
    FRun.Confirmed(&FStore);
    FResume.Remove();
    FPendingConsole.clear();
    FDiscovery->SetExamInProgress(FRun.InExam());
    emit HandInConfirmed();
}

bool TSeatSession::RetryHandIn()
{
    if (!FRun.AwaitingConfirmation())
        return false;
    HandIn(false);
    return true;
}

void TSeatSession::GiveUpSheet()
{
    FRun.Discard(&FStore); // the student gave up this sheet
    FResume.Remove();
}

void TSeatSession::Reset()
{
    ++FResets;
    FExamOpen = false;
    FAwaitingPaper = false;
    FClient->disconnect(this);
    FClient->Disconnect();
    FClient->deleteLater();
    FData->deleteLater();
    FDiscovery->SetEndpoint(nullptr);
    FUdp->deleteLater();
    TimeOutTimer.stop();
    LogonTimer.stop();
    if (FEnding) {
        emit Quit(); // the running exam stays on disk for the next start
        return;
    }
    // A sheet still waiting for its confirmation keeps the PC in the exam; anything else
    // of the exam is over.
    if (!FRun.AwaitingConfirmation()) {
        FRun.Discard(nullptr);
        if (!FKeptExam) // an exam still waiting for its console stays on disk
            FResume.Remove();
    }
    FDiscovery->Reset();
    FDiscovery->SetExamInProgress(FRun.InExam());
    FDiscovery->SetPaperRequestOutstanding(false);
    NewTransport();
    emit ResetDone();
}

void TSeatSession::EndSession()
{
    FEnding = true;
    emit StoreAnswersNow(); // the bar stores what is on screen and keeps the exam
    Reset();
}

} // namespace exam
