// The fatal error reporter: beep, the "System" box, then the end of the process.
#include <cstdio>
#include <unistd.h>

#include "boxes/fatal_box.h"
#include "toolkit/hstr.h"

enum { SYSERR_EXIT_STATUS = 3 };  // the process status, not a code

void SYSERR(const char *text, int code)
{
    // Whatever the operator's side does (even failing), the process must end here.
    winuser::show_fatal_box(code == SYSERR_NO_MEMORY ? "Out of memory" : text);
    std::fflush(stdout);
    std::fflush(stderr);
    // No atexit handlers: the blocks a failing program holds are left to the system.
    _exit(SYSERR_EXIT_STATUS);
}
