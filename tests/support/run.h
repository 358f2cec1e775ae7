#pragma once
// Starting a built program from a test, a fuzz target or a benchmark, and
// collecting its output, its status and its peak memory.
#include <functional>
#include <string>
#include <vector>

// Where the program's standard output goes: a pipe read by the caller,
// /dev/full, nowhere (closed), or a pipe whose reading end is already closed.
enum class out_to { pipe, dev_full, closed, broken_pipe };

struct run_options {
    out_to out = out_to::pipe;
    bool capture_err = false;      // standard error into run_result::err, else inherited
    std::string input;             // the bytes on standard input (empty: at its end at once)
    std::string stdin_file;        // a file as standard input instead of `input`
    bool stdin_closed = false;     // no standard input at all
    std::vector<std::string> env;  // NAME=VALUE, set on top of the caller's own
    std::string tmpdir;            // $TMPDIR for the program; empty: the caller's own
    // bytes, with SIGXFSZ ignored so it shows as a failed write; -1: none
    long file_size_limit = -1;
    int uid = -1;  // run as this user and group id, with no other groups (needs root); -1: as is
    // Ended by SIGKILL when it still runs this long after its start (0:
    // never; looked at once `meanwhile` has returned), so a hang fails its
    // own test as that signal rather than by the test's time limit.
    int deadline_ms = 0;
    std::function<void(int pid)> meanwhile;  // called once it runs, before its output is read
};

struct run_result {
    int status = -1;      // exit status, or -1 when ended by a signal
    int signal = 0;       // the signal that ended it, or 0
    std::string out;      // what it wrote to standard output (out_to::pipe)
    std::string err;      // what it wrote to standard error (capture_err)
    long max_rss_kb = 0;  // the program's peak resident memory, in kilobytes
};

// Runs `exe` with `args` in directory `cwd` and waits for it to end. A
// program that cannot be started, or a step before it (its folder, its
// descriptors, the file size limit, the user) that fails, ends the test run
// with the step and its reason (support_fail): no status of the program's
// own stands for the harness's failure.
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, const run_options& how = {});

// A tool as its tests run it: `input` on standard input, and both outputs
// captured, since what a tool says on standard error is part of what it does.
run_result run_tool(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& cwd, const std::string& input = "");

// Why grade cannot be started here as another user, whose box is made in a
// user namespace: this process is not root, or the kernel allows no user
// namespaces; "" when it can.
std::string no_other_user();
