#pragma once
#include <string>
#include <vector>

// How an adapter is started by a test: what its standard input is, what
// $TMPDIR says, and a limit on the size of the files it (and the checker it
// starts) may write, with SIGXFSZ ignored so that the limit shows as a
// failed write.
struct adapter_start {
    std::string stdin_file;       // empty: /dev/null
    bool stdin_closed = false;
    std::string tmpdir;           // empty: as the test's own
    long file_size_limit = -1;    // bytes; -1: none
    std::vector<std::string> env;  // NAME=VALUE, set on top of the test's own
};

struct adapter_result {
    int status = -1;  // exit status, or -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
};

adapter_result run_adapter(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd, const adapter_start& how);
