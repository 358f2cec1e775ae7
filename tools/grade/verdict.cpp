#include "grade.h"

#include <cstring>

namespace {

struct verdict_names {
    const char* name;  // as the table and the reports say it
    const char* code;  // in the matrix of submissions
};

// Indexed by verdict_kind.
const verdict_names names[] = {
    {"correct", "AC"},         {"wrong answer", "WA"},     {"no output", "NO"},
    {"CPU time limit", "TLE"}, {"wall-time limit", "WLE"}, {"memory limit", "MLE"},
    {"output limit", "OLE"},   {"runtime error", "RTE"},   {"checker stopped", "JE"},
    {"not run", "--"},
};

// What each folder of a package's submissions promises: the verdict of its
// first test that is not correct, or correct for all.
struct folder_rule {
    const char* folder;
    verdict_kind allowed[3];
    int count;
};

const folder_rule rules[] = {
    {"accepted", {verdict_correct}, 1},
    {"wrong_answer", {verdict_wrong, verdict_no_output}, 2},
    {"time_limit_exceeded", {verdict_cpu_limit, verdict_wall_limit}, 2},
    {"run_time_error", {verdict_runtime_error, verdict_memory_limit, verdict_output_limit}, 3},
    {"memory_limit_exceeded", {verdict_memory_limit}, 1},
};

}  // namespace

verdict_kind verdict_of(const test_row& r) {
    if (!r.ran || r.run.end == run_interrupted)
        return verdict_not_run;
    switch (r.run.end) {
    case run_cpu_limit:
        return verdict_cpu_limit;
    case run_wall_limit:
        return verdict_wall_limit;
    case run_memory_limit:
        return verdict_memory_limit;
    case run_output_limit:
        return verdict_output_limit;
    case run_signal:
        return verdict_runtime_error;
    default:
        break;
    }
    if (r.run.status != 0)
        return verdict_runtime_error;
    switch (r.check.verdict) {
    case checker_verdict::correct:
        return verdict_correct;
    case checker_verdict::no_output:
        return verdict_no_output;
    case checker_verdict::wrong_number:
        return verdict_wrong;
    case checker_verdict::none:
        break;
    }
    return verdict_checker_stopped;
}

const char* verdict_name(verdict_kind v) {
    return names[v].name;
}

const char* verdict_code(verdict_kind v) {
    return names[v].code;
}

std::string verdict_text(const test_row& r) {
    const verdict_kind v = verdict_of(r);
    if (v == verdict_memory_limit && r.run.memory_per_process)
        return "memory limit (limited per process)";
    if (v != verdict_runtime_error)
        return verdict_name(v);
    if (r.run.end == run_signal) {
        const char* abbrev = sigabbrev_np(r.run.signal);
        return std::string("runtime error (") +
               (abbrev != nullptr ? std::string("SIG") + abbrev : std::to_string(r.run.signal)) +
               ")";
    }
    return "runtime error (exit " + std::to_string(r.run.status) + ")";
}

bool is_verdict_folder(const std::string& folder) {
    for (const folder_rule& f : rules)
        if (folder == f.folder)
            return true;
    return false;
}

bool folder_allows(const std::string& folder, verdict_kind v) {
    for (const folder_rule& f : rules)
        if (folder == f.folder)
            for (int k = 0; k < f.count; ++k)
                if (f.allowed[k] == v)
                    return true;
    return false;
}

verdict_kind final_verdict(const std::vector<test_row>& rows) {
    for (const test_row& r : rows)
        if (verdict_of(r) != verdict_correct)
            return verdict_of(r);
    return verdict_correct;
}
