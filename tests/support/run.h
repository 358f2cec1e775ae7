#pragma once
#include <string>
#include <vector>

// Where the program's standard output goes.
enum class out_to { pipe, dev_full, closed };

struct run_result {
    int status = -1;    // exit status, or -1 when ended by a signal
    int signal = 0;     // the signal that ended it, or 0
    std::string out;    // what it wrote to standard output (out_to::pipe)
};

// Runs `exe` with `args` in directory `cwd`, standard input from /dev/null,
// and waits for it to end.
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, out_to out = out_to::pipe);
