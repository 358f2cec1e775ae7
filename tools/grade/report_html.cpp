// A page of its own, needing nothing beside it: a matrix of tests down and
// submissions across, each cell coloured by its verdict and opening its
// run's details over the page (by :target, with no script), and each test's
// NAME and picture (as show draws it, embedded once, opening full size).
#include "grade.h"
#include "io.h"
#include "os.h"

#include "citire.h"
#include "grid.h"
#include "show.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t k = 0; k < bytes.size(); k += 3) {
        unsigned v = static_cast<unsigned char>(bytes[k]) << 16;
        if (k + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[k + 1]) << 8;
        if (k + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[k + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += k + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += k + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

std::string read_all(const std::string& path) {
    std::string s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return s;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// The test drawn as show draws it, as a PNG's bytes; empty when the solver
// reads no side it can draw.
std::string picture(const std::string& input, const std::string& png) {
    citire_din(input.c_str());
    if (l < 1 || l > latura_max)
        return "";
    show_drawn d;
    std::string err;
    const std::string bytes = show_draw(png.c_str(), 0, input, d, &err) ? read_all(png) : "";
    unlink(png.c_str());
    return bytes;
}

const char style[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table.matrix{border-collapse:collapse;margin:1em 0}"
    ".matrix td,.matrix th{border:1px solid #bbb;padding:.2em .4em;vertical-align:middle}"
    ".matrix thead th{background:#eee;font-weight:normal;font-size:90%}"
    ".matrix th.test{position:sticky;left:0;z-index:1;background:#f6f6f6;text-align:left;"
    "font-weight:normal;max-width:16em}"
    ".matrix th.test:has(.pic:target){z-index:20}"
    ".total{font-weight:bold}"
    ".matrix td.cell{text-align:center;font-size:85%;min-width:4.5em;padding:0}"
    ".cell a{display:block;padding:.3em .2em;color:inherit;text-decoration:none}"
    ".cell a:hover{outline:2px solid #333}"
    ".num{text-align:right;font-variant-numeric:tabular-nums}"
    ".folder{color:#666;font-size:85%}"
    ".v-AC{background:#c9efc9}.v-WA{background:#f7c1b5}.v-NO{background:#f9dcb0}"
    ".v-TLE,.v-WLE{background:#d9c9f2}.v-MLE,.v-OLE{background:#c7dcf5}"
    ".v-RTE{background:#f2b8d2}.v-CE{background:#d6d6d6}.v-JE{background:#f9e79f}"
    ".near{box-shadow:inset 0 0 0 3px #e69500}"
    ".bad{color:#b00;font-weight:bold}"
    ".pic{display:inline-block}.pic img{width:56px;height:auto;vertical-align:middle;"
    "border:1px solid #888;image-rendering:pixelated}"
    ".pic .close,.pop{display:none}"
    ".pic:target{position:fixed;inset:0;z-index:10;background:rgba(0,0,0,.8);overflow:auto;"
    "text-align:center;padding:1em}"
    ".pic:target img{width:auto;max-width:none;border:0}"
    ".pic:target .close,.pop .close{display:block;color:#fff;margin:.5em}"
    ".pop:target{display:block;position:fixed;inset:0;z-index:5;background:rgba(0,0,0,.45)}"
    ".card{background:#fff;max-width:52em;margin:6vh auto;padding:1em 1.5em;max-height:80vh;"
    "overflow:auto;border-radius:4px}"
    ".card .close{color:#06c;float:right}"
    ".card dt{font-weight:bold;margin-top:.5em}.card dd{margin-left:1em}"
    "pre{background:#f4f4f4;padding:.5em;white-space:pre-wrap;max-height:20em;overflow:auto}"
    ".legend span{display:inline-block;padding:.1em .5em;margin:.1em;border:1px solid #bbb}";

// One place for a verdict's colour: its code.
std::string verdict_class(verdict_kind v) {
    return std::string("v-") + verdict_code(v);
}

std::string id_of(std::size_t sub, long test) {
    return "r" + std::to_string(sub) + "-" + std::to_string(test);
}

// The folder above the name, the name below it.
std::string header(const submission& s) {
    const std::size_t slash = s.name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : s.name.substr(0, slash + 1);
    const std::string name = s.name.substr(slash == std::string::npos ? 0 : slash + 1);
    return "<th scope=\"col\" class=\"sub\"><span class=\"folder\">" + escaped(folder) +
           "</span><br>" + escaped(name) + "</th>";
}

std::string cell(std::size_t sub, const test_row& r, const box_limits& lim) {
    const verdict_kind v = verdict_of(r);
    const bool near = !near_limit(r, lim).empty();
    const std::string target = r.compile_error ? "c" + std::to_string(sub) : id_of(sub, r.number);
    std::string text = verdict_code(v);
    if (r.checked && !r.compile_error)
        text += "<br>" + seconds_text(r.run.cpu_ms);
    if (near)
        text += " !";
    return "<td class=\"cell " + verdict_class(v) + (near ? " near" : "") + "\"><a href=\"#" +
           target + "\" title=\"" + escaped(verdict_text(r)) + "\">" + text + "</a></td>";
}

std::string item(const char* term, const std::string& value) {
    return std::string("<dt>") + term + "</dt><dd>" + value + "</dd>";
}

// A run's details, shown over the page when its cell is clicked.
std::string details(std::size_t sub, const submission& s, const test_row& r,
                    const box_limits& lim) {
    const verdict_kind v = verdict_of(r);
    std::string h = "<div class=\"pop\" id=\"" + id_of(sub, r.number) +
                    "\"><div class=\"card\"><a class=\"close\" href=\"#\">close</a><h3>" +
                    escaped(s.name) + ", test " + std::to_string(r.number) + ": <span class=\"" +
                    verdict_class(v) + "\">" + escaped(verdict_text(r)) + "</span></h3><dl>";
    h += item("run", escaped(describe(r.run)) + "; CPU " + seconds_text(r.run.cpu_ms) + ", wall " +
                         seconds_text(r.run.wall_ms) + ", memory " +
                         megabytes_text(r.run.memory_kb));
    const std::string near = near_limit(r, lim);
    if (!near.empty())
        h += item("near the limit", escaped(near));
    h += item("points", points_text(r.check.points));
    h += item("checker", "<code>" + escaped(r.check.line) + "</code>");
    if (v == verdict_wrong || v == verdict_no_number)
        h += item("expected", "<code>" + escaped(r.expected) + "</code>") +
             item("given", "<code>" + escaped(r.given) + "</code>");
    if (const std::string note = output_note(r); !note.empty())
        h += item("note", escaped(note));
    if (v != verdict_correct && !r.run.err_head.empty())
        h += item("standard error (its first 4 KB)", "<pre>" + escaped(r.run.err_head) + "</pre>");
    return h + "</dl></div></div>";
}

std::string compile_errors(const std::vector<submission>& subs) {
    std::string h;
    for (std::size_t k = 0; k < subs.size(); ++k) {
        const submission& s = subs[k];
        if (!s.compile_failed)
            continue;
        h += "<div class=\"pop\" id=\"c" + std::to_string(k) +
             "\"><div class=\"card\"><a class=\"close\" href=\"#\">close</a><h3>" +
             escaped(s.name) + ": <span class=\"v-CE\">compile error</span></h3><p>" +
             escaped(s.lang != nullptr ? s.lang->name : "") + ", " + escaped(s.compile_why) +
             "; the compiler's first lines:</p><pre>" + escaped(s.compile_message) +
             "</pre></div></div>";
    }
    return h;
}

std::string legend() {
    std::string h = "<p class=\"legend\">";
    for (const verdict_kind v : {verdict_correct, verdict_wrong, verdict_no_output,
                                 verdict_cpu_limit, verdict_memory_limit, verdict_runtime_error,
                                 verdict_compile_error, verdict_checker_stopped})
        h += "<span class=\"" + verdict_class(v) + "\">" + verdict_code(v) + " " + verdict_name(v) +
             "</span>";
    return h + "<span class=\"near\">! near a limit</span></p>";
}

}  // namespace

bool write_html(const std::string& dir, const grade_plan& plan, const std::vector<submission>& subs,
                std::string* err) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *err = errno_text("cannot make " + dir);
        return false;
    }
    std::string h = std::string("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                                "<title>tesmara: grading results</title><style>") +
                    style + "</style></head><body><h1>tesmara: grading results</h1>";
    h += "<p>" + std::to_string(plan.tests.size()) + " test" + (plan.tests.size() == 1 ? "" : "s") +
         ", " + std::to_string(subs.size()) + " submission" + (subs.size() == 1 ? "" : "s") +
         "; time limit " + seconds_text(plan.lim.time_ms) + " CPU, memory limit " +
         std::to_string(plan.lim.memory_mb) + " MB; io " + escaped(io_text(plan)) +
         ". A cell opens its run's details; a picture opens full size.</p>" + legend();
    h += "<table class=\"matrix\"><thead><tr><th class=\"test\">test</th>";
    for (const submission& s : subs)
        h += header(s);
    h += "</tr><tr><th class=\"test\">final verdict</th>";
    for (const submission& s : subs) {
        const verdict_kind v = final_verdict(s.rows);
        const bool promised = s.folder.empty() || folder_allows(s.folder, v);
        h += "<td class=\"cell " + verdict_class(v) + "\">" + verdict_code(v) +
             (promised ? "" : "<br><span class=\"bad\">not as promised</span>") + "</td>";
    }
    h += "</tr><tr><th class=\"test\">points</th>";
    for (const submission& s : subs)
        h += "<td class=\"num total\">" + points_text(points_total(s)) + "</td>";
    h += "</tr></thead><tbody>";
    std::string pops;
    for (const test_case& t : plan.tests) {
        const std::string folder = plan.tests_dir + "/" + t.folder;
        const std::string png = picture(folder + "/tesmara.in", plan.box->scratch + "/picture.png");
        const std::string name = file_head(folder + "/NAME", 120);
        const std::string n = std::to_string(t.number);
        h += "<tr><th scope=\"row\" class=\"test\">";
        if (!png.empty())
            h += "<div class=\"pic\" id=\"p" + n + "\"><a href=\"#p" + n + "\"><img alt=\"test " +
                 n + "\" src=\"data:image/png;base64," + base64(png) +
                 "\"></a><a class=\"close\" href=\"#\">close</a></div> ";
        h += "<b>" + n + "</b> " + escaped(name) + "</th>";
        for (std::size_t k = 0; k < subs.size(); ++k) {
            const test_row* r = nullptr;
            for (const test_row& row : subs[k].rows)
                if (row.number == t.number && row.checked)
                    r = &row;
            if (r == nullptr) {
                h += "<td class=\"cell\">--</td>";
                continue;
            }
            h += cell(k, *r, plan.lim);
            if (!r->compile_error)
                pops += details(k, subs[k], *r, plan.lim);
        }
        h += "</tr>";
    }
    h += "</tbody></table>" + pops + compile_errors(subs) + "</body></html>\n";
    const std::string path = dir + "/index.html";
    return write_file(path, h, err);
}
