#pragma once
#include "os.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// Running the checker, for grade and the judge adapters: one run in its
// directory, its standard output kept up to a cap, how it ended.

struct checker_call {
    std::string exe;           // the checker program, run directly (no shell)
    std::string name;          // its argv[0]; empty: `exe`
    std::string dir;           // its current directory, holding the files it reads
    std::string test;          // its second argument, the test number
    bool own_group = false;    // a process group of its own, out of reach of a Ctrl-C
    bool keep_stderr = false;  // standard error is the caller's; else /dev/null
};

constexpr std::size_t checker_out_cap = 4096;

struct checker_run {
    bool started = false;  // false: the checker could not be started (`why` says so)
    int status = -1;       // its exit status, or -1 when a signal ended it
    int signal = 0;        // the signal that ended it, or 0
    std::string out;       // its standard output, at most checker_out_cap bytes kept
    std::string why;
};

// Runs the checker with the arguments "tesmara" and the test number,
// standard input on /dev/null, and waits for it to end. A failure to set it
// up or to start it comes back from posix_spawn as `why`.
checker_run run_checker(const checker_call& c);

// The same in two halves, so that the caller may do other work while the
// checker runs, and run several checkers at once.
struct checker_started {
    pid_t pid = -1;  // -1: it could not be started, and `why` says so
    owned_fd out;
    owned_fd ended;           // a pidfd, readable once it has ended; none where the kernel has none
    std::string said;         // its standard output read so far, at most checker_out_cap bytes kept
    bool out_closed = false;  // and read to its end
    std::string why;
};
checker_started checker_start(const checker_call& c);
// Whether the checker has ended; it stays to be reaped by checker_finish.
bool checker_ended(const checker_started& s);
// The descriptors that become readable when the checker ends or has more
// output to read, for a poll beside other work: `ended`, and `out` until it
// is read to its end.
void checker_wake_fds(const checker_started& s, std::vector<int>& fds);
// Reads what the checker has written, if anything, without waiting: a
// checker with much to say goes on once its pipe is drained.
void checker_read_ready(checker_started& s);
// Reads what the checker said and waits for it to end.
checker_run checker_finish(checker_started& s);

// The process id of the checker started last, while it runs, or 0: for a
// handler of the ending signals (signals.h) of a caller that runs one
// checker at a time; the signals are held while it changes.
pid_t running_checker();
