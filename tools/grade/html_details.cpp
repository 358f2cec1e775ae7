// What opens over the page: a run's details from its cell, a submission's
// (its promise, compile and sources) from its name, a test's (its NAME,
// picture and figures) from its number.
#include "html.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

// A submission's sources shown on the page, all its files together.
constexpr std::size_t source_max = 256 * 1024;

// A test run again: each run's verdict and times, in its details.
std::string attempts_item(const test_row& r) {
    // A test run once gives an empty string, so run_details can append the result without a check
    // and no bare "runs" term appears.
    return r.attempts.empty() ? "" : item("runs", escaped(attempts_text(r)));
}

// What a submission's folder allows, in words: "correct", "wrong answer or no output".
std::string allowed_text(const std::string& folder) {
    std::string t;
    // The loop relies on the order of verdict_kind: it stops at verdict_checker_stopped, which
    // leaves out verdict_not_run, declared after it. A verdict added to the enum past that point
    // would not be listed here.
    for (int v = verdict_correct; v <= verdict_checker_stopped; ++v)
        if (folder_allows(folder, static_cast<verdict_kind>(v)))
            t += std::string(t.empty() ? "" : ", ") + verdict_name(static_cast<verdict_kind>(v));
    return t;
}

// The files a program is made of: every regular file of its folder, or the
// one file.
std::vector<std::string> program_files(const submission& s) {
    std::vector<std::string> files;
    std::error_code ec;
    // A path that is not a directory, or that cannot be looked at, is taken as the one source
    // file. The error_code overloads report through ec, so these failures don't throw.
    if (!std::filesystem::is_directory(s.path, ec))
        return {s.path};
    // Only the folder's own entries are visited, without going down into subfolders.
    for (const auto& e : std::filesystem::directory_iterator(s.path, ec))
        if (e.is_regular_file(ec))
            files.push_back(e.path().string());
    // A directory is read in no particular order; sorting keeps the page the same from run to run
    // and decides which files get the byte budget first.
    std::sort(files.begin(), files.end());
    return files;
}

// Joins the words with spaces for display, putting single quotes around a word that is empty or
// holds a blank, a quote, a backslash or a dollar sign: {"cc", "-o", "my prog"} reads cc -o 'my
// prog'.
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
    // One budget for all the files, spent in sorted order. With files of 200 KB, 100 KB and 10 KB,
    // the first is shown whole, the second for its first 56 KB, and the third by name only.
    std::size_t left = source_max;
    for (const std::string& path : program_files(s)) {
        const std::string name = std::filesystem::path(path).filename();
        if (left == 0) {
            h += "<h4>" + escaped(name) + "</h4><p>(not shown: the page shows " +
                 std::to_string(source_max / 1024) + " KB of sources at most)</p>";
            continue;
        }
        struct stat st;
        // The size on disk, for the heading and to tell whether the text below was cut; the text
        // itself is bounded by `left`, not by this.
        const std::size_t size =
            stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
        const std::string text = file_bytes(path, left);
        // file_bytes returns at most `left` bytes, so this unsigned subtraction cannot wrap.
        left -= text.size();
        // The text is cut before it is escaped, so the budget counts bytes of the file and a cut
        // never splits an escape sequence.
        h += "<h4>" + escaped(name) + " (" + plural(size, "byte", "bytes") +
             (text.size() < size ? ", the first " + std::to_string(text.size()) + " shown" : "") +
             ")</h4><pre>" + escaped(text) + "</pre>";
    }
    return h;
}

}  // namespace

// Opens the div with the id from run_id, which links must use too. Both returns close it, so any
// new early return must do the same.
std::string run_details(std::size_t sub, const submission& s, const test_row& r,
                        const box_limits& lim) {
    const verdict_kind v = verdict_of(r);
    std::string h = "<div class=\"pop\" id=\"" + run_id(sub, r.number) + "\"><h3>" +
                    escaped(s.name) + ", test " + std::to_string(r.number) + ": <span class=\"" +
                    verdict_class(v) + "\">" + escaped(verdict_text(r)) + "</span></h3>";
    // Escaped here once, since both the short and the long form insert it as markup.
    const std::string run = escaped(describe(r.run)) + "; CPU " + seconds_text(r.run.cpu_ms) +
                            ", wall " + seconds_text(r.run.wall_ms) + ", memory " +
                            megabytes_text(r.run.memory_kb);
    const std::string near = near_limit(r, lim);
    // A correct run gets the long form when there is more to tell: one at 0.950 s of a 1.000 s
    // limit, or one that was run again, skips this return.
    if (v == verdict_correct && near.empty() && r.attempts.empty())
        return h + "<p>" + run + "; " + points_text(r.check.points) + " points; checker: <code>" +
               escaped(r.check.line) + "</code></p></div>";
    h += "<dl>" + item("run", run);
    if (!near.empty())
        h += item("near the limit", escaped(near));
    h += attempts_item(r);
    h += item("points", points_text(r.check.points));
    h += item("checker", "<code>" + escaped(r.check.line) + "</code>");
    // These are the two verdicts where an answer was given and judged wrong, so the two can be set
    // side by side.
    if (v == verdict_wrong || v == verdict_no_number)
        h += item("expected", "<code>" + escaped(r.expected) + "</code>") +
             item("given", "<code>" + escaped(r.given) + "</code>");
    if (const std::string note = output_note(r); !note.empty())
        h += item("note", escaped(note));
    // Correct runs reach this point too, when near a limit or run again; their standard error is
    // left out.
    if (v != verdict_correct && !r.run.err_head.empty())
        h += item("standard error (its first 4 KB)", "<pre>" + escaped(r.run.err_head) + "</pre>");
    return h + "</dl></div>";
}

// Values are passed to item with tags already in them, so text from outside, such as names,
// commands and compiler messages, is escaped here first.
std::string submission_details(std::size_t k, const submission& s,
                               const std::vector<std::string>& more) {
    const verdict_kind v = final_verdict(s.rows);
    const promise_kind p = promise_of(s);
    std::string h = "<div class=\"pop\" id=\"" + sub_id(k) + "\"><h3>" + escaped(s.name) +
                    ": <span class=\"" + verdict_class(v) + "\">" + verdict_name(v) +
                    "</span></h3><dl>";
    // A single program given by itself has no folder, hence no promise to report.
    if (!s.folder.empty())
        h += item("its folder", escaped(s.folder) + "/ allows " + allowed_text(s.folder) + ": " +
                                    (p == promise_kept     ? "as promised"
                                     : p == promise_broken ? "<span class=\"bad\">not as "
                                                             "promised</span>"
                                                           : "not known: not every test was run"));
    // deciding_row is null when every test was correct, and the line is then left out.
    if (const test_row* r = deciding_row(s))
        h += item("final verdict",
                  std::string(verdict_name(v)) + ", from test " + std::to_string(r->number));
    h += item("points", points_text(points_total(s)));
    h += item("language", s.lang != nullptr ? escaped(s.lang->name) : "an executable");
    // An empty compile command means there was no compile to report. With a command but no
    // recorded result, the result reads "not run".
    if (!s.compile.argv.empty()) {
        h += item("compile", "<code>" + escaped(command_text(s.compile.argv)) + "</code>");
        h += item("compiler's result", escaped(s.compile_why.empty() ? "not run" : s.compile_why));
        if (!s.compile_message.empty())
            h += item("compiler's output (its first 4 KB)",
                      "<pre>" + escaped(s.compile_message) + "</pre>");
    }
    h += item("run", "<code>" + escaped(command_text(s.cmd.argv)) + "</code>");
    h += "</dl>";
    // The sections go in as they are, outside the list closed above, so each must be complete,
    // escaped markup.
    for (const std::string& section : more)
        h += section;
    return h + "<h4>Sources</h4>" + sources(s) + "</div>";
}

// `folder` is the test's own folder, from which NAME, tesmara.ok and tesmara.in are read; the
// counts and the picture come from the caller.
std::string test_details(const test_case& t, const std::string& folder, const test_picture& pic,
                         std::size_t passed, std::size_t ran) {
    const std::string n = std::to_string(t.number);
    std::string h = "<div class=\"pop\" id=\"t" + n + "\"><h3>test " + n + ": " +
                    escaped(file_head(folder + "/NAME", 200)) + "</h3>";
    // Without a full-size picture the link falls back to the thumbnail; without a thumbnail there
    // is no picture at all.
    if (!pic.small.empty())
        h += "<p><a href=\"" + (pic.full.empty() ? pic.small : pic.full) + "\"><img alt=\"test " +
             n + "\" loading=\"lazy\" src=\"" + pic.small +
             "\"></a><br>the picture opens full size</p>";
    h += "<dl>";
    // A side of 0 means nothing could be drawn, so the bits and blocks carry no figures worth
    // showing.
    if (pic.side > 0)
        h += item("side", std::to_string(pic.side)) +
             item("answer", std::to_string(pic.bits) + " bits, " +
                                plural(pic.blocks, "block", "blocks") + " decided");
    else
        h += item("side", "none that can be drawn");
    h += item("expected (tesmara.ok)",
              "<code>" + escaped(file_head(folder + "/tesmara.ok", 40)) + "</code>");
    struct stat st;
    // When the size cannot be read the entry is dropped, rather than shown as 0 bytes.
    if (stat((folder + "/tesmara.in").c_str(), &st) == 0)
        h += item("tesmara.in", plural(static_cast<std::size_t>(st.st_size), "byte", "bytes"));
    h += item("passed",
              std::to_string(passed) + " of " + std::to_string(ran) + " submissions that ran it");
    return h + "</dl></div>";
}
