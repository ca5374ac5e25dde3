/* Stand-ins for the optional screen-lock libraries: they only count their calls, so that a test can see
   what TLockWindow called. The counts live in the process environment because the component frees the
   key library after each call. Built twice, as RIRore and as REZEDU. */
#include <stdio.h>
#include <stdlib.h>

static int Bump(const char *name)
{
    const char *old = getenv(name);
    char text[16];
    const int n = (old ? atoi(old) : 0) + 1;
    snprintf(text, sizeof text, "%d", n);
    setenv(name, text, 1);
    return n;
}

#ifdef FAKE_RIRORE
int LockWindow(void *keep, const char *className, const char *windowName)
{
    (void)keep, (void)className, (void)windowName;
    return Bump("LOCKFAKE_LOCKWINDOW");
}
int UnlockWindow(void) { return Bump("LOCKFAKE_UNLOCKWINDOW"); }
#else
int Lock_CAD(int on) { return Bump(on ? "LOCKFAKE_CAD_ON" : "LOCKFAKE_CAD_OFF"); }
#endif
