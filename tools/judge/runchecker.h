#pragma once
#include <string>

struct checker_run {
    bool started = false;  // false: the checker could not be started (see why)
    int status = -1;       // its exit status, or -1 when a signal ended it
    int signal = 0;        // the signal that ended it, or 0
    std::string out;       // its standard output, at most out_cap bytes kept
    std::string why;
};

constexpr std::size_t out_cap = 4096;

// Runs `exe` directly (no shell) under the name `name` (argv[0]) with the
// arguments "x" and `test`, in directory `dir`, with standard input and
// standard error on /dev/null, and waits for it to end.
checker_run run_checker(const std::string& exe, const std::string& name, const std::string& dir,
                        const std::string& test);

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// no pipe of ours can take their place. Call before anything else opens a file.
void fill_std_fds();
