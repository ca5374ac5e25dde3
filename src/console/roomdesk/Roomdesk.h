#pragma once
// The window program after the shared start (rivals, instance, logon): the session and
// the main window. Exit codes: 0 closed, 1 the database, the answer-sheet folder or a port
// is unavailable.

namespace exam
{

class TSingleInstance;

// `instance` is the console's claimed name (a second start brings the window forward);
// `events` also prints the roster's, sheets' and ready JSON lines.
int RunConsoleWindow(TSingleInstance &instance, bool events);

} // namespace exam
