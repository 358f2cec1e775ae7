// A program as grade and stress take it: found by its files, laid out in
// the box's scratch folder, its sources compiled in a box of their own.
#include "program.h"

#include "language_entry.h"

#include "io.h"
#include "shown.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A link is followed to what it names. The S_ISREG test keeps folders out, as X_OK on a folder
// only means that it may be searched.
bool executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Whether the command a language starts is installed where the box looks:
// in a folder of its PATH.
bool installed(const std::string& command) {
    // A command under {path} is one of the program's own files, which the box has yet to place, so
    // there is nothing to look for here.
    if (command.rfind("{path}", 0) == 0)
        return true;
    // A slash makes the command a path of its own, for which no folder of PATH is searched.
    if (command.find('/') != std::string::npos)
        return access(command.c_str(), X_OK) == 0;
    for (const char* dir : box_path_dirs)
        if (access((std::string(dir) + "/" + command).c_str(), X_OK) == 0)
            return true;
    return false;
}

}  // namespace

// realpath resolves links but fails for a path that does not exist; the fallback then works on the
// text alone, so that "out/../x" seen from /w becomes "/w/x". If that fails too, p comes back as
// it was given.
std::string absolute(const std::string& p) {
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf) != nullptr)
        return buf;
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(p, ec);
    return ec ? p : whole.lexically_normal().string();
}

std::string self_dir() {
    char self[PATH_MAX];
    // readlink writes no terminating zero, so one byte of the buffer is held back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return ".";
    self[n] = '\0';
    return std::filesystem::path(self).parent_path();
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> sorted_entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With `ec`, a folder that cannot be opened gives an end iterator instead of throwing, and the
    // list stays empty.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename());
    // A folder is listed in no set order; sorting makes the result the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

bool load_languages(const std::string& path, std::vector<language>& langs, std::string* err) {
    if (!path.empty())
        return read_languages(path, langs, err);
    return languages_of_entries(built_language_entries(), own_languages_name, langs, err);
}

box_limits default_compile_limits() {
    box_limits lim;
    lim.time_ms = 30000;
    // 61000 ms here: a compiler that waits without using CPU time is still ended.
    lim.wall_ms = 2 * lim.time_ms + 1000;
    lim.memory_mb = 1024;
    lim.processes = 128;
    lim.file_mb = lim.box_mb = 64;
    return lim;
}

bool find_program(const std::vector<language>& langs, const std::string& path, program_files& p,
                  std::string* why) {
    p.path = absolute(path);
    std::string dir = p.path;
    std::vector<std::string> names;
    if (is_folder(p.path)) {
        for (const std::string& n : sorted_entries(p.path)) {
            struct stat st;
            if (stat((p.path + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                names.push_back(n);
        }
    } else {
        const std::filesystem::path f(p.path);
        dir = f.parent_path();
        names.push_back(f.filename());
    }
    // is_folder is asked first so that the errno reported below is the one access left.
    if (!is_folder(p.path) && access(p.path.c_str(), R_OK) != 0) {
        *why = std::string("it cannot be read: ") + std::strerror(errno);
        return false;
    }
    // The language is tried before the executable bit, so a script that is both runs by its
    // language's commands. p keeps a pointer to the language, not a copy, which must therefore
    // outlive p.
    p.lang = detect_language(langs, dir, names, p.sources);
    if (p.lang != nullptr || executable_file(p.path))
        return true;
    *why = is_folder(p.path) ? "a folder holding no source of a known language"
                             : "neither an executable nor a source of a known language";
    return false;
}

bool program_commands(const std::string& name, long memlim_mb, program_files& p, std::string* err) {
    if (p.lang == nullptr)
        return true;
    const language& l = *p.lang;
    if (!expand_command(l.run, p.sources, memlim_mb, p.cmd.argv, err) ||
        (!l.compile.empty() &&
         !expand_command(l.compile, p.sources, memlim_mb, p.compile.argv, err))) {
        *err = "language " + l.key + " (" + l.name + "): " + *err;
        return false;
    }
    // The compiler is looked for first, so it is the one named when both are absent. The address
    // of argv tells the two apart in the message.
    for (const std::vector<std::string>* argv : {&p.compile.argv, &p.cmd.argv})
        if (!argv->empty() && !installed(argv->front())) {
            *err = name + " is " + l.name + ", whose " +
                   (argv == &p.compile.argv ? "compiler" : "interpreter") + " '" + argv->front() +
                   "' is not installed";
            return false;
        }
    return true;
}

bool lay_out_program(const box_setup& box, const std::string& name, long memlim_mb, int index,
                     program_files& p, std::string* err) {
    const std::string k = std::to_string(index);
    if (p.lang == nullptr)
        return box_add_program(box, p.path, index, p.cmd, err);
    // The commands are made before any folder is added, so a bad entry or an absent compiler
    // leaves no files behind.
    if (!program_commands(name, memlim_mb, p, err))
        return false;
    std::string src;
    if (!box_add_folder(box, "src." + k, src, err))
        return false;
    const bool folder = is_folder(p.path);
    const std::string from = folder ? p.path : std::filesystem::path(p.path).parent_path().string();
    // From a folder every file is copied, not just p.sources, so that sources find the headers or
    // data beside them; its subfolders are skipped below.
    const std::vector<std::string> names = folder ? sorted_entries(p.path) : p.sources;
    for (const std::string& n : names)
        if (!is_folder(from + "/" + n) && !copy_file(from + "/" + n, src + "/" + n, err))
            return false;
    const language& l = *p.lang;
    p.cmd.files = src;
    if (l.compile.empty())
        return true;
    p.compile.files = src;
    p.compile.compile = true;
    if (!box_add_folder(box, "built." + k, p.compile.result, err))
        return false;
    // A compiled program runs from the result folder, which replaces the sources' folder set
    // above: for index 0, built.0 instead of src.0.
    p.cmd.files = p.compile.result;
    return true;
}

bool compile_failed(const run_outcome& o) {
    return (o.end != run_exited || o.status != 0) && o.end != run_interrupted;
}

void take_compile(const run_outcome& o, program_files& p) {
    p.compile_failed = compile_failed(o);
    p.compile_why = describe(o);
    p.compile_message = o.err_head;
}

namespace {

// Whether `l`'s runtime starts at a memory limit of `mb`.
bool starts_at(const box_setup& box, box_limits lim, const language& l, long mb, bool* started,
               std::string* err) {
    box_command cmd;
    if (!expand_command(l.starts, {}, mb, cmd.argv, err))
        return false;
    // The box is held to the same limit that the command was given for {memlim}. `lim` is a copy,
    // so the caller's limits stay as they were.
    lim.memory_mb = mb;
    box_pool pool(box, 1);
    run_outcome o;
    // False means that the box failed; a runtime that does not start is no error and is told by
    // *started.
    if (!pool_run_one(pool, lim, cmd, "", "", o, err))
        return false;
    *started = o.end == run_exited && o.status == 0;
    return true;
}

}  // namespace

bool runtime_starts(const box_setup& box, const box_limits& lim, const language& l, long* least,
                    std::string* err) {
    *least = 0;
    if (l.starts.empty() || !box.contained || box.cgroup != 0 || lim.memory_mb == 0)
        return true;
    bool started = false;
    if (!starts_at(box, lim, l, lim.memory_mb, &started, err))
        return false;
    if (started)
        return true;
    // Doubled until it starts, then narrowed to a multiple of 64 MB.
    long low = lim.memory_mb, high = -1;
    for (long mb = std::max(64L, lim.memory_mb * 2); high < 0 && mb <= 16384; mb *= 2) {
        if (!starts_at(box, lim, l, mb, &started, err))
            return false;
        (started ? high : low) = mb;
    }
    // Here `low` is a limit that failed and `high` one that worked. With a limit of 256 and a
    // runtime needing 700, doubling leaves 512 and 1024; then 768 starts, 640 fails, 704 starts,
    // and *least is 704. If no limit worked, high is still -1 and the loop is skipped.
    while (high > 0 && high - low > 64) {
        const long mid = (low + high) / 2 / 64 * 64;
        // Rounding down can bring mid to low or under it: 70 and 140 give 105, rounded to 64.
        // Going on would only try a limit already known to be too small.
        if (mid <= low)
            break;
        if (!starts_at(box, lim, l, mid, &started, err))
            return false;
        (started ? high : low) = mid;
    }
    *least = high;
    return true;
}

bool compile_program(const box_setup& box, const box_limits& lim, program_files& p,
                     std::string* err) {
    if (p.compile.argv.empty())
        return true;
    box_pool pool(box, 1);
    run_outcome o;
    if (!pool_run_one(pool, lim, p.compile, "", "", o, err))
        return false;
    // A compile that fails still returns true, so callers must look at p.compile_failed as well as
    // the result.
    take_compile(o, p);
    return true;
}

std::string compile_lines(const program_files& p, const std::string& where) {
    std::string t;
    int lines = 0, more = 0;
    const std::string& m = p.compile_message;
    for (std::size_t at = 0; at < m.size();) {
        std::size_t end = m.find('\n', at);
        // A last line without a newline ends with the text; a final newline adds no empty line, so
        // "a\nb\n" counts as two.
        if (end == std::string::npos)
            end = m.size();
        if (lines < 10)
            t += printable(std::string_view(m).substr(at, end - at)) + "\n";
        else
            ++more;
        ++lines;
        at = end + 1;
    }
    // With 12 lines, ten are shown and this adds "(2 more lines)", with `where` inside the
    // brackets when it is given.
    if (more > 0)
        t += "(" + std::to_string(more) + " more line" + (more == 1 ? "" : "s") +
             (where.empty() ? "" : " " + where) + ")\n";
    return t;
}
