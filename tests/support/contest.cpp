#include "contest.h"

#include "files.h"
#include "run.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies of a few programs, `n` of each, named NAME01, NAME02, ... (a
// source keeps its extension).
void copies(const std::string& from, const std::string& folder, const std::string& name,
            const std::string& ext, int n) {
    mkdir(folder.c_str(), 0755);
    for (int k = 1; k <= n; ++k) {
        const std::string to = folder + "/" + name + (k < 10 ? "0" : "") + std::to_string(k) + ext;
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    }
}

// A planted fault of the faulty fixtures, as a folder of its two sources.
void faulty(const std::string& folder, const std::string& name) {
    const std::string dir = folder + "/" + name;
    mkdir(folder.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    for (const std::string& f : {name + ".c", std::string("faulty.h")})
        std::filesystem::copy(std::string(FAULTY_DIR) + "/" + f, dir + "/" + f);
}

}  // namespace

// 50 tests made by gen, of sides 2 to 77 (even up to test 44, odd after
// it, and a single cell last), each with its NAME and the solver's answer.
void make_contest_tests(const std::string& dir, const std::string& gen_exe,
                        const std::string& solver_exe) {
    mkdir(dir.c_str(), 0755);
    const char* kinds[] = {"noise", "blocks", "quadtree", "checker", "uniform"};
    for (int k = 1; k <= 50; ++k) {
        const int side = k == 50 ? 1 : k <= 44 ? 2 * (1 + k * 7 % 38) : 2 * (k % 38) + 1;
        const std::string kind = kinds[k % 5];
        const std::string t = dir + "/" + std::to_string(k);
        mkdir(t.c_str(), 0755);
        const run_result made =
            run_tool(gen_exe, {kind, std::to_string(side), std::to_string(k)}, dir);
        if (made.status != 0)
            support_fail("gen failed: " + made.err);
        write_file(t + "/tesmara.in", made.out);
        write_file(t + "/NAME", kind + ", side " + std::to_string(side) + "\n");
        if (run_tool(solver_exe, {}, t).status != 0)
            support_fail("the solver failed on " + t);
        write_file(t + "/tesmara.ok", read_file(t + "/tesmara.out") + "\r\n");
        unlink((t + "/tesmara.out").c_str());
    }
}

// 100 submissions made of a few programs copied many times: the solver
// itself and right sources in four languages, planted faults (two of them
// in accepted/, so breaking its promise), answers that are wrong, no
// number, on standard output, crashes, a compile error and a loop.
void make_contest_submissions(const std::string& subs, const std::string& solver_exe) {
    const std::string src = std::string(SOURCES_DIR) + "/contest";
    const std::string acc = subs + "/accepted", wa = subs + "/wrong_answer";
    const std::string rte = subs + "/run_time_error", tle = subs + "/time_limit_exceeded";
    mkdir(subs.c_str(), 0755);
    copies(solver_exe, acc, "solver", "", 45);
    copies(src + "/accepted/sol.c", acc, "c", ".c", 5);
    copies(src + "/accepted/cpp", acc, "cpp", "", 3);
    copies(src + "/accepted/sol.pas", acc, "pas", ".pas", 3);
    copies(src + "/accepted/sol.py", acc, "py", ".py", 4);
    faulty(acc, "odd_side");
    mkdir(wa.c_str(), 0755);
    const std::string sixteen =
        write_script(subs, "sixteen", "#!/bin/sh\nprintf 16 > tesmara.out\n");
    copies(sixteen, wa, "sixteen", "", 10);
    unlink(sixteen.c_str());
    copies(src + "/wrong_answer/garbage.py", wa, "garbage", ".py", 5);
    copies(src + "/wrong_answer/stdout.c", wa, "stdout", ".c", 3);
    std::filesystem::copy(src + "/wrong_answer/broken.cpp", wa + "/broken.cpp");
    faulty(wa, "last_column");
    faulty(wa, "side_one");
    copies(src + "/run_time_error/fails.py", rte, "fails", ".py", 5);
    write_script(subs, "crash", "#!/bin/sh\nkill -SEGV $$\n");
    copies(subs + "/crash", rte, "crash", "", 10);
    unlink((subs + "/crash").c_str());
    // A loop on test 1 (side 16) only, so that the contest grades quickly;
    // a wrong answer after it.
    write_script(subs, "spin",
                 "#!/bin/sh\nread side < tesmara.in\n[ \"${side%?}\" = 16 ] && while :; do :; "
                 "done\nprintf 16 > tesmara.out\n");
    copies(subs + "/spin", tle, "spin", "", 3);
    unlink((subs + "/spin").c_str());
}
