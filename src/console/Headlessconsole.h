#pragma once
// THeadlessConsole: the console without windows (roomdesk --headless). It logs the user
// on, starts an exam from command-line values, and reports on stdout one JSON object per
// line: {"event":"ready"}, {"event":"roster",...} on every roster change,
// {"event":"sheet","path":..,"bytes":N,"receipt":..} for every stored sheet, {"event":"error",...}.
// SIGINT and SIGTERM end the exam (even with students in it) and the program.
#include "Exitcode.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <memory>

class QSocketNotifier;

namespace exam
{

class TDbConnection;
class TExamSession;

// The headless console's line of one roster row: {"event":"roster","state":..,...}.
QJsonObject RosterEvent(const TExamSession &session, int row);
// Writes one event as a line of JSON on stdout.
void PrintEvent(const QJsonObject &object);

class THeadlessConsole : public QObject
{
    Q_OBJECT
public:
    explicit THeadlessConsole(QObject *parent = nullptr);
    ~THeadlessConsole() override;

    // Parses the arguments (without the program name and --headless), logs on, opens the
    // database and the network and starts the exam. Returns -1 when the exam runs (the
    // event loop then goes on until a stop signal), else the exit code.
    int Start(const QStringList &args);
    // Usage text of the flags.
    static QString Usage();

    TExamSession *Session() const { return FSession.get(); }

signals:
    // The exam has ended on a signal; the program should exit with this code.
    void Finished(int code);

private:
    void print(const QJsonObject &object);
    void error(const QString &message);
    void rosterRows(int first, int last);
    // Opens the database and logs the user on (the first user when none is named) with
    // the password from ROOMDESK_PASSWORD; nothing, with the exit code, when that fails.
    std::unique_ptr<TDbConnection> logOn(QString user, int *code);
    // The session's errors, sheets and roster changes become events on stdout.
    void connectEvents();
    void installSignalHandlers();
    void onSignal();

    std::unique_ptr<TExamSession> FSession;
    QSocketNotifier *FNotifier = nullptr;
};

} // namespace exam
