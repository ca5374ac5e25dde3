#pragma once
// Fault injection into the durable-write steps (WriteAll, SyncFile, SyncFolder,
// ReplaceFile), built into the test build only: the n-th step from the arming on fails
// with the given error number, as a full disk (ENOSPC) or a failing drive (EIO) would
// make it fail. A process is armed by the environment variable EXAM_DURABLE_FAULT
// ("n:ENOSPC" or "n:EIO"), read once at its first step; a test arms it in its own
// process with SetDurableFaultForTest.

namespace exam
{

// Fails the n-th step from now on with `error` (n 0: no failure); restarts the count.
void SetDurableFaultForTest(int n, int error);
// Steps taken since the last arming.
int DurableStepsForTest();
// Whether the armed failure has happened.
bool DurableFaultHitForTest();

} // namespace exam
