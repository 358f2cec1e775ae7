// A page of its own: the summary, a row per test and submission, and the
// picture of every test as `show` draws it, embedded, so the page needs
// nothing beside it.
#include "grade.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The test drawn by `show`, as a PNG's bytes; empty when it cannot be.
std::string picture(const std::string& show, const std::string& input, const std::string& png) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        char* argv[] = {const_cast<char*>(show.c_str()), const_cast<char*>(input.c_str()),
                        const_cast<char*>(png.c_str()), nullptr};
        execv(show.c_str(), argv);
        _exit(127);
    }
    int st = 0;
    while (pid > 0 && waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    const std::string bytes = pid > 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0 ? read_all(png) : "";
    unlink(png.c_str());
    return bytes;
}

const char style[] =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;margin:1em 0}"
    "td,th{border:1px solid #bbb;padding:.25em .6em;text-align:left;vertical-align:top}"
    "th{background:#eee}.num{text-align:right;font-variant-numeric:tabular-nums}"
    ".correct{background:#d8f5d8}.bad{background:#fbd9d3}.judge{background:#f9e79f}"
    ".tests{display:flex;flex-wrap:wrap;gap:1em}.tests figure{margin:0}"
    ".tests img{width:180px;height:180px;image-rendering:pixelated;border:1px solid #888}"
    "code{font-size:90%}";

const char* row_class(verdict_kind v) {
    if (v == verdict_correct)
        return "correct";
    return v == verdict_checker_stopped ? "judge" : "bad";
}

std::string cell(const std::string& text, const char* cls = "") {
    return std::string("<td") + (*cls != '\0' ? std::string(" class=\"") + cls + "\"" : "") + ">" +
           escaped(text) + "</td>";
}

std::string summary(const std::vector<submission>& subs) {
    std::string h = "<h2>Submissions</h2><table><tr><th>submission</th><th>folder</th>"
                    "<th>final verdict</th><th>as promised</th><th>correct</th>"
                    "<th>points</th></tr>";
    for (const submission& s : subs) {
        const verdict_kind v = final_verdict(s.rows);
        long total = 0;
        int correct = 0, ran = 0;
        for (const test_row& r : s.rows)
            if (r.checked) {
                total += r.check.points;
                correct += verdict_of(r) == verdict_correct;
                ++ran;
            }
        const bool promised = s.folder.empty() || folder_allows(s.folder, v);
        h += "<tr>" + cell(s.name) + cell(s.folder.empty() ? "-" : s.folder) +
             cell(verdict_name(v), row_class(v)) +
             cell(s.folder.empty() ? "-"
                  : promised       ? "yes"
                                   : "NO",
                  promised ? "" : "bad") +
             cell(std::to_string(correct) + " of " + std::to_string(ran), "num") +
             cell(points_text(total), "num") + "</tr>";
    }
    return h + "</table>";
}

std::string results(const std::vector<submission>& subs) {
    std::string h = "<h2>Results</h2><table><tr><th>test</th><th>submission</th>"
                    "<th>verdict</th><th>CPU</th><th>wall</th><th>memory</th>"
                    "<th>points</th><th>checker</th><th>expected</th><th>given</th></tr>";
    for (const submission& s : subs)
        for (const test_row& r : s.rows) {
            if (!r.checked)
                continue;
            const verdict_kind v = verdict_of(r);
            const bool side_by_side = v == verdict_wrong;
            h += "<tr>" + cell(std::to_string(r.number), "num") + cell(s.name) +
                 cell(verdict_text(r), row_class(v)) + cell(seconds_text(r.run.cpu_ms), "num") +
                 cell(seconds_text(r.run.wall_ms), "num") +
                 cell(megabytes_text(r.run.memory_kb), "num") +
                 cell(points_text(r.check.points), "num") + "<td><code>" + escaped(r.check.line) +
                 "</code></td>" + cell(side_by_side ? r.expected : "") +
                 cell(side_by_side ? r.given : "") + "</tr>";
        }
    return h + "</table>";
}

}  // namespace

bool write_html(const std::string& dir, const std::string& show, const grade_plan& plan,
                const std::vector<submission>& subs, std::string* err) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *err = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    std::string h = std::string("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                                "<title>tesmara: grading results</title><style>") +
                    style + "</style></head><body><h1>tesmara: grading results</h1>";
    h += "<p>" + std::to_string(plan.tests.size()) + " tests, " + std::to_string(subs.size()) +
         " submission" + (subs.size() == 1 ? "" : "s") + "; time limit " +
         seconds_text(plan.lim.time_ms) + " CPU, memory limit " +
         std::to_string(plan.lim.memory_mb) + " MB.</p>";
    h += summary(subs) + results(subs) + "<h2>Tests</h2><div class=\"tests\">";
    for (const test_case& t : plan.tests) {
        const std::string input = plan.tests_dir + "/" + t.folder + "/tesmara.in";
        const std::string png = picture(show, input, plan.box->scratch + "/picture.png");
        const std::string expected = file_head(plan.tests_dir + "/" + t.folder + "/tesmara.ok", 40);
        h += "<figure>";
        h += png.empty() ? std::string("<p>(no picture)</p>")
                         : "<img alt=\"test " + std::to_string(t.number) +
                               "\" src=\"data:image/png;base64," + base64(png) + "\">";
        h += "<figcaption>test " + std::to_string(t.number) + ": " + escaped(expected) +
             " bits</figcaption></figure>";
    }
    h += "</div></body></html>\n";
    const std::string path = dir + "/index.html";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(h.data(), 1, h.size(), f) == h.size();
    if (f != nullptr && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        *err = "cannot write " + path;
    return ok;
}
