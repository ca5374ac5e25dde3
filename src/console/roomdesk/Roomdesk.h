#pragma once
// The window program: the single-instance checks, the logon, the session and the main
// window. Exit codes: 0 closed, 1 another console or the marking program runs or the
// database or a port is unavailable, 3 no logon.
#include <QStringList>

namespace exam
{

// `args` without the program name; "--events" also prints the roster's JSON lines.
int RunRoomdesk(const QStringList &args);

} // namespace exam
