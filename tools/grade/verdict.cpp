#include "grade.h"

#include "shown.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

struct verdict_names {
    const char* name;  // as the table and the reports say it
    const char* code;  // two letters, in the page's cells
    char mark;         // one character, in the terminal's line of a submission
};

// Indexed by verdict_kind. A mark is its code's first letter, but where
// that letter is another verdict's: correct is '.', so that failures stand
// out; no number is X (N is no output), the wall clock's limit L (W is a
// wrong answer).
const verdict_names names[] = {
    {"correct", "AC", '.'},
    {"wrong answer", "WA", 'W'},
    {"wrong answer (no number)", "NN", 'X'},
    {"no output", "NO", 'N'},
    {"CPU time limit", "TL", 'T'},
    {"wall-time limit", "WL", 'L'},
    {"memory limit", "ML", 'M'},
    {"output limit", "OL", 'O'},
    {"runtime error", "RE", 'R'},
    {"compile error", "CE", 'C'},
    {"checker stopped", "JE", 'J'},
    {"not run", "--", '-'},
};

// What each folder of a package's submissions promises: the verdict of its
// first test that is not correct, or correct for all.
struct folder_rule {
    const char* folder;
    verdict_kind allowed[4];
    // How many places of allowed are in use. The rest are zero, and zero is the index of "correct"
    // in names, so reading past count would let a correct run pass in wrong_answer.
    int count;
};

const folder_rule rules[] = {
    {"accepted", {verdict_correct}, 1},
    {"wrong_answer", {verdict_wrong, verdict_no_number, verdict_no_output}, 3},
    {"time_limit_exceeded", {verdict_cpu_limit, verdict_wall_limit}, 2},
    {"run_time_error", {verdict_runtime_error, verdict_memory_limit, verdict_output_limit}, 3},
    {"memory_limit_exceeded", {verdict_memory_limit}, 1},
    // Its submissions must fail to compile.
    {"compile_error", {verdict_compile_error}, 1},
};

}  // namespace

bool withheld(const run_outcome& o) {
    // Past the processes a box without a cgroup may make in all, judged once
    // its tree has ended, is past a limit too.
    return o.end != run_exited || o.status != 0 || o.made_over > 0;
}

verdict_kind verdict_of(const test_row& r) {
    if (r.compile_error)
        return verdict_compile_error;
    if (!r.ran || r.run.end == run_interrupted)
        return verdict_not_run;
    // Past a limit of the box without a cgroup, whether ended for it or not.
    if (r.run.made_over > 0)
        return verdict_runtime_error;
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
    // The checker stopped reading the contestant's answer: no number there.
    return r.check.at_answer ? verdict_no_number : verdict_checker_stopped;
}

// v indexes names unchecked, so a new verdict_kind needs its row at the same place in the table.
const char* verdict_name(verdict_kind v) {
    return names[v].name;
}

const char* verdict_code(verdict_kind v) {
    return names[v].code;
}

char verdict_mark(verdict_kind v) {
    return names[v].mark;
}

std::string verdict_text(const test_row& r) {
    const verdict_kind v = verdict_of(r);
    if (v == verdict_memory_limit && r.run.memory_per_process)
        return "memory limit (limited per process)";
    if (v != verdict_runtime_error)
        return verdict_name(v);
    if (r.run.made_over > 0)
        return "runtime error (too many processes)";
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

std::vector<std::string> verdict_folders() {
    std::vector<std::string> names;
    for (const folder_rule& f : rules)
        names.emplace_back(f.folder);
    return names;
}

std::string verdict_folders_text(const std::string& before, const std::string& last) {
    std::string t;
    for (std::size_t k = 0; k < std::size(rules); ++k)
        t += (k == 0                      ? ""
              : k + 1 == std::size(rules) ? last
                                          : ", ") +
             before + rules[k].folder + "/";
    return t;
}

bool folder_allows(const std::string& folder, verdict_kind v) {
    for (const folder_rule& f : rules)
        if (folder == f.folder)
            for (int k = 0; k < f.count; ++k)
                if (f.allowed[k] == v)
                    return true;
    return false;
}

promise_kind promise_of(const submission& s) {
    const verdict_kind v = final_verdict(s.rows);
    if (v == verdict_not_run)
        return promise_unknown;
    return s.folder.empty() || folder_allows(s.folder, v) ? promise_kept : promise_broken;
}

// The first row that is not correct decides, so the order of rows matters: AC, WA, TLE gives WA.
// No rows at all count as correct.
verdict_kind final_verdict(const std::vector<test_row>& rows) {
    for (const test_row& r : rows)
        if (verdict_of(r) != verdict_correct)
            return verdict_of(r);
    return verdict_correct;
}

std::string near_limit(const test_row& r, const box_limits& lim) {
    const verdict_kind v = verdict_of(r);
    if (v == verdict_not_run || v == verdict_compile_error)
        return "";
    // Multiplying both sides keeps the nine tenths exact in whole numbers: with a limit of 2000
    // ms, 1800 gives 18000 >= 18000 and a note, 1799 gives 17990 and none. A CPU note returns at
    // once, so memory is then not looked at.
    if (v != verdict_cpu_limit && v != verdict_wall_limit && r.run.cpu_ms <= lim.time_ms &&
        r.run.cpu_ms * 10 >= lim.time_ms * 9)
        return "near the limit (CPU " + seconds_text(r.run.cpu_ms) + " of " +
               seconds_text(lim.time_ms) + ")";
    const long limit_kb = lim.memory_mb * 1024;
    // A limit of 0 gets no memory note. 256 MB is 262144 kB, so the note starts at 235930 kB.
    if (v != verdict_memory_limit && limit_kb > 0 && r.run.memory_kb <= limit_kb &&
        r.run.memory_kb * 10 >= limit_kb * 9)
        return "near the limit (memory " + megabytes_text(r.run.memory_kb) + " of " +
               std::to_string(lim.memory_mb) + " MB)";
    return "";
}

namespace {

// The first line of `text` that says something (a letter or a digit; else
// its first line), at most 200 bytes of it, with " ..." where more follows.
std::string first_words(std::string_view text) {
    std::size_t at = 0;
    for (std::size_t end; at < text.size(); at = end + 1) {
        end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (std::any_of(line.begin(), line.end(), [](char c) { return std::isalnum(c) != 0; }))
            break;
    }
    const std::string_view rest = text.substr(at < text.size() ? at : 0);
    const std::string_view first = rest.substr(0, std::min(rest.find('\n'), std::size_t{200}));
    return printable(first) + (first.size() + 1 < rest.size() ? " ..." : "");
}

}  // namespace

std::string why_lines(const test_row& r) {
    const verdict_kind v = verdict_of(r);
    if (v == verdict_correct || v == verdict_not_run || v == verdict_compile_error)
        return "";
    std::string t;
    if (!r.run.err_head.empty())
        t += "standard error: " + first_words(r.run.err_head) + "\n";
    // A runtime that cannot start may say why on standard output alone.
    else if (r.run.end == run_exited && r.run.status != 0 && !r.run.out_head.empty())
        t += "standard output: " + first_words(r.run.out_head) + "\n";
    if (r.run.made_over > 0)
        t += "note: it made " + std::to_string(r.run.made_over) +
             " processes and threads, more than a box without a cgroup lets a program make in "
             "all (" +
             std::to_string(box_made_per_process) + " times --process-limit)\n";
    const std::string note = output_note(r);
    if (!note.empty())
        t += "note: " + note + "\n";
    return t;
}

std::string output_note(const test_row& r) {
    if (verdict_of(r) != verdict_no_output)
        return "";
    const auto bytes = [](long long n) {
        return std::to_string(n) + " byte" + (n == 1 ? "" : "s");
    };
    if (r.run.out_bytes > 0)
        return "it wrote " + bytes(r.run.out_bytes) +
               " to standard output; this task's programs write tesmara.out in their working "
               "folder";
    if (r.run.file_bytes >= 0)
        return "it left " + bytes(r.run.file_bytes) +
               " in tesmara.out; with --io stdio programs write their answer to standard output";
    return "";
}
