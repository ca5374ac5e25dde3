/*
 * Runs an exam without windows. Start seeds a TStartParams from the start-exam dialog's stored
 * values and overlays the arguments on it. It then logs on, builds the TExamSession and turns the
 * session's signals and roster changes into JSON lines on stdout. Last it locks the store, opens
 * the network and starts the exam, and it saves the dialog values only after that succeeds. A stop
 * signal reaches the event loop through a pipe: the handler writes one byte, and a QSocketNotifier
 * on the read end calls onSignal, which force-stops the session and emits Finished.
 */
#include "Headless.h"

#include "Accounts.h"
#include "Connection.h"
#include "Session.h"
#include "Settings.h"
#include "Tcpserver.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace exam
{

namespace
{

#ifdef Q_OS_UNIX
// Read end at index 0, write end at index 1. Both stay -1 until installSignalHandlers creates the
// pipe, which happens once per process.
int gSignalPipe[2] = {-1, -1};

// Runs inside the signal, so it only writes one byte with write, which may be called there. The
// write end is non-blocking, so a full pipe drops the byte instead of hanging the handler.
void onUnixSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(gSignalPipe[1], &c, 1);
}
#endif

} // namespace

THeadlessConsole::THeadlessConsole(QObject *parent) : QObject(parent) {}

THeadlessConsole::~THeadlessConsole()
{
    // FSession is set only once Start gets past logon, so a start that fails earlier saves
    // nothing.
    if (FSession)
        FSession->SaveSettings();
}

QString THeadlessConsole::Usage()
{
    return QStringLiteral(
        "usage: roomdesk --headless [--paper-set FILE] (--class GRADE CLASS | --grades | --unified)\n"
        "         [--school NAME] [--paper NAME | --random-paper] [--reg-by-self] [--style N]\n"
        "         [--invigilator NAME] [--user NAME] [--listen ADDRESS]\n"
        "  the user's password is read from ROOMDESK_PASSWORD\n");
}

void PrintEvent(const QJsonObject &object)
{
    // Compact JSON holds no line breaks, so each event is exactly one line. The flush lets a
    // reader on a pipe see the line at once.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QJsonObject RosterEvent(const TExamSession &session, int row)
{
    const TStudent &s = session.Roster().At(row);
    // A row with an empty school, grade or class shows the exam's own value. For example, a
    // student in a --class exam shows that class.
    return {{QStringLiteral("event"), QStringLiteral("roster")},
            {QStringLiteral("state"), s.state},
            {QStringLiteral("school"), s.school.isEmpty() ? session.ExamSchool() : s.school},
            {QStringLiteral("grade"), s.grade.isEmpty() ? session.ExamGrade() : s.grade},
            {QStringLiteral("class"), s.className.isEmpty() ? session.ExamClass() : s.className},
            {QStringLiteral("seat"), s.seat},
            {QStringLiteral("name"), s.name},
            {QStringLiteral("ticket"), s.allowId},
            {QStringLiteral("ip"), s.ip},
            {QStringLiteral("machine"), s.machine}};
}

void THeadlessConsole::print(const QJsonObject &object)
{
    PrintEvent(object);
}

void THeadlessConsole::error(const QString &message)
{
    print({{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}});
}

void THeadlessConsole::rosterRows(int first, int last)
{
    const TStudents &roster = FSession->Roster();
    // The loop is also bounded by Count, so a reported range that runs past the roster prints only
    // the rows that exist.
    for (int row = first; row <= last && row < roster.Count(); ++row)
        print(RosterEvent(*FSession, row));
}

int THeadlessConsole::Start(const QStringList &args)
{
    auto settingsFile = OpenSettings();
    TExamSettings dialog;
    dialog.ReadDialog(*settingsFile);

    TStartParams p;
    p.paperSet = dialog.SJFile;
    p.school = dialog.School;
    // Self-registration is off unless --reg-by-self is given; the stored dialog value is not used.
    p.regBySelf = false;
    int modes = 0;
    QString user;
    QString invigilator;
    QHostAddress listen(QHostAddress::AnyIPv4);
    bool styleGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Takes the next argument as the flag's value and moves i past it. It returns false when
        // the flag is last, which falls through to the bad-argument branch.
        auto value = [&](QString *out) {
            if (i + 1 >= args.size())
                return false;
            *out = args.at(++i);
            return true;
        };
        QString v;
        // The empty bodies are deliberate, because value() has already stored the value.
        if (a == u"--paper-set" && value(&p.paperSet)) {
        } else if (a == u"--class" && i + 2 < args.size()) {
            p.grade = args.at(++i);
            p.className = args.at(++i);
            p.isOneClass = true;
            p.tk = false;
            // Every mode flag adds one, so a repeat such as "--grades --grades" counts 2 and is
            // refused.
            ++modes;
        } else if (a == u"--grades") {
            p.isOneClass = false;
            p.tk = false;
            ++modes;
        } else if (a == u"--unified") {
            p.tk = true;
            p.isOneClass = false;
            ++modes;
        } else if (a == u"--school" && value(&p.school)) {
        } else if (a == u"--paper" && value(&p.paper)) {
            p.randomPaper = false;
        } else if (a == u"--random-paper") {
            p.randomPaper = true;
        } else if (a == u"--reg-by-self") {
            p.regBySelf = true;
        } else if (a == u"--style" && value(&v)) {
            bool ok = false;
            p.style = v.toInt(&ok);
            // "--style 7" or "--style x" prints the usage only, with no bad-argument line.
            if (!ok || p.style < 1 || p.style > 6) {
                std::fputs(qPrintable(Usage()), stderr);
                return ExitUsage;
            }
            styleGiven = true;
        } else if (a == u"--invigilator" && value(&invigilator)) {
        } else if (a == u"--user" && value(&user)) {
        } else if (a == u"--listen" && value(&v) && listen.setAddress(v)) {
        } else {
            std::fputs(qPrintable(QStringLiteral("roomdesk: bad argument %1\n").arg(a) + Usage()), stderr);
            return ExitUsage;
        }
    }
    // Exactly one of --class, --grades and --unified must appear.
    if (modes != 1) {
        std::fputs(qPrintable(Usage()), stderr);
        return ExitUsage;
    }

    QString dbError;
    auto connection = TDbConnection::Open(TDbSettings::Read(), &dbError);
    if (!connection) {
        error(dbError);
        return ExitStartFailed;
    }
    {
        TUserAccounts accounts(connection->Database());
        if (!accounts.Refresh()) {
            error(accounts.LastError());
            return ExitLogon;
        }
        // With no user named, the first account name is used; if there are no accounts at all, the
        // name is empty and CheckLogon decides.
        if (user.isEmpty())
            user = accounts.Names().value(0);
        const QString password = qEnvironmentVariable("ROOMDESK_PASSWORD");
        if (accounts.CheckLogon(user, password) != TUserAccounts::Logon::Ok) {
            error(QStringLiteral("用户名或密码错误"));
            return ExitLogon;
        }
    }

    FSession = std::make_unique<TExamSession>(std::move(connection));
    // Without --style, the skin comes from the session's stored console settings.
    if (!styleGiven)
        p.style = FSession->Settings().Style;
    FSession->SetInvigilator(invigilator);
    // The signals are connected before LockStore, OpenNetwork and Start, so errors raised during
    // start-up also reach stdout.
    connect(FSession.get(), &TExamSession::ErrorReported, this, &THeadlessConsole::error);
    connect(FSession.get(), &TExamSession::PeerRefused, this, &THeadlessConsole::error);
    connect(FSession.get(), &TExamSession::SheetStored, this, [this](const QString &path, qint64 bytes) {
        print({{QStringLiteral("event"), QStringLiteral("sheet")},
               {QStringLiteral("path"), path},
               {QStringLiteral("bytes"), bytes}});
    });
    TStudents &roster = FSession->Roster();
    connect(&roster, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rosterRows(first, last); });
    connect(&roster, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &tl, const QModelIndex &br) { rosterRows(tl.row(), br.row()); });

    QString lockError;
    if (!FSession->LockStore(&lockError)) {
        error(lockError);
        return ExitStartFailed;
    }
    QString netError;
    if (!FSession->OpenNetwork(listen, &netError)) {
        error(netError);
        return ExitStartFailed;
    }
    QString message;
    if (FSession->Start(p, &message) != TStartResult::Ok) {
        error(message);
        return ExitStartFailed;
    }
    // The dialog is written only after a successful start, so a failed start leaves the stored
    // values as they were. PriorGrade stays empty unless --class was given.
    dialog.PriorGrade = p.grade;
    dialog.RegBySelf = p.regBySelf;
    dialog.SJFile = p.paperSet;
    dialog.TK = p.tk;
    dialog.School = p.school;
    dialog.WriteDialog(*settingsFile);

    installSignalHandlers();
    print({{QStringLiteral("event"), QStringLiteral("ready")}});
    // -1 tells the caller that the exam is running and the event loop must go on.
    return -1;
}

void THeadlessConsole::installSignalHandlers()
{
#ifdef Q_OS_UNIX
    // The pipe is made on the first call only; a later call reuses it.
    if (gSignalPipe[0] < 0) {
        if (::pipe(gSignalPipe) != 0)
            return;
        ::fcntl(gSignalPipe[1], F_SETFL, ::fcntl(gSignalPipe[1], F_GETFL) | O_NONBLOCK);
    }
    FNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &THeadlessConsole::onSignal);
    struct sigaction sa = {};
    sa.sa_handler = onUnixSignal;
    sigemptyset(&sa.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal resume instead of failing.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
#endif
}

void THeadlessConsole::onSignal()
{
#ifdef Q_OS_UNIX
    char c = 0;
    // Drains the one byte that a signal wrote.
    [[maybe_unused]] const auto n = ::read(gSignalPipe[0], &c, 1);
#endif
    // Disabled so that bytes left by further signals do not call onSignal again after the stop.
    FNotifier->setEnabled(false);
    FSession->ForceStop();
    emit Finished(ExitOk);
}

} // namespace exam
