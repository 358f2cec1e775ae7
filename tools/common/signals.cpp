/*
 * Keeps the handling of ending signals in one place, with ending_set as the shared mask for
 * catching, holding and spawning. The handler that catch_stop_signals installs only stores the
 * signal's number in stop_signal, which the program's own loops have to look at.
 */
#include "signals.h"

#include <cstring>

static sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : ending_signals)
        sigaddset(&set, sig);
    return set;
}

volatile std::sig_atomic_t stop_signal = 0;

static void on_stop_signal(int sig) {
    stop_signal = sig;
}

void catch_stop_signals() {
    catch_ending_signals(on_stop_signal, true);
}

std::string signal_text(int sig) {
    const char* name = sigabbrev_np(sig);
    return "signal " + std::to_string(sig) +
           (name != nullptr ? std::string(" (SIG") + name + ")" : "");
}

std::string stopped_text(int sig) {
    return "stopped by " + signal_text(sig);
}

void catch_ending_signals(void (*handler)(int), bool pipe) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sa.sa_mask = ending_set();
    const auto take = [&sa](int sig) {
        struct sigaction old = {};
        // The first call only reads the present action, so an ignored signal is left as it was.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    };
    for (const int sig : ending_signals)
        take(sig);
    if (pipe)
        take(SIGPIPE);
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
    // Comes after the default actions are set, so that a signal held until now does not run the
    // old handler.
    release_signals();
}

void spawn_signals(sigset_t& defaults, sigset_t& mask) {
    defaults = ending_set();
    sigaddset(&defaults, SIGPIPE);
    // With a null set this changes nothing and only reads the caller's mask.
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (const int sig : ending_signals)
        sigdelset(&mask, sig);
}
