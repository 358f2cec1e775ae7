// The whole checker program over arbitrary answer files, report files and
// argument, run in a temporary directory: its console text, exit status and
// every file it leaves must be what the plain model in grade_model.h says,
// so every run ends with exactly one verdict line or one stop line, and a
// verdict adds exactly one line to each report file.
//
// Input: a byte of which files exist (bit 0 "tesmara.ok", 1 "tesmara.out",
// 2 "PUNCTAJ.TXT", 3 "borderou.rez", 4 a second parameter given; bit 5 spells
// the answer files in upper case, bit 6 the report files in another case), a
// byte of which of them are directories instead (bits 0 to 3), then the
// arguments after the first (separated by bytes 0) and the four files'
// bytes, separated by bytes 255.
#include "files.h"
#include "fuzz_check.h"
#include "grade_model.h"
#include "run.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef CHECKER_EXE
#error CHECKER_EXE must name the built checker
#endif

namespace {

const char* const names[] = {"tesmara.ok", "tesmara.out", "PUNCTAJ.TXT", "borderou.rez"};
const char* const other_case[] = {"TESMARA.OK", "TESMARA.OUT", "punctaj.txt", "BORDEROU.REZ"};

bool same_name(const std::string& p, const std::string& q) {
    if (p.size() != q.size())
        return false;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(p[i])) !=
            std::tolower(static_cast<unsigned char>(q[i])))
            return false;
    return true;
}

std::string work_dir;  // where the checker runs

void clear_dir() {
    for (const auto& d : std::filesystem::directory_iterator(work_dir)) {
        std::error_code ec;
        std::filesystem::remove_all(d.path(), ec);
    }
}

void lay(const char* name, const item& it) {
    const std::string path = work_dir + "/" + name;
    if (it.k == what::dir)
        mkdir(path.c_str(), 0755);
    else if (it.k == what::file)
        write_file(path, it.bytes);
}

// The entry whose name is `name` whatever its letter case.
item found(const char* name) {
    std::string path;
    for (const auto& d : std::filesystem::directory_iterator(work_dir))
        if (same_name(d.path().filename().string(), name))
            path = d.path().string();
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return {what::dir, ""};
    return {what::file, read_file(path)};
}

std::string show(const item& it) {
    return it.k == what::absent ? "(absent)"
           : it.k == what::dir  ? "(directory)"
                                : fuzz_show(it.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A sanitized checker looks for leaks at its exit, which doubles the cost
    // of a run and finds nothing in a program that ends by exit().
    const char* old = std::getenv("ASAN_OPTIONS");
    const std::string opts = std::string(old != nullptr ? old : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", opts.c_str(), 1);
    work_dir = fuzz_temp_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const unsigned there = size > 0 ? data[0] : 0;
    const unsigned dirs = size > 1 ? data[1] : 0;
    std::vector<std::string> fields(1);
    for (std::size_t i = 2; i < size; ++i) {
        if (data[i] == 255)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    fields.resize(5);
    grade_input in;
    in.args.push_back("tesmara");
    if (there & 16) {
        // Bytes 0 split the argument text into separate arguments.
        std::size_t p = 0;
        for (std::size_t q; (q = fields[0].find('\0', p)) != std::string::npos; p = q + 1)
            in.args.push_back(fields[0].substr(p, q - p));
        in.args.push_back(fields[0].substr(p));
    }
    item* const items[] = {&in.ok, &in.out, &in.punctaj, &in.borderou};
    clear_dir();
    for (int k = 0; k < 4; ++k) {
        if (there & (1u << k))
            *items[k] = (dirs & (1u << k)) ? item{what::dir, ""} : item{what::file, fields[1 + k]};
        lay((there & (k < 2 ? 32u : 64u)) ? other_case[k] : names[k], *items[k]);
    }

    const run_result r = run_program(CHECKER_EXE, in.args, work_dir);
    const grade_expect e = model_grade(in);

    std::string shown = "input " + fuzz_show(data, size) + "\nconsole " + fuzz_show(r.out) +
                        "\nmodel   " + fuzz_show(e.console) + "\nstatus " +
                        std::to_string(r.status) + " signal " + std::to_string(r.signal) +
                        ", the model " + std::to_string(e.status);
    fuzz_expect(r.signal == 0, "the checker was killed by a signal", shown);
    fuzz_expect(model_console_matches(r.out, e.console), "the console differs from the model",
                shown);
    fuzz_expect(r.status == e.status, "the exit status differs from the model", shown);
    const item punctaj = found("PUNCTAJ.TXT");
    const item borderou = found("borderou.rez");
    shown += "\nPUNCTAJ.TXT " + show(punctaj) + ", the model " + show(e.punctaj) +
             "\nborderou.rez " + show(borderou) + ", the model " + show(e.borderou);
    fuzz_expect(punctaj.k == e.punctaj.k && punctaj.bytes == e.punctaj.bytes,
                "PUNCTAJ.TXT differs from the model", shown);
    fuzz_expect(borderou.k == e.borderou.k && borderou.bytes == e.borderou.bytes,
                "borderou.rez differs from the model", shown);
    std::size_t entries = 0;
    for (const auto& d : std::filesystem::directory_iterator(work_dir)) {
        static_cast<void>(d);
        ++entries;
    }
    std::size_t want = 0;
    for (const what k : {in.ok.k, in.out.k, e.punctaj.k, e.borderou.k})
        want += k != what::absent ? 1 : 0;
    fuzz_expect(entries == want, "the checker left other files in the directory", shown);
    return 0;
}
