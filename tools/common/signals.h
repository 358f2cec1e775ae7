#pragma once
#include <csignal>
#include <string>

// The signals that end a kit program: a judge's, a person's Ctrl-C, a
// closed terminal.
constexpr int ending_signals[] = {SIGTERM, SIGINT, SIGHUP};

// Sets `handler` for each ending signal, and for SIGPIPE when `pipe` is
// true, except a signal that was ignored when the program started: under
// nohup SIGHUP stays ignored. Without SA_RESTART, so that a signal cuts
// short whatever the program waits for; the other ending signals are held
// while the handler runs.
void catch_ending_signals(void (*handler)(int), bool pipe);

// The ending signal (or SIGPIPE) that came, 0 while none has: set by the
// handler of catch_stop_signals. The box ends its running jobs at once, and
// their runs come back as run_interrupted; a tool's loops stop starting new
// work.
extern volatile std::sig_atomic_t stop_signal;

// The ending signals and SIGPIPE (standard output or error closed early)
// set stop_signal, as catch_ending_signals sets them.
void catch_stop_signals();

// A signal as the kit's messages name it: "signal 15 (SIGTERM)", or
// "signal 77" for one without a name.
std::string signal_text(int sig);
// How every tool says that such a signal stopped it: "stopped by signal 15
// (SIGTERM)".
std::string stopped_text(int sig);

// Those signals held back while what a handler reads changes, and let
// through again (one that came meanwhile is then handled).
void hold_signals();
void release_signals();

// In a new process between fork and exec: those signals back to their
// default action and let through.
void default_signals();

// The same for posix_spawn: the signals to set back to their default action
// (those and SIGPIPE), and the new process's mask (the caller's, those let
// through).
void spawn_signals(sigset_t& defaults, sigset_t& mask);
