#pragma once
#include <functional>
#include <string>
#include <vector>

// Where the program's standard output goes: a pipe read by the caller,
// /dev/full, nowhere (closed), or a pipe whose reading end is already closed.
enum class out_to { pipe, dev_full, closed, broken_pipe };

struct run_result {
    int status = -1;    // exit status, or -1 when ended by a signal
    int signal = 0;     // the signal that ended it, or 0
    std::string out;    // what it wrote to standard output (out_to::pipe)
    long max_rss_kb = 0;  // the program's peak resident memory, in kilobytes
};

// Runs `exe` with `args` in directory `cwd`, standard input from /dev/null,
// and waits for it to end.
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, out_to out = out_to::pipe);

// The same, calling `meanwhile` with the program's process id once it has
// started and before its output is read (to signal it while it runs, say).
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, out_to out,
                       const std::function<void(int pid)>& meanwhile);
