/* Linked into the sanitized build's programs that grade's tests run in the
 * box. LeakSanitizer stops a program's threads with ptrace at its end to
 * look for leaks; the box's filter refuses ptrace, and the leak check would
 * then end every such run with its own error. Where ptrace is refused the
 * leak check is left out; everywhere else it runs as always. */
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

int __lsan_is_turned_off(void);

int __lsan_is_turned_off(void) {
    /* PTRACE_CONT of no process: ESRCH where ptrace may be used. */
    return syscall(SYS_ptrace, 7, 0, 0, 0) == -1 && errno == EPERM;
}
