// A page of its own, with no script, working offline: a summary of who kept
// their folder's promise, then a matrix of submissions down (grouped by
// verdict folder) and tests across, whose header row and name column stay
// in view while it scrolls. Each cell is coloured by its verdict and opens
// its run's details over the page (by :target); a submission's name opens
// its sources and compile, a test's number its NAME, picture and figures.
// The pictures are files beside the page (pictures.cpp).
#include "html.h"
#include "io.h"
#include "os.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// A mark in the cell of a test run again whose verdict varied.
std::string varies_mark(const test_row& r) {
    return r.varies ? "~" : "";
}

// "folder/" in grey, then the name.
std::string shown_name(const submission& s) {
    // The split is at the last slash: "accepted/x" gives "accepted/" in grey, then "x". Each half
    // is escaped by itself, so the span's own markup stays intact.
    const std::size_t slash = s.name.rfind('/');
    if (slash == std::string::npos)
        return escaped(s.name);
    return "<span class=\"folder\">" + escaped(s.name.substr(0, slash + 1)) + "</span>" +
           escaped(s.name.substr(slash + 1));
}

// ---- the top of the page

std::string legend() {
    std::string h = "<p class=\"legend\">";
    // This counts through the enum, so it relies on the verdicts lying without gaps from
    // verdict_correct to verdict_not_run; one placed outside that range would be missing from the
    // legend.
    for (int v = verdict_correct; v <= verdict_not_run; ++v)
        h += "<span class=\"" + verdict_class(static_cast<verdict_kind>(v)) + "\">" +
             verdict_code(static_cast<verdict_kind>(v)) + " " +
             verdict_name(static_cast<verdict_kind>(v)) + "</span>";
    return h + "<span class=\"near\">orange frame: near a limit</span><span>~: run again, the "
               "verdict varied with load</span></p>";
}

// Builds the top paragraph from one pass over the submissions, sorting each by promise_of. Kept
// and unknown ones are just counted, while each broken one is also named with the test that
// decided it. The totals count runs, so 3 submissions over 4 tests make 12.
std::string summary(const grade_plan& plan, const std::vector<submission>& subs) {
    std::size_t done = 0, all = subs.size() * plan.tests.size(), kept = 0, unknown = 0;
    std::string broken;
    std::size_t broken_count = 0;
    for (std::size_t k = 0; k < subs.size(); ++k) {
        const submission& s = subs[k];
        for (const test_row& r : s.rows)
            done += r.checked;
        const promise_kind p = promise_of(s);
        kept += p == promise_kept;
        unknown += p == promise_unknown;
        if (p != promise_broken)
            continue;
        const test_row* r = deciding_row(s);
        // The link's target "at" plus k is set by write_html, on the deciding cell or, when no row
        // decided, on the name cell; both sides must use the same index into `subs`. The counter
        // is raised inside the expression, so the first entry gets no comma before it.
        broken +=
            std::string(broken_count++ == 0 ? "" : ", ") + "<a href=\"#at" + std::to_string(k) +
            "\">" + escaped(s.name) + "</a> (" +
            (r == nullptr       ? std::string("correct on every test")
             : r->compile_error ? std::string("compile error")
                                : verdict_text(*r) + " on test " + std::to_string(r->number)) +
            ")";
    }
    std::string h;
    // sigabbrev_np gives null for a number that is no known signal, and building a std::string
    // from null is undefined, hence the "?".
    if (stop_signal != 0)
        h += "<p class=\"stopped\">Interrupted (SIG" +
             std::string(sigabbrev_np(stop_signal) != nullptr ? sigabbrev_np(stop_signal) : "?") +
             "): " + std::to_string(done) + " of " + plural(all, "run", "runs") +
             " done. The grey cells never ran; a submission whose final verdict is not known "
             "yet kept or broke no promise.</p>";
    h += "<div class=\"summary\"><p>" + plural(subs.size(), "submission", "submissions") +
         " over " + plural(plan.tests.size(), "test", "tests") + "; time limit " +
         seconds_text(plan.lim.time_ms) + " CPU, memory limit " +
         std::to_string(plan.lim.memory_mb) + " MB; io " + escaped(io_text(plan)) + ".</p><p><b>" +
         std::to_string(kept) + " of " + std::to_string(subs.size()) +
         "</b> as their folders promise";
    if (broken_count > 0)
        h += "; <span class=\"bad\">" + std::to_string(broken_count) + " not</span>: " + broken;
    if (unknown > 0)
        h += "; " + std::to_string(unknown) + " not known yet (not every test was run)";
    h += ".</p><p>A cell opens its run's details, a submission's name its sources and compile, "
         "a test's number its picture and figures.</p>" +
         legend() + "</div>";
    return h;
}

// ---- the matrix

std::string name_cell(std::size_t k, const submission& s, bool anchor) {
    // `anchor` is set just for a broken promise that no row decided, so that the summary's link
    // still has a place to land.
    const verdict_kind v = final_verdict(s.rows);
    const promise_kind p = promise_of(s);
    const char* cls = p == promise_broken ? " broken" : p == promise_unknown ? " unknown" : "";
    const char* said = p == promise_broken    ? "NOT as its folder promises"
                       : p == promise_unknown ? "not every test was run"
                                              : "as promised";
    return "<th class=\"name" + std::string(cls) + "\"" +
           (anchor ? " id=\"at" + std::to_string(k) + "\"" : "") + " title=\"" + escaped(s.name) +
           ": " + verdict_name(v) + ", " + said + "\"><span class=\"fin " + verdict_class(v) +
           "\">" + verdict_code(v) + "</span>" + explanation_mark(k, s) + "<a href=\"#" +
           sub_id(k) + "\">" + shown_name(s) + "</a></th>";
}

// One square of the matrix. `anchor` marks the row that broke the promise, as the target of the
// summary's link.
std::string cell(std::size_t k, const test_row& r, const box_limits& lim, bool anchor) {
    const verdict_kind v = verdict_of(r);
    const std::string id = anchor ? " id=\"at" + std::to_string(k) + "\"" : "";
    // An unchecked row gets no link, since write_html makes no run details for it.
    if (!r.checked)
        return "<td class=\"v---\"" + id + " title=\"not run\">--</td>";
    const bool near = !near_limit(r, lim).empty();
    // A compile error has no run to show, so its cell opens the submission's own details, where
    // the compile is.
    const std::string target = r.compile_error ? sub_id(k) : run_id(k, r.number);
    // A plain correct cell needs no tooltip; a correct one near a limit keeps it.
    const std::string title =
        v == verdict_correct && !near ? "" : " title=\"" + escaped(verdict_text(r)) + "\"";
    return "<td class=\"" + verdict_class(v) + (near ? " near" : "") + "\"" + id + title +
           "><a href=\"#" + target + "\">" + verdict_code(v) + varies_mark(r) + "</a></td>";
}

}  // namespace

// Finishes the pictures first, then builds the whole page in one string and writes it last, so a
// failure in an earlier step returns false with no index.html written by this call.
bool write_html(const std::string& dir, const grade_plan& plan, const std::vector<submission>& subs,
                std::string* err) {
    // A path that already exists is accepted, so the folder may have been made beforehand.
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *err = errno_text("cannot make " + dir);
        return false;
    }
    std::vector<test_picture> pics;
    // Drawing may have been started earlier and is then only finished here; otherwise it is
    // started and finished on the spot.
    if (plan.pictures != nullptr) {
        pics = pictures_finish(*plan.pictures);
    } else {
        picture_drawing d;
        if (!pictures_start(plan, dir, d, err))
            return false;
        pics = pictures_finish(d);
    }
    const std::size_t tests = plan.tests.size();
    std::string h = std::string("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                                "<title>tesmara: grading results</title><style>") +
                    page_style +
                    "</style></head><body><div class=\"page\"><div class=\"top\"><h1>tesmara: "
                    "grading results</h1>";
    h += summary(plan, subs) + "</div>";

    // Both are indexed by column, so row t of a submission must belong to test t; the bound on
    // rows.size() allows for submissions with fewer rows. Compile errors are left out of `ran`:
    // with one correct run and one compile error, a test has passed 1 and ran 1.
    std::vector<std::size_t> passed(tests, 0), ran(tests, 0);
    for (const submission& s : subs)
        for (std::size_t t = 0; t < tests && t < s.rows.size(); ++t) {
            passed[t] += s.rows[t].checked && verdict_of(s.rows[t]) == verdict_correct;
            ran[t] += s.rows[t].checked && !s.rows[t].compile_error;
        }
    h += "<table class=\"matrix\"><thead><tr><th class=\"name\">submission</th>"
         "<th class=\"pts\">points</th>";
    for (const test_case& t : plan.tests) {
        const std::string n = std::to_string(t.number);
        h += "<th class=\"t\"><a href=\"#t" + n + "\" title=\"test " + n + ": " +
             escaped(file_head(plan.tests_dir + "/" + t.folder + "/NAME", 120)) + "\">" + n +
             "</a></th>";
    }
    h += "</tr><tr class=\"passed\"><th class=\"name\">passed it</th><td></td>";
    // A test is marked as passed by none only if some program really ran on it; a zero due to
    // compile errors or an interrupted run stays plain.
    for (std::size_t t = 0; t < tests; ++t)
        h += std::string("<td class=\"t") + (passed[t] == 0 && ran[t] > 0 ? " none" : "") + "\">" +
             std::to_string(passed[t]) + "</td>";
    h += "</tr></thead><tbody>";

    // The details are gathered apart and added after the table is closed, as they can't stand
    // between its rows.
    std::string pops;
    for (std::size_t k = 0; k < subs.size(); ++k) {
        const submission& s = subs[k];
        // A heading row opens each stretch of equal folders, so `subs` must arrive grouped:
        // folders A, A, B give a heading at index 0 counting 2 and one at index 2 counting 1.
        // Submissions with no folder get none.
        if (!s.folder.empty() && (k == 0 || subs[k - 1].folder != s.folder)) {
            std::size_t n = 0, kept = 0;
            for (std::size_t e = k; e < subs.size() && subs[e].folder == s.folder; ++e) {
                ++n;
                kept += promise_of(subs[e]) == promise_kept;
            }
            // The empty cell spans the points column and every test, so 3 tests need a span of 4.
            h += "<tr class=\"group\"><th class=\"name\">" + escaped(s.folder) +
                 "/ <span class=\"folder\">" + std::to_string(kept) + " of " + std::to_string(n) +
                 " as promised</span></th><td colspan=\"" + std::to_string(tests + 1) +
                 "\"></td></tr>";
        }
        // The summary's link to a broken promise leads to the test that
        // broke it, or to the name of one correct on every test.
        const bool broken = promise_of(s) == promise_broken;
        const test_row* decided = broken ? deciding_row(s) : nullptr;
        h += "<tr id=\"n" + std::to_string(k) + "\">" +
             name_cell(k, s, broken && decided == nullptr) + "<td class=\"pts\">" +
             points_text(points_total(s)) + "</td>";
        // The row is taken by reference because the deciding row is recognised by its address; a
        // copy would never match, and the summary's link would lead nowhere.
        for (const test_row& r : s.rows) {
            h += cell(k, r, plan.lim, &r == decided);
            // This condition must agree with the link chosen in cell(): each cell that points at a
            // run's details needs them made here.
            if (r.checked && !r.compile_error)
                pops += run_details(k, s, r, plan.lim);
        }
        h += "</tr>";
        pops += submission_details(k, s, {explanation_section(k, s, dir)});
    }
    h += "</tbody></table></div>" + pops;
    // A test beyond the end of `pics` gets an empty picture, so its details, which the header row
    // links to, are still made.
    for (std::size_t t = 0; t < tests; ++t)
        h += test_details(plan.tests[t], plan.tests_dir + "/" + plan.tests[t].folder,
                          t < pics.size() ? pics[t] : test_picture(), passed[t], ran[t]);
    h += "<a class=\"closer\" href=\"#\">close</a></body></html>\n";
    return write_file(dir + "/index.html", h, err);
}
