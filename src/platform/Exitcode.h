#pragma once
// The exit codes every program of the system ends with. Scripts and tests rely on the
// numbers; the names say what each one means.
namespace exam
{

// ExitOk: done. ExitFailed: the work could not be done (a start refused, a file or database
// that failed, a client not acknowledged, another instance or a rival program running).
// ExitUsage: the command line was not understood (the usage text is printed on stderr).
// ExitLogon: the teacher did not log on (a refused or cancelled logon). ExitCutShort:
// examtool paper show found the paper cut short (the same number, another tool).
enum TExitCode : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitLogon = 3, ExitCutShort = 3 };

} // namespace exam
