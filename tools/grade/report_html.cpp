// A page of its own, with no script, working offline: a summary of who kept
// their folder's promise, then a matrix of submissions down (grouped by
// verdict folder) and tests across, whose header row and name column stay
// in view while it scrolls. Each cell is coloured by its verdict and opens
// its run's details over the page (by :target); a submission's name opens
// its sources and compile, a test's number its NAME, picture and figures.
// The pictures are files beside the page (pictures.cpp).
#include "grade.h"
#include "io.h"
#include "os.h"
#include "shown.h"

#include "citire.h"
#include "show.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// A submission's sources shown on the page, all its files together.
constexpr std::size_t source_max = 256 * 1024;

std::string escaped(const std::string& s) {
    std::string e;
    for (const char c : s) {
        switch (c) {
        case '<':
            e += "&lt;";
            break;
        case '>':
            e += "&gt;";
            break;
        case '&':
            e += "&amp;";
            break;
        case '"':
            e += "&quot;";
            break;
        default:
            e += c;
        }
    }
    return e;
}

const char style[] =
    // The page scrolls in a box of its own, the window never: the header row
    // and the name column stick to that box's edges.
    "body{font-family:sans-serif;margin:0;color:#222;height:100vh;overflow:hidden}"
    ".page{height:100vh;overflow:auto}.top{padding:.6em 1.5em 0}"
    "h1{font-size:140%;margin:.2em 0}"
    ".stopped{background:#fff3c4;border:2px solid #e0a800;padding:.5em .8em;font-weight:bold}"
    ".summary p{margin:.4em 0}.summary a{color:#b00}"
    ".bad{color:#b00;font-weight:bold}"
    ".legend span{display:inline-block;padding:0 .4em;margin:.1em;border:1px solid #bbb;"
    "font-size:85%}"
    "table.matrix{border-collapse:separate;border-spacing:0;margin:.8em 0;font-size:80%}"
    ".matrix th,.matrix td{border-right:1px solid #ccc;border-bottom:1px solid #ccc;"
    "padding:0;height:1.7em;white-space:nowrap}"
    ".matrix thead{position:sticky;top:0;z-index:3}"
    ".matrix thead th,.matrix thead td{background:#eee;font-weight:normal}"
    ".matrix thead tr.passed>*{background:#f7f7f7;color:#444}"
    ".matrix th.name{position:sticky;left:0;z-index:2;background:#f6f6f6;text-align:left;"
    "width:21em;min-width:21em;max-width:21em;padding:0 .3em;overflow:hidden}"
    ".matrix thead th.name{z-index:4}"
    "th.name a{display:block;overflow:hidden;text-overflow:ellipsis;color:inherit;"
    "text-decoration:none}"
    "th.name a:hover{text-decoration:underline}"
    "th.name .fin{float:right;margin-left:.3em;padding:0 .25em;font-weight:bold}"
    "th.broken{background:#fde0dc!important;box-shadow:inset 4px 0 #c00}"
    "th.unknown{color:#777;font-style:italic}"
    ".folder{color:#777}"
    "tr.group th{background:#dde3ea!important;font-weight:bold;text-align:left}"
    "tr.group td{background:#dde3ea}"
    ".matrix .t{width:2.3em;min-width:2.3em;text-align:center}"
    ".t a{display:block;color:#036;text-decoration:none}"
    ".pts{text-align:right;padding:0 .4em!important;font-variant-numeric:tabular-nums}"
    ".matrix tbody td{text-align:center}"
    ".matrix tbody td a{display:block;color:inherit;text-decoration:none;line-height:1.7em}"
    ".matrix tbody td a:hover{outline:2px solid #333}"
    ".none{color:#b00;font-weight:bold}"
    "[id^=at],tr[id]{scroll-margin:5em 0 0 24em}"
    ".v-AC{background:#c9efc9}.v-WA,.v-NN{background:#f7c1b5}.v-NO{background:#f9dcb0}"
    ".v-TL,.v-WL{background:#d9c9f2}.v-ML,.v-OL{background:#c7dcf5}"
    ".v-RE{background:#f2b8d2}.v-CE{background:#cfcfcf}.v-JE{background:#f9e79f}"
    ".v---{background:#ececec;color:#999}"
    ".near{box-shadow:inset 0 0 0 2px #e69500}"
    ".pop{display:none}"
    ".pop:target{display:block;position:fixed;z-index:10;top:6vh;left:50%;"
    "transform:translateX(-50%);width:min(56em,92vw);max-height:84vh;overflow:auto;"
    "background:#fff;padding:.8em 1.4em;border-radius:4px;"
    "box-shadow:0 0 0 100vmax rgba(0,0,0,.45)}"
    // One link closes whichever is open: to the page's top, which the
    // matrix's own scrolling keeps where it was.
    ".closer{display:none}.pop:target~.closer{display:block;position:fixed;z-index:11;"
    "top:calc(6vh + .8em);right:calc(50% - min(28em,46vw) + 1.4em);color:#06c}"
    ".pop h3{margin:.3em 0}.pop h4{margin:.8em 0 .2em}"
    ".pop dl{display:grid;grid-template-columns:max-content 1fr;gap:.3em 1em}"
    ".pop dt{font-weight:bold}.pop dd{margin:0;min-width:0}"
    ".pop img{border:1px solid #888;image-rendering:pixelated;width:240px}"
    "th.name .explained{float:right;margin-left:.3em;padding:0 .25em;font-size:90%;"
    "color:#036;border:1px solid #8aa}"
    "pre{background:#f4f4f4;padding:.5em;white-space:pre-wrap;max-height:24em;overflow:auto;"
    "margin:.2em 0}";

std::string verdict_class(verdict_kind v) {
    return std::string("v-") + verdict_code(v);
}

std::string run_id(std::size_t sub, long test) {
    return "r" + std::to_string(sub) + "-" + std::to_string(test);
}

std::string sub_id(std::size_t sub) {
    return "s" + std::to_string(sub);
}

std::string item(const char* term, const std::string& value) {
    return std::string("<dt>") + term + "</dt><dd>" + value + "</dd>";
}

// A test run again: each run's verdict and times, in its details; a mark
// in its cell where the verdict varied.
std::string attempts_item(const test_row& r) {
    return r.attempts.empty() ? "" : item("runs", escaped(attempts_text(r)));
}

std::string varies_mark(const test_row& r) {
    return r.varies ? "~" : "";
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "folder/" in grey, then the name.
std::string shown_name(const submission& s) {
    const std::size_t slash = s.name.rfind('/');
    if (slash == std::string::npos)
        return escaped(s.name);
    return "<span class=\"folder\">" + escaped(s.name.substr(0, slash + 1)) + "</span>" +
           escaped(s.name.substr(slash + 1));
}

// What a submission's folder allows, in words: "correct", "wrong answer or no output".
std::string allowed_text(const std::string& folder) {
    std::string t;
    for (int v = verdict_correct; v <= verdict_checker_stopped; ++v)
        if (folder_allows(folder, static_cast<verdict_kind>(v)))
            t += std::string(t.empty() ? "" : ", ") + verdict_name(static_cast<verdict_kind>(v));
    return t;
}

// The test at which a submission's final verdict was given; null for one
// correct on every test.
const test_row* deciding_row(const submission& s) {
    for (const test_row& r : s.rows)
        if (verdict_of(r) != verdict_correct)
            return &r;
    return nullptr;
}

// ---- the run's details

// Shown over the page when its cell is clicked; short for a correct run,
// as most are.
std::string run_details(std::size_t sub, const submission& s, const test_row& r,
                        const box_limits& lim) {
    const verdict_kind v = verdict_of(r);
    std::string h = "<div class=\"pop\" id=\"" + run_id(sub, r.number) + "\"><h3>" +
                    escaped(s.name) + ", test " + std::to_string(r.number) + ": <span class=\"" +
                    verdict_class(v) + "\">" + escaped(verdict_text(r)) + "</span></h3>";
    const std::string run = escaped(describe(r.run)) + "; CPU " + seconds_text(r.run.cpu_ms) +
                            ", wall " + seconds_text(r.run.wall_ms) + ", memory " +
                            megabytes_text(r.run.memory_kb);
    const std::string near = near_limit(r, lim);
    if (v == verdict_correct && near.empty() && r.attempts.empty())
        return h + "<p>" + run + "; " + points_text(r.check.points) + " points; checker: <code>" +
               escaped(r.check.line) + "</code></p></div>";
    h += "<dl>" + item("run", run);
    if (!near.empty())
        h += item("near the limit", escaped(near));
    h += attempts_item(r);
    h += item("points", points_text(r.check.points));
    h += item("checker", "<code>" + escaped(r.check.line) + "</code>");
    if (v == verdict_wrong || v == verdict_no_number)
        h += item("expected", "<code>" + escaped(r.expected) + "</code>") +
             item("given", "<code>" + escaped(r.given) + "</code>");
    if (const std::string note = output_note(r); !note.empty())
        h += item("note", escaped(note));
    if (v != verdict_correct && !r.run.err_head.empty())
        h += item("standard error (its first 4 KB)", "<pre>" + escaped(r.run.err_head) + "</pre>");
    return h + "</dl></div>";
}

// ---- the submission's details

// The files a program is made of: every regular file of its folder, or the
// one file.
std::vector<std::string> program_files(const submission& s) {
    std::vector<std::string> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(s.path, ec))
        return {s.path};
    for (const auto& e : std::filesystem::directory_iterator(s.path, ec))
        if (e.is_regular_file(ec))
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string command_text(const std::vector<std::string>& argv) {
    std::string t;
    for (const std::string& w : argv) {
        const bool plain = !w.empty() && w.find_first_of(" \t'\"\\$") == std::string::npos;
        t += (t.empty() ? "" : " ") + (plain ? w : "'" + w + "'");
    }
    return t;
}

// Each source file escaped, up to source_max bytes in all.
std::string sources(const submission& s) {
    if (s.lang == nullptr)
        return "<p>An executable: no source to show.</p>";
    std::string h;
    std::size_t left = source_max;
    for (const std::string& path : program_files(s)) {
        const std::string name = std::filesystem::path(path).filename();
        if (left == 0) {
            h += "<h4>" + escaped(name) + "</h4><p>(not shown: the page shows " +
                 std::to_string(source_max / 1024) + " KB of sources at most)</p>";
            continue;
        }
        struct stat st;
        const std::size_t size =
            stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
        const std::string text = file_bytes(path, left);
        left -= text.size();
        h += "<h4>" + escaped(name) + " (" + plural(size, "byte", "bytes") +
             (text.size() < size ? ", the first " + std::to_string(text.size()) + " shown" : "") +
             ")</h4><pre>" + escaped(text) + "</pre>";
    }
    return h;
}

// A submission's details, opened from its name: what it promised and got,
// then its language and compile, then its sources. Other parts of grade
// that say more about a submission add their sections in `more`, shown
// between the compile and the sources.
std::string submission_details(std::size_t k, const submission& s,
                               const std::vector<std::string>& more) {
    const verdict_kind v = final_verdict(s.rows);
    const promise_kind p = promise_of(s);
    std::string h = "<div class=\"pop\" id=\"" + sub_id(k) + "\"><h3>" + escaped(s.name) +
                    ": <span class=\"" + verdict_class(v) + "\">" + verdict_name(v) +
                    "</span></h3><dl>";
    if (!s.folder.empty())
        h += item("its folder", escaped(s.folder) + "/ allows " + allowed_text(s.folder) + ": " +
                                    (p == promise_kept     ? "as promised"
                                     : p == promise_broken ? "<span class=\"bad\">not as "
                                                             "promised</span>"
                                                           : "not known: not every test was run"));
    if (const test_row* r = deciding_row(s))
        h += item("final verdict",
                  std::string(verdict_name(v)) + ", from test " + std::to_string(r->number));
    h += item("points", points_text(points_total(s)));
    h += item("language", s.lang != nullptr ? escaped(s.lang->name) : "an executable");
    if (!s.compile.argv.empty()) {
        h += item("compile", "<code>" + escaped(command_text(s.compile.argv)) + "</code>");
        h += item("compiler's result", escaped(s.compile_why.empty() ? "not run" : s.compile_why));
        if (!s.compile_message.empty())
            h += item("compiler's output (its first 4 KB)",
                      "<pre>" + escaped(s.compile_message) + "</pre>");
    }
    h += item("run", "<code>" + escaped(command_text(s.cmd.argv)) + "</code>");
    h += "</dl>";
    for (const std::string& section : more)
        h += section;
    return h + "<h4>Sources</h4>" + sources(s) + "</div>";
}

// ---- the submission's explanation (grade --explain)

// The largest side whose values the page shows as text to copy; a larger
// image is linked to.
constexpr long side_shown_as_text = 16;

// The mark in a submission's row that it has an explanation, opening its
// details.
std::string explanation_mark(std::size_t k, const submission& s) {
    const explanation& x = s.explained;
    if (!x.made)
        return "";
    const std::string side = std::to_string(x.side);
    return "<a class=\"explained\" href=\"#" + sub_id(k) + "\" title=\"explained: it fails on a " +
           side + " &times; " + side + " image\">" + side + "&times;" + side + "</a>";
}

// The section of a submission's details that shows its explanation: the
// smallest failing image drawn as show draws it (into the page's folder),
// its values to copy (or a link to its file), the answers, and the test it
// was shrunk from. Empty when it has none.
std::string explanation_section(std::size_t k, const submission& s, const std::string& dir) {
    const explanation& x = s.explained;
    if (!x.made)
        return "";
    const std::string in = x.folder + "/tesmara.in";
    const std::string side = std::to_string(x.side);
    std::string h = "<h4 id=\"x" + std::to_string(k) + "\">Explained: it fails on a " + side +
                    " &times; " + side + " image, <span class=\"v-" + x.code + "\">" +
                    escaped(x.verdict) + "</span></h4>";
    const std::string png = "pictures/explained." + std::to_string(k) + ".png";
    std::error_code made;
    std::filesystem::create_directories(dir + "/pictures", made);
    citire_din(in.c_str());
    show_drawn d;
    std::string why;
    if (!made && show_draw((dir + "/" + png).c_str(), 0, in, d, &why))
        h += "<p><a href=\"" + png + "\"><img class=\"shrunk\" alt=\"the " + side + " &times; " +
             side + " image\" src=\"" + png + "\"></a></p>";
    h += "<dl>";
    if (x.side <= side_shown_as_text) {
        std::string text;
        for (const char c : file_bytes(in, 64 * 1024))
            if (c != '\r')
                text += c;
        h += item("the image (tesmara.in)", "<pre>" + escaped(text) + "</pre>");
    } else {
        std::error_code ec;
        const std::filesystem::path rel = std::filesystem::relative(
            in, std::filesystem::absolute(dir, ec).lexically_normal(), ec);
        h +=
            item("the image", "<a href=\"" + escaped(ec ? in : rel.string()) + "\">tesmara.in</a>");
    }
    h += item("expected", "<code>" + escaped(x.expected) + "</code>") +
         item("given", "<code>" + escaped(x.given) + "</code>");
    h += item("shrunk from", "test " + std::to_string(x.test) + " (side " +
                                 std::to_string(x.test_side) + ") in " +
                                 plural(static_cast<std::size_t>(x.trials), "trial", "trials") +
                                 (x.cut_short ? ", cut short by its budget: the smallest found "
                                                "so far"
                                              : ""));
    return h + "</dl>";
}

// ---- the test's details

std::string test_details(const test_case& t, const std::string& folder, const test_picture& pic,
                         std::size_t passed, std::size_t ran) {
    const std::string n = std::to_string(t.number);
    std::string h = "<div class=\"pop\" id=\"t" + n + "\"><h3>test " + n + ": " +
                    escaped(file_head(folder + "/NAME", 200)) + "</h3>";
    if (!pic.small.empty())
        h += "<p><a href=\"" + (pic.full.empty() ? pic.small : pic.full) + "\"><img alt=\"test " +
             n + "\" loading=\"lazy\" src=\"" + pic.small +
             "\"></a><br>the picture opens full size</p>";
    h += "<dl>";
    if (pic.side > 0)
        h += item("side", std::to_string(pic.side)) +
             item("answer", std::to_string(pic.bits) + " bits, " +
                                plural(pic.blocks, "block", "blocks") + " decided");
    else
        h += item("side", "none that can be drawn");
    h += item("expected (tesmara.ok)",
              "<code>" + escaped(file_head(folder + "/tesmara.ok", 40)) + "</code>");
    struct stat st;
    if (stat((folder + "/tesmara.in").c_str(), &st) == 0)
        h += item("tesmara.in", plural(static_cast<std::size_t>(st.st_size), "byte", "bytes"));
    h += item("passed",
              std::to_string(passed) + " of " + std::to_string(ran) + " submissions that ran it");
    return h + "</dl></div>";
}

// ---- the top of the page

std::string legend() {
    std::string h = "<p class=\"legend\">";
    for (int v = verdict_correct; v <= verdict_not_run; ++v)
        h += "<span class=\"" + verdict_class(static_cast<verdict_kind>(v)) + "\">" +
             verdict_code(static_cast<verdict_kind>(v)) + " " +
             verdict_name(static_cast<verdict_kind>(v)) + "</span>";
    return h + "<span class=\"near\">orange frame: near a limit</span><span>~: run again, the "
               "verdict varied with load</span></p>";
}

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
        broken +=
            std::string(broken_count++ == 0 ? "" : ", ") + "<a href=\"#at" + std::to_string(k) +
            "\">" + escaped(s.name) + "</a> (" +
            (r == nullptr       ? std::string("correct on every test")
             : r->compile_error ? std::string("compile error")
                                : verdict_text(*r) + " on test " + std::to_string(r->number)) +
            ")";
    }
    std::string h;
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

std::string cell(std::size_t k, const test_row& r, const box_limits& lim, bool anchor) {
    const verdict_kind v = verdict_of(r);
    const std::string id = anchor ? " id=\"at" + std::to_string(k) + "\"" : "";
    if (!r.checked)
        return "<td class=\"v---\"" + id + " title=\"not run\">--</td>";
    const bool near = !near_limit(r, lim).empty();
    const std::string target = r.compile_error ? sub_id(k) : run_id(k, r.number);
    const std::string title =
        v == verdict_correct && !near ? "" : " title=\"" + escaped(verdict_text(r)) + "\"";
    return "<td class=\"" + verdict_class(v) + (near ? " near" : "") + "\"" + id + title +
           "><a href=\"#" + target + "\">" + verdict_code(v) + varies_mark(r) + "</a></td>";
}

}  // namespace

bool write_html(const std::string& dir, const grade_plan& plan, const std::vector<submission>& subs,
                std::string* err) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *err = errno_text("cannot make " + dir);
        return false;
    }
    std::vector<test_picture> pics;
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
                    style +
                    "</style></head><body><div class=\"page\"><div class=\"top\"><h1>tesmara: "
                    "grading results</h1>";
    h += summary(plan, subs) + "</div>";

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
    for (std::size_t t = 0; t < tests; ++t)
        h += std::string("<td class=\"t") + (passed[t] == 0 && ran[t] > 0 ? " none" : "") + "\">" +
             std::to_string(passed[t]) + "</td>";
    h += "</tr></thead><tbody>";

    std::string pops;
    for (std::size_t k = 0; k < subs.size(); ++k) {
        const submission& s = subs[k];
        if (!s.folder.empty() && (k == 0 || subs[k - 1].folder != s.folder)) {
            std::size_t n = 0, kept = 0;
            for (std::size_t e = k; e < subs.size() && subs[e].folder == s.folder; ++e) {
                ++n;
                kept += promise_of(subs[e]) == promise_kept;
            }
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
        for (const test_row& r : s.rows) {
            h += cell(k, r, plan.lim, &r == decided);
            if (r.checked && !r.compile_error)
                pops += run_details(k, s, r, plan.lim);
        }
        h += "</tr>";
        pops += submission_details(k, s, {explanation_section(k, s, dir)});
    }
    h += "</tbody></table></div>" + pops;
    for (std::size_t t = 0; t < tests; ++t)
        h += test_details(plan.tests[t], plan.tests_dir + "/" + plan.tests[t].folder,
                          t < pics.size() ? pics[t] : test_picture(), passed[t], ran[t]);
    h += "<a class=\"closer\" href=\"#\">close</a></body></html>\n";
    return write_file(dir + "/index.html", h, err);
}
