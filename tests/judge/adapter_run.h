#pragma once
#include "run.h"

#include <string>
#include <vector>

// How an adapter is started by a test: as any program, and with $TMPDIR
// pointing where the test says (empty: as the test's own).
struct adapter_start : run_options {
    std::string tmpdir;
};

using adapter_result = run_result;

// Runs an adapter, capturing its standard output and standard error.
adapter_result run_adapter(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd, const adapter_start& how);
