#pragma once
#include "run.h"

#include <string>
#include <vector>

// How an adapter is started by a test: as any program, with $TMPDIR
// pointing where the test says (empty: as the test's own), and killed with
// SIGKILL when it still runs after `deadline_ms` (0: never), so that a hang
// fails its own test as that signal rather than by the test's time limit.
struct adapter_start : run_options {
    std::string tmpdir;
    int deadline_ms = 0;
};

using adapter_result = run_result;

// Runs an adapter, capturing its standard output and standard error.
adapter_result run_adapter(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd, const adapter_start& how);
