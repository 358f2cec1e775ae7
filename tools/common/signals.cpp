#include "signals.h"

static sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : ending_signals)
        sigaddset(&set, sig);
    return set;
}

void hold_signals() {
    const sigset_t set = ending_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_signals() {
    const sigset_t set = ending_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void default_signals() {
    for (const int sig : ending_signals)
        signal(sig, SIG_DFL);
    release_signals();
}
