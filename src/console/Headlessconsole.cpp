/*
 * Runs an exam without windows. parseOptions reads the command line with QCommandLineParser into
 * start values seeded from the stored start-exam dialog. logOn opens the database and checks the
 * user. Start builds the TExamSession, wires its events to JSON lines on stdout through
 * connectEvents, then chains LockStore, OpenNetwork and Start, and writes the dialog values back
 * only after all three succeed. A stop signal writes a byte into a pipe; a QSocketNotifier on the
 * read end calls onSignal, which force-stops the session and emits Finished.
 */
#include "Headlessconsole.h"

#include "Accounts.h"
#include "Commandline.h"
#include "Connection.h"
#include "Consoledebug.h"
#include "Session.h"
#include "Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

#ifdef Q_OS_UNIX
// Read end at index 0, write end at index 1. Both stay -1 until installSignalHandlers creates the
// pipe, which happens once per process.
int gSignalPipe[2] = {-1, -1};

// Runs inside the signal, so it only writes one byte. The write end is non-blocking, so a full
// pipe drops the byte instead of blocking the handler.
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
    // FSession exists only once Start got past logon, so a start that fails earlier saves nothing.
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
    // Compact JSON holds no line breaks, so each event is one line. The flush lets a reader on a
    // pipe see it at once.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QJsonObject RosterEvent(const TExamSession &session, int row)
{
    const TStudent &s = session.Roster().At(row);
    // A row with an empty school, grade or class shows the exam's start value instead.
    return {{QStringLiteral("event"), QStringLiteral("roster")},
            {QStringLiteral("state"), s.state},
            {QStringLiteral("school"), s.school.isEmpty() ? session.Params().school : s.school},
            {QStringLiteral("grade"), s.grade.isEmpty() ? session.Params().grade : s.grade},
            {QStringLiteral("class"), s.className.isEmpty() ? session.Params().className : s.className},
            {QStringLiteral("seat"), s.seat},
            {QStringLiteral("name"), s.name},
            {QStringLiteral("ticket"), s.allowId},
            {QStringLiteral("ip"), s.ip},
            {QStringLiteral("machine"), s.machine},
            {QStringLiteral("receipt"), s.receipt}};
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
    // Also bounded by Count, so a range past the roster's end prints only the rows that exist.
    for (int row = first; row <= last && row < roster.Count(); ++row)
        print(RosterEvent(*FSession, row));
}

namespace
{

// The command line of roomdesk --headless, read into the exam's start values.
struct THeadlessOptions {
    // Mode, paper set, school, paper, self-registration and style for the session's Start.
    TStartParams params;
    // Set when --style was given, so that Start keeps it instead of the stored skin.
    bool styleGiven = false;
    QString user;
    QString invigilator;
    // Stays AnyIPv4 unless --listen names another address.
    QHostAddress listen{QHostAddress::AnyIPv4};
};

void printUsage(const QString &problem = QString())
{
    // With a problem, the output is "roomdesk: " plus the problem, followed by the usage.
    const QString text = problem.isEmpty() ? THeadlessConsole::Usage()
                                           : u"roomdesk: %1\n"_s.arg(problem) + THeadlessConsole::Usage();
    std::fputs(qPrintable(text), stderr);
}

// Reads the arguments over the start values the settings hold. Nothing, with the exit
// code set, when the program ends here (help, version, or arguments not understood).
std::optional<THeadlessOptions> parseOptions(const QStringList &args, const TExamSettings &dialog, int *code)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(u"headless"_s));
    const QString valued[] = {u"paper-set"_s, u"class"_s,       u"school"_s, u"paper"_s,
                              u"style"_s,     u"invigilator"_s, u"user"_s,   u"listen"_s};
    for (const QString &name : valued)
        parser.addOption(QCommandLineOption(name, QString(), u"value"_s));
    for (const QString &name : {u"grades"_s, u"unified"_s, u"random-paper"_s, u"reg-by-self"_s})
        parser.addOption(QCommandLineOption(name));
    parser.addPositionalArgument(u"CLASS"_s, u"the class after --class GRADE"_s);
    // The program name is prepended because the parser expects one. A returned value means the
    // program ends here with that code.
    if (const auto end =
            ParseCommandLine(parser, QStringList{u"roomdesk"_s} + args, THeadlessConsole::Usage())) {
        *code = *end;
        return std::nullopt;
    }
    *code = ExitUsage;

    THeadlessOptions o;
    TStartParams &p = o.params;
    p.paperSet = dialog.SJFile;
    p.school = dialog.School;
    // Self-registration is off unless the flag is given; the stored dialog value is not used.
    p.regBySelf = false;
    // --class GRADE CLASS: the class is the one positional argument.
    const QStringList names = parser.optionNames();
    // optionNames lists each occurrence in the order given, so a repeated mode flag such as
    // "--grades --grades" counts 2 and is refused.
    const auto modes = names.count(u"class"_s) + names.count(u"grades"_s) + names.count(u"unified"_s);
    const QStringList rest = parser.positionalArguments();
    // "--class 7 3" leaves one positional, "3", and passes. "--grades 3" leaves a positional
    // without --class and is refused as "bad argument 3".
    if (modes != 1 || rest.size() != (parser.isSet(u"class"_s) ? 1 : 0)) {
        printUsage(rest.size() > 1 || (rest.size() == 1 && !parser.isSet(u"class"_s))
                       ? u"bad argument %1"_s.arg(rest.constLast())
                       : QString());
        return std::nullopt;
    }
    if (parser.isSet(u"class"_s)) {
        // The value after --class is the grade; the positional argument is the class name.
        p.grade = parser.value(u"class"_s);
        p.className = rest.constFirst();
        p.isOneClass = true;
        p.tk = false;
    } else if (parser.isSet(u"grades"_s)) {
        p.isOneClass = false;
        p.tk = false;
    } else {
        p.tk = true;
        p.isOneClass = false;
    }
    if (parser.isSet(u"paper-set"_s))
        p.paperSet = parser.value(u"paper-set"_s);
    if (parser.isSet(u"school"_s))
        p.school = parser.value(u"school"_s);
    // --paper NAME and --random-paper: the later one holds.
    for (const QString &name : names) {
        if (name == u"paper"_s) {
            p.paper = parser.value(u"paper"_s);
            p.randomPaper = false;
        } else if (name == u"random-paper"_s) {
            p.randomPaper = true;
        }
    }
    p.regBySelf = parser.isSet(u"reg-by-self"_s);
    if (parser.isSet(u"style"_s)) {
        bool ok = false;
        p.style = parser.value(u"style"_s).toInt(&ok);
        if (!ok || p.style < 1 || p.style > 6) {
            printUsage();
            return std::nullopt;
        }
        o.styleGiven = true;
    }
    // value() of an option that was not given is empty, so invigilator and user default to empty.
    o.invigilator = parser.value(u"invigilator"_s);
    o.user = parser.value(u"user"_s);
    // An address text that setAddress rejects ends the program with "bad argument --listen".
    if (parser.isSet(u"listen"_s) && !o.listen.setAddress(parser.value(u"listen"_s))) {
        printUsage(u"bad argument --listen"_s);
        return std::nullopt;
    }
    return o;
}

} // namespace

// user is taken by value so that it can be replaced by the first account's name.
std::unique_ptr<TDbConnection> THeadlessConsole::logOn(QString user, int *code)
{
    QString dbError;
    auto connection = TDbConnection::Open(TDbSettings::Read(), &dbError);
    if (!connection) {
        error(dbError);
        *code = ExitFailed;
        return nullptr;
    }
    TUserAccounts accounts(connection->Database());
    if (!accounts.Refresh()) {
        error(accounts.LastError());
        *code = ExitLogon;
        return nullptr;
    }
    // With no accounts, the name stays empty and CheckLogon decides.
    if (user.isEmpty())
        user = accounts.Names().value(0);
    const QString password = qEnvironmentVariable("ROOMDESK_PASSWORD");
    if (accounts.CheckLogon(user, password) != TUserAccounts::Logon::Ok) {
        // The log line names the user but never the password.
        qCWarning(lcConsole).noquote() << "the logon of user" << user << "was refused";
        error(QStringLiteral("用户名或密码错误"));
        *code = ExitLogon;
        return nullptr;
    }
    return connection;
}

void THeadlessConsole::connectEvents()
{
    connect(FSession.get(), &TExamSession::ErrorReported, this, &THeadlessConsole::error);
    connect(FSession.get(), &TExamSession::PeerRefused, this, &THeadlessConsole::error);
    connect(FSession.get(), &TExamSession::SheetStored, this,
            [this](const QString &path, qint64 bytes, const QString &receipt) {
                print({{QStringLiteral("event"), QStringLiteral("sheet")},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("bytes"), bytes},
                       {QStringLiteral("receipt"), receipt}});
            });
    TStudents &roster = FSession->Roster();
    connect(&roster, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rosterRows(first, last); });
    connect(&roster, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &tl, const QModelIndex &br) { rosterRows(tl.row(), br.row()); });
}

int THeadlessConsole::Start(const QStringList &args)
{
    auto settingsFile = OpenSettings();
    TExamSettings dialog;
    dialog.ReadDialog(*settingsFile);

    int code = ExitUsage;
    auto options = parseOptions(args, dialog, &code);
    if (!options)
        return code;
    TStartParams &p = options->params;

    auto connection = logOn(options->user, &code);
    if (!connection)
        return code;
    FSession = std::make_unique<TExamSession>(std::move(connection));
    if (!options->styleGiven)
        p.style = FSession->Settings().Style;
    FSession->SetInvigilator(options->invigilator);
    // Connected before the store, the network and the exam start, so their errors also reach
    // stdout.
    connectEvents();

    // Each step runs only when the one before it succeeded. The first failure's text is reported,
    // and the later steps are skipped; for example, a failed LockStore never opens the network.
    TResult<void> done = FSession->LockStore();
    if (done)
        done = FSession->OpenNetwork(options->listen);
    if (done)
        done = FSession->Start(p);
    if (!done) {
        error(done.Text());
        return ExitFailed;
    }
    // Written only after a successful start, so a failed start leaves the stored dialog unchanged.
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
    // Disabled so that bytes left by later signals do not stop the session a second time.
    FNotifier->setEnabled(false);
    FSession->ForceStop();
    emit Finished(ExitOk);
}

} // namespace exam
