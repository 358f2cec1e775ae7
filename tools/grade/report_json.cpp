// Every result as JSON, for programs that read grade's results.
#include "grade.h"
#include "io.h"

#include <cstdio>

namespace {

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (u < 32 || u > 126) {
            // A byte above 127 (a program's own output need not be UTF-8)
            // is the code point of its value, so the JSON stays valid.
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", u);
            q += b;
        } else {
            q += c;
        }
    }
    return q + "\"";
}

// Every run of a test: its verdict and times; the one run of a test run once.
std::string attempts_json(const test_row& r) {
    std::vector<attempt> one;
    if (r.attempts.empty())
        one.push_back({r.run, r.check});
    const std::vector<attempt>& all = r.attempts.empty() ? one : r.attempts;
    std::string j = "[";
    for (std::size_t k = 0; k < all.size(); ++k)
        j += std::string(k != 0 ? ", " : "") +
             "{\"verdict\": " + quoted(verdict_name(attempt_verdict(r, all[k]))) +
             ", \"cpu_ms\": " + std::to_string(all[k].run.cpu_ms) +
             ", \"wall_ms\": " + std::to_string(all[k].run.wall_ms) + "}";
    return j + "], \"varies\": " + (r.varies ? "true" : "false");
}

std::string row_json(const test_row& r, const box_limits& lim) {
    const bool bad = verdict_of(r) != verdict_correct && !r.compile_error;
    return "{\"test\": " + std::to_string(r.number) +
           ", \"verdict\": " + quoted(verdict_name(verdict_of(r))) +
           ", \"detail\": " + quoted(verdict_text(r)) +
           ", \"run\": " + quoted(r.compile_error ? "not run" : describe(r.run)) +
           ", \"cpu_ms\": " + std::to_string(r.run.cpu_ms) +
           ", \"wall_ms\": " + std::to_string(r.run.wall_ms) +
           ", \"memory_kb\": " + std::to_string(r.run.memory_kb) +
           ", \"cgroup_peak_kb\": " + std::to_string(r.run.cgroup_peak_kb) +
           ", \"points\": " + points_text(r.check.points) +
           ", \"checker\": " + quoted(r.check.line) + ", \"expected\": " + quoted(r.expected) +
           ", \"given\": " + quoted(r.given) +
           ", \"stderr\": " + quoted(bad ? r.run.err_head : "") +
           ", \"stdout_bytes\": " + std::to_string(r.run.out_bytes) +
           ", \"tesmara_out_bytes\": " + std::to_string(r.run.file_bytes) +
           ", \"near_limit\": " + quoted(near_limit(r, lim)) +
           ", \"attempts\": " + attempts_json(r) + "}";
}

// Where the slots ran: each slot's CPUs, grade's own, and what held them.
std::string cpus_json(const grade_plan& plan) {
    std::string j = "\"slot_cpus\": [";
    for (std::size_t k = 0; k < plan.cpus.slots.size(); ++k)
        j += (k != 0 ? ", " : "") + quoted(cpus_text(plan.cpus.slots[k]));
    const char* by = plan.cpus.slots.empty() ? "" : plan.box->cpuset ? "cpuset" : "affinity";
    return j + "],\n  \"grade_cpus\": " + quoted(cpus_text(plan.cpus.rest)) +
           ",\n  \"pinned_by\": " + quoted(by);
}

// What a submission's explaining came to; null when it was not explained.
std::string explained_json(const explanation& x) {
    if (!x.made)
        return "null";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", x.seconds);
    return "{\"test\": " + std::to_string(x.test) + ", \"verdict\": " + quoted(x.verdict) +
           ", \"side\": " + std::to_string(x.side) +
           ", \"image\": " + quoted(x.folder + "/tesmara.in") + ", \"expected\": " + x.expected +
           ", \"given\": " + quoted(x.given) + ", \"trials\": " + std::to_string(x.trials) +
           ", \"seconds\": " + seconds + ", \"cut_short\": " + (x.cut_short ? "true" : "false") +
           "}";
}

}  // namespace

bool write_json(const std::string& path, const grade_plan& plan,
                const std::vector<submission>& subs, std::string* err) {
    std::string j = "{\n  \"time_limit_ms\": " + std::to_string(plan.lim.time_ms) +
                    ",\n  \"memory_limit_mb\": " + std::to_string(plan.lim.memory_mb) +
                    ",\n  \"io\": " + quoted(plan.stdio ? "stdio" : "files") + ",\n  " +
                    cpus_json(plan) + ",\n  \"tests\": [";
    for (std::size_t k = 0; k < plan.tests.size(); ++k)
        j += (k != 0 ? ", " : "") + std::to_string(plan.tests[k].number);
    j += "],\n  \"submissions\": [";
    for (std::size_t s = 0; s < subs.size(); ++s) {
        const submission& sub = subs[s];
        const verdict_kind v = final_verdict(sub.rows);
        j += std::string(s != 0 ? "," : "") + "\n    {\"name\": " + quoted(sub.name) +
             ", \"folder\": " + quoted(sub.folder) + ", \"final\": " + quoted(verdict_name(v)) +
             ", \"as_promised\": " +
             (sub.folder.empty() || folder_allows(sub.folder, v) ? "true" : "false") +
             ", \"language\": " + quoted(sub.lang != nullptr ? sub.lang->name : "") +
             ", \"points\": " + points_text(points_total(sub)) +
             ", \"compile_error\": " + quoted(sub.compile_failed ? sub.compile_message : "") +
             ", \"explained\": " + explained_json(sub.explained) + ", \"results\": [";
        bool first = true;
        for (const test_row& r : sub.rows)
            if (r.checked) {
                j += std::string(first ? "" : ",") + "\n      " + row_json(r, plan.lim);
                first = false;
            }
        j += "]}";
    }
    j += "\n  ]\n}\n";
    return write_file(path, j, err);
}
