// Every result as JSON, for programs that read grade's results. The document
// is made of nlohmann-json values, and each value is written by the library
// (strings escaped to ASCII); only the layout is grade's own: the document's
// fields, each submission and each of its results start a line, so that a
// result can be found with a line tool, and points keep the two decimals
// they have everywhere else. A program's output need not be UTF-8: a byte
// that is not part of a UTF-8 character is written as U+FFFD, the
// replacement character, and never stops the writing.
#include "grade.h"
#include "io.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

// Numbers written with a fixed count of decimals: points in hundredths, as
// the checker gives them ("4.50"), and the seconds an explaining took.
struct fixed_decimals {
    const char* name;
    int decimals;
};
constexpr fixed_decimals fixed[] = {{"points", 2}, {"seconds", 3}};

// The arrays whose elements each start a line of their own; every other
// value stays on the line where it starts.
constexpr const char* on_lines[] = {"submissions", "results"};

double points_value(long hundredths) {
    return static_cast<double>(hundredths) / 100;
}

// A value that holds no other: a number, a string, true, false or null.
std::string scalar_text(const json& v, const std::string& name) {
    if (v.is_number_float())
        for (const fixed_decimals& f : fixed)
            if (name == f.name) {
                char b[64];
                std::snprintf(b, sizeof b, "%.*f", f.decimals, v.get<double>());
                return b;
            }
    return v.dump(-1, ' ', true, json::error_handler_t::replace);
}

// v as text: ", " between items and ": " after a name; a container that
// goes on lines puts each item on a line of its own, two spaces further in
// than `indent` (that of the line it opens on), and closes on a line of its
// own.
std::string text_of(const json& v, const std::string& name, const std::string& indent, bool lines) {
    if (!v.is_object() && !v.is_array())
        return scalar_text(v, name);
    const bool object = v.is_object();
    lines = lines && !v.empty();
    const std::string inner = lines ? indent + "  " : indent;
    std::string t(1, object ? '{' : '[');
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it != v.begin())
            t += lines ? "," : ", ";
        if (lines)
            t += "\n" + inner;
        std::string item_name;
        if (object) {
            item_name = it.key();
            t += json(item_name).dump() + ": ";
        }
        bool item_lines = false;
        for (const char* n : on_lines)
            item_lines = item_lines || (object && it->is_array() && item_name == n);
        t += text_of(*it, item_name, inner, item_lines);
    }
    if (lines)
        t += "\n" + indent;
    return t + (object ? '}' : ']');
}

// Every run of a test: its verdict and times; the one run of a test run once.
json attempts_json(const test_row& r) {
    std::vector<attempt> one;
    if (r.attempts.empty())
        one.push_back({r.run, r.check});
    json all = json::array();
    for (const attempt& a : r.attempts.empty() ? one : r.attempts)
        all.push_back({{"verdict", verdict_name(attempt_verdict(r, a))},
                       {"cpu_ms", a.run.cpu_ms},
                       {"wall_ms", a.run.wall_ms}});
    return all;
}

json row_json(const test_row& r, const box_limits& lim) {
    const bool bad = verdict_of(r) != verdict_correct && !r.compile_error;
    return {{"test", r.number},
            {"verdict", verdict_name(verdict_of(r))},
            {"detail", verdict_text(r)},
            {"run", r.compile_error ? "not run" : describe(r.run)},
            {"cpu_ms", r.run.cpu_ms},
            {"wall_ms", r.run.wall_ms},
            {"memory_kb", r.run.memory_kb},
            {"cgroup_peak_kb", r.run.cgroup_peak_kb},
            {"points", points_value(r.check.points)},
            {"checker", r.check.line},
            {"expected", r.expected},
            {"given", r.given},
            {"stderr", bad ? r.run.err_head : ""},
            {"stdout_bytes", r.run.out_bytes},
            {"tesmara_out_bytes", r.run.file_bytes},
            {"near_limit", near_limit(r, lim)},
            {"attempts", attempts_json(r)},
            {"varies", r.varies}};
}

// What a submission's explaining came to; null when it was not explained.
json explained_json(const explanation& x) {
    if (!x.made)
        return nullptr;
    // The solver's answer, a number: null in the odd case it is none.
    long long expected = 0;
    const char* end = x.expected.data() + x.expected.size();
    const auto [stop, fault] = std::from_chars(x.expected.data(), end, expected);
    return {{"test", x.test},
            {"verdict", x.verdict},
            {"side", x.side},
            {"image", x.folder + "/tesmara.in"},
            {"expected", fault == std::errc() && stop == end ? json(expected) : json(nullptr)},
            {"given", x.given},
            {"trials", x.trials},
            {"seconds", x.seconds},
            {"cut_short", x.cut_short}};
}

json submission_json(const submission& sub, const box_limits& lim) {
    const verdict_kind v = final_verdict(sub.rows);
    json results = json::array();
    for (const test_row& r : sub.rows)
        if (r.checked)
            results.push_back(row_json(r, lim));
    return {{"name", sub.name},
            {"folder", sub.folder},
            {"final", verdict_name(v)},
            {"as_promised", sub.folder.empty() || folder_allows(sub.folder, v)},
            {"language", sub.lang != nullptr ? sub.lang->name : ""},
            {"points", points_value(points_total(sub))},
            {"compile_error", sub.compile_failed ? sub.compile_message : ""},
            {"explained", explained_json(sub.explained)},
            {"results", results}};
}

}  // namespace

bool write_json(const std::string& path, const grade_plan& plan,
                const std::vector<submission>& subs, std::string* err) {
    json doc;
    doc["time_limit_ms"] = plan.lim.time_ms;
    doc["memory_limit_mb"] = plan.lim.memory_mb;
    doc["io"] = plan.stdio ? "stdio" : "files";
    // Where the slots ran: each slot's CPUs, grade's own, and what held them.
    doc["slot_cpus"] = json::array();
    for (const std::vector<int>& cpus : plan.cpus.slots)
        doc["slot_cpus"].push_back(cpus_text(cpus));
    doc["grade_cpus"] = cpus_text(plan.cpus.rest);
    doc["pinned_by"] = plan.cpus.slots.empty() ? "" : plan.box->cpuset ? "cpuset" : "affinity";
    doc["tests"] = json::array();
    for (const auto& t : plan.tests)
        doc["tests"].push_back(t.number);
    doc["submissions"] = json::array();
    for (const submission& sub : subs)
        doc["submissions"].push_back(submission_json(sub, plan.lim));
    return write_file(path, text_of(doc, "", "", true) + "\n", err);
}
