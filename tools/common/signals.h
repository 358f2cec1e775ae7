#pragma once
#include <csignal>

// The signals that end a kit program: a judge's, a person's Ctrl-C, a
// closed terminal.
constexpr int ending_signals[] = {SIGTERM, SIGINT, SIGHUP};

// Sets `handler` for each ending signal, and for SIGPIPE when `pipe` is
// true, except a signal that was ignored when the program started: under
// nohup SIGHUP stays ignored. Without SA_RESTART, so that a signal cuts
// short whatever the program waits for; the other ending signals are held
// while the handler runs.
void catch_ending_signals(void (*handler)(int), bool pipe);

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
