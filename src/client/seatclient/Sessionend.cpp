/*
 * Turns SIGTERM and SIGHUP into the Ending signal on the event loop by using a socket pair. The
 * signal handler writes one byte to one end of the pair, and a QSocketNotifier on the other end
 * reads the byte and emits Ending.
 */
#include "Sessionend.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace exam
{

#ifdef Q_OS_UNIX
namespace
{

// File-scope because a signal handler cannot reach the object; -1 while closed.
int sPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char b = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(sPipe[0], &b, 1);
}

} // namespace
#endif

TSessionEnd::TSessionEnd(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    // On failure no notifier or handler is installed, so Ending is never emitted.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sPipe) != 0)
        return;
    FNotifier = new QSocketNotifier(sPipe[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        char b;
        [[maybe_unused]] const ssize_t n = ::read(sPipe[1], &b, 1);
        emit Ending();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
#endif
}

TSessionEnd::~TSessionEnd()
{
#ifdef Q_OS_UNIX
    // Default handlers come back before the descriptors close, so a late signal never writes to a
    // closed end.
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    ::close(sPipe[0]);
    ::close(sPipe[1]);
    sPipe[0] = sPipe[1] = -1;
#endif
}

} // namespace exam
