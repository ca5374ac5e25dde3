#pragma once
// A console run headless (roomdesk --headless) says what happens as JSON objects, one a line
// on its standard output: {"event": "ready"}, {"event": "sheet", ...}. The tests collect
// them in a list as they come.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <csignal>
#include <sys/types.h>

namespace exam::test
{

// Appends the events the console has written so far.
inline void ReadEvents(QProcess &console, QList<QJsonObject> &events)
{
    while (console.canReadLine())
        events.append(QJsonDocument::fromJson(console.readLine()).object());
}

// How many events of the kind `event` the list holds.
inline int CountEvents(const QList<QJsonObject> &events, const QString &event)
{
    int n = 0;
    for (const QJsonObject &e : events)
        n += e.value(QStringLiteral("event")).toString() == event;
    return n;
}

// Waits up to `ms` for the console to say it is ready, reading its events; false when it
// ended first or the time ran out.
inline bool AwaitReady(QProcess &console, QList<QJsonObject> &events, int ms)
{
    const QString ready = QStringLiteral("ready");
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && console.state() != QProcess::NotRunning && CountEvents(events, ready) == 0) {
        console.waitForReadyRead(100);
        ReadEvents(console, events);
    }
    return CountEvents(events, ready) > 0;
}

// Ends the console as the system does at shutdown (SIGTERM) and reads its last events; its
// exit code, -1 when it crashed or did not end within 30 s.
inline int TerminateConsole(QProcess &console, QList<QJsonObject> &events)
{
    ::kill(pid_t(console.processId()), SIGTERM);
    if (!console.waitForFinished(30000))
        return -1;
    ReadEvents(console, events);
    return console.exitStatus() == QProcess::NormalExit ? console.exitCode() : -1;
}

} // namespace exam::test
