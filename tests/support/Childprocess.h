#pragma once
// The one way the tests start a program of their own: a tool run to its end with an
// environment (exit code, standard output and error collected), or a program started for
// a test to drive and waited for later.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace exam::test
{

// How a program run to its end ended.
struct TRunResult {
    // The exit code; -1 when the program did not start or did not end in time (it is
    // killed then), -2 when it crashed.
    int code = -1;
    QByteArray out, err;
};

// A program built beside the tests (ctest sets EXAM_TOOLS_DIR to the build's bin folder).
inline QString ToolPath(const QString &name)
{
    return qEnvironmentVariable("EXAM_TOOLS_DIR") + QLatin1Char('/') + name;
}

// Waits up to `ms` for a started program to end, with the event loop running: meanwhile
// the test reads the output of the other programs it runs (a console whose output pipe
// fills, 64 KiB, blocks in its write and answers no client until the pipe is read). True
// once it has ended; false when it did not start or is still running.
inline bool AwaitEnd(QProcess &p, int ms)
{
    if (p.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(ms);
        // An error other than a failed start (a crash, a failed read) ends the wait only
        // together with the program.
        while (p.state() != QProcess::NotRunning && timer.isActive())
            loop.exec();
    }
    return p.state() == QProcess::NotRunning && p.error() != QProcess::FailedToStart;
}

// Runs `program` with `args` in `env` and waits up to `ms` for it to end.
inline TRunResult RunProgram(const QString &program, const QStringList &args,
                             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                             int ms = 120000)
{
    TRunResult r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!AwaitEnd(p, ms)) {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Starts `program` in `env` for the test to drive; true once it runs.
inline bool StartProgram(QProcess &p, const QString &program, const QProcessEnvironment &env,
                         const QStringList &args = {})
{
    p.setProcessEnvironment(env);
    p.start(program, args);
    return p.waitForStarted();
}

// Reads what a started program writes to its standard output until it holds `needle`, the
// program ends or `ms` pass; all that was read.
inline QByteArray ReadUntil(QProcess &p, const QByteArray &needle, int ms)
{
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (!out.contains(needle) && t.elapsed() < ms && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
    }
    return out;
}

// True once a started program has ended (it may have ended already), within `ms`.
inline bool WaitEnded(QProcess &p, int ms = 20000)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
}

} // namespace exam::test
