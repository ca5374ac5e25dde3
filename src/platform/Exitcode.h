#pragma once
// The exit codes every program of the system ends with. Scripts and tests rely on the
// numbers; the names say what each one means.
namespace exam
{

enum TExitCode : int {
    ExitOk = 0,
    // The work could not be done: a start refused, a file or database that failed, a
    // client not acknowledged, another instance or a rival program running.
    ExitFailed = 1,
    // The command line was not understood (the usage text is printed on stderr).
    ExitUsage = 2,
    // The teacher did not log on (a refused or cancelled logon).
    ExitLogon = 3,
    // examtool paper show: the paper was cut short (the same number, another tool).
    ExitCutShort = 3,
};

} // namespace exam
