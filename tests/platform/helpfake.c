/* A stand-in for the help library: records the help file it is asked for (GBK bytes)
   in the file named by EXAM_HELP_LOG. */
#include <stdio.h>
#include <stdlib.h>

#ifdef WITH_HELP_EXPORT
void Help(const char *file)
{
    const char *log = getenv("EXAM_HELP_LOG");
    FILE *f = log ? fopen(log, "wb") : NULL;
    if (!f)
        return;
    fputs(file, f);
    fclose(f);
}
#else
void NotHelp(void) {}
#endif
