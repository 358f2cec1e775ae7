#pragma once
#include <functional>
#include <string>
#include <vector>

// Where the program's standard output goes: a pipe read by the caller,
// /dev/full, nowhere (closed), or a pipe whose reading end is already closed.
enum class out_to { pipe, dev_full, closed, broken_pipe };

// How a program is started by a test.
struct run_options {
    out_to out = out_to::pipe;
    bool capture_err = false;      // standard error into run_result::err, else inherited
    std::string input;             // the bytes on standard input (empty: at its end at once)
    std::string stdin_file;        // a file as standard input instead of `input`
    bool stdin_closed = false;     // no standard input at all
    std::vector<std::string> env;  // NAME=VALUE, set on top of the test's own
    long file_size_limit =
        -1;  // bytes, with SIGXFSZ ignored so it shows as a failed write; -1: none
    std::function<void(int pid)> meanwhile;  // called once it runs, before its output is read
    int uid = -1;  // run as this user and group id, with no other groups (needs root); -1: as is
};

struct run_result {
    int status = -1;      // exit status, or -1 when ended by a signal
    int signal = 0;       // the signal that ended it, or 0
    std::string out;      // what it wrote to standard output (out_to::pipe)
    std::string err;      // what it wrote to standard error (capture_err)
    long max_rss_kb = 0;  // the program's peak resident memory, in kilobytes
};

// Runs `exe` with `args` in directory `cwd` and waits for it to end.
run_result run_with(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& cwd, const run_options& how);

// The common case: standard input empty, standard output to `out`.
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, out_to out = out_to::pipe);

// The same, calling `meanwhile` with the program's process id once it has
// started and before its output is read (to signal it while it runs, say).
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, out_to out,
                       const std::function<void(int pid)>& meanwhile);
