// A fault of the grader is the grader's: each step that fails for real, as
// root in a mount namespace of the test's own (a full scratch, a read-only
// one, a machine without /etc), ends grade or stress with exit 3 and a line
// naming the step and its reason, never a verdict of the program. The same
// run with room to spare gives the program's own verdict, so no row passes
// for a program that fails anyway.
#include "case_name.h"
#include "files.h"
#include "run.h"
#include "text.h"
#include "tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// How the run's world is spoilt.
enum class spoil {
    full_scratch,       // $TMPDIR a tmpfs of 256 KB
    read_only_scratch,  // $TMPDIR a read-only tmpfs
    no_etc,             // a root of the machine's own folders but /etc
};

struct fault_case {
    const char* name;
    spoil how;
    const char* tool;  // "grade" or "stress"
    std::vector<std::string> args;
    // The judge error's line on standard error, $DIR standing for the
    // test's folder and * for any text (a scratch folder's random name).
    std::string message;
    int spared_status;  // with room to spare: the program's own outcome; -1 not run
};

void PrintTo(const fault_case& c, std::ostream* os) {
    *os << c.name;
}

const tree one_test = {{"t", "", kind::dir},
                       {"t/1", "", kind::dir},
                       {"t/1/tesmara.in", "1 5"},
                       {"t/1/tesmara.ok", "2\r\n"}};

// A wrong answer of a megabyte: more than the full scratch holds.
const char* const big_answer = "#!/bin/sh\nhead -c 1000000 /dev/zero | tr '\\0' 7 > tesmara.out\n";
// A right answer, in a script of a megabyte: more than the full scratch holds.
const std::string huge_script =
    "#!/bin/sh\n# " + std::string(1000000, 'x') + "\nprintf 2 > tesmara.out\n";
// A source whose compiled program (static, some 800 KB) is more than it holds.
const char* const source = "int main(void) { return 0; }\n";

const fault_case cases[] = {
    {"an answer that cannot be copied out of the box",
     spoil::full_scratch,
     "grade",
     {"$DIR/big", "t", "--reports", "r"},
     "grade: judge error: cannot run $DIR/big on test 1: cannot copy tesmara.out out of the box: "
     "No space left on device",
     1},
    {"a program that cannot be copied into the scratch",
     spoil::full_scratch,
     "grade",
     {"$DIR/huge", "t", "--reports", "r"},
     "grade: judge error: cannot grade */huge: cannot copy $DIR/huge to "
     "$DIR/scratch/tesmara-box.*/prog.0/program: No space left on device",
     0},
    {"a compiled program that cannot be copied out of the box",
     spoil::full_scratch,
     "grade",
     {"$DIR/prog.c", "t", "--reports", "r"},
     "grade: judge error: cannot compile $DIR/prog.c: cannot copy the compiled files out of the "
     "box: No space left on device",
     1},
    {"stress with an answer that cannot be copied out of the box",
     spoil::full_scratch,
     "stress",
     {"$DIR/big", "--runs", "1", "--out", "found"},
     "stress: judge error: cannot run $DIR/big: cannot copy tesmara.out out of the box: No space "
     "left on device",
     1},
    {"a read-only scratch",
     spoil::read_only_scratch,
     "grade",
     {"$DIR/big", "t", "--reports", "r"},
     "grade: judge error: cannot make a scratch folder $DIR/scratch/tesmara-box.*: Read-only "
     "file system",
     -1},
    {"a read-only place for the reports",
     spoil::read_only_scratch,
     "grade",
     {"$DIR/big", "t"},
     "grade: judge error: cannot make a reports folder $DIR/scratch/tesmara-reports.*: Read-only "
     "file system",
     -1},
    {"stress with a read-only scratch",
     spoil::read_only_scratch,
     "stress",
     {"$DIR/big", "--runs", "1", "--out", "found"},
     "stress: judge error: cannot run $DIR/big: cannot make a scratch folder "
     "$DIR/scratch/tesmara-box.*: Read-only file system",
     -1},
    {"a machine without /etc",
     spoil::no_etc,
     "grade",
     {"$DIR/big", "t", "--reports", "r"},
     "grade: judge error: cannot make a box here: cannot read the system's /etc: No such file or "
     "directory",
     -1},
    {"stress on a machine without /etc",
     spoil::no_etc,
     "stress",
     {"$DIR/big", "--runs", "1", "--out", "found"},
     "stress: judge error: cannot run $DIR/big: cannot make a box here: cannot read the system's "
     "/etc: No such file or directory",
     -1},
};

std::string with_dir(std::string s, const std::string& dir) {
    for (std::size_t at = 0; (at = s.find("$DIR", at)) != std::string::npos; at += dir.size())
        s.replace(at, 4, dir);
    return s;
}

// Whether `line` is `pattern`, each * of it standing for any text.
bool matches(const std::string& line, const std::string& pattern) {
    std::size_t at = 0, from = 0;
    for (std::size_t star; (star = pattern.find('*', from)) != std::string::npos; from = star + 1) {
        const std::string part = pattern.substr(from, star - from);
        if (from == 0 ? line.compare(0, part.size(), part) != 0
                      : (at = line.find(part, at)) == std::string::npos)
            return false;
        at += part.size();
    }
    const std::string last = pattern.substr(from);
    return line.size() >= at + last.size() &&
           line.compare(line.size() - last.size(), last.size(), last) == 0 &&
           (from != 0 || line.size() == last.size());
}

// The shell's words that spoil the run's world, then run the tool in it,
// in a mount namespace of its own: nothing of it outlives the run. $1 is
// the test's folder; the tool and its arguments follow.
std::string spoiling(spoil how, bool spared) {
    const std::string scratch = "mkdir -p \"$1/scratch\" && export TMPDIR=\"$1/scratch\" && ";
    switch (how) {
    case spoil::full_scratch:
        return scratch + "mount -t tmpfs -o size=" + (spared ? "64m" : "256k") +
               " tmpfs \"$TMPDIR\" && cd \"$1\" && shift && exec \"$@\"";
    case spoil::read_only_scratch:
        return scratch + "mount -t tmpfs -o " + (spared ? "" : "ro,") +
               "size=64m tmpfs \"$TMPDIR\" && cd \"$1\" && shift && exec \"$@\"";
    case spoil::no_etc:
        // Every folder and link of / in a root of its own, but /etc.
        return scratch + "r=\"$1/root\" && mkdir \"$r\" && mount -t tmpfs tmpfs \"$r\" && "
                         "for e in /*; do n=${e#/}; "
                         "if [ -L \"$e\" ]; then ln -s \"$(readlink \"$e\")\" \"$r/$n\"; "
                         "elif [ -d \"$e\" ] && [ \"$n\" != etc ]; then "
                         "mkdir \"$r/$n\" && mount --rbind \"$e\" \"$r/$n\"; fi; done && "
                         "exec chroot \"$r\" /bin/sh -c 'cd \"$0\" && shift && exec \"$@\"' "
                         "\"$1\" \"$@\"";
    }
    return "";
}

run_result run_spoilt(const fault_case& c, const temp_dir& dir, bool spared) {
    std::vector<std::string> args = {"-m", "--propagation",         "private", "/bin/sh",
                                     "-c", spoiling(c.how, spared), "sh",      dir.path};
    args.emplace_back(std::string(c.tool) == "grade" ? GRADE_EXE : STRESS_EXE);
    for (const std::string& a : c.args)
        args.push_back(with_dir(a, dir.path));
    run_options how;
    how.capture_err = true;
    return run_program("/usr/bin/unshare", args, dir.path, how);
}

class grader_fault : public testing::TestWithParam<fault_case> {};

TEST_P(grader_fault, is_a_judge_error_naming_the_step) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can mount the faults";
    if (access("/usr/bin/unshare", X_OK) != 0 || access("/usr/sbin/chroot", X_OK) != 0)
        GTEST_SKIP() << "unshare or chroot is not installed";
    const fault_case& c = GetParam();
    temp_dir dir;
    lay_out(dir.path, one_test);
    write_script(dir.path, "big", big_answer);
    write_script(dir.path, "huge", huge_script);
    write_file(dir / "prog.c", source);
    const run_result r = run_spoilt(c, dir, false);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    std::string said;
    for (const std::string& line : lines(r.err))
        if (line.find(": judge error: ") != std::string::npos && said.empty())
            said = line;
    EXPECT_TRUE(matches(said, with_dir(c.message, dir.path))) << r.err;
    EXPECT_EQ(r.err.find("--help"), std::string::npos) << r.err;
    if (c.spared_status < 0)
        return;
    // With room to spare, the program's own outcome.
    temp_dir again;
    lay_out(again.path, one_test);
    write_script(again.path, "big", big_answer);
    write_script(again.path, "huge", huge_script);
    write_file(again / "prog.c", source);
    const run_result spared = run_spoilt(c, again, true);
    EXPECT_EQ(spared.status, c.spared_status) << spared.out << spared.err;
    EXPECT_EQ(spared.err.find("judge error"), std::string::npos) << spared.err;
}

INSTANTIATE_TEST_SUITE_P(grade, grader_fault, testing::ValuesIn(cases), row_name());

}  // namespace
