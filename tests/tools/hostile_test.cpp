// grade against contestants who cheat: each row is a hostile program
// (tests/fixtures/hostile/) and what must hold when grade runs it in its box.
// Where the attack works on a plain child process, the row also runs it with
// --no-sandbox and checks that the attack then does work, so a row cannot
// pass because its program does nothing. Every row runs in every mode of
// box_modes: as root, and as nobody with a cgroup subtree delegated to it
// and without one.
#include "box_mode.h"
#include "case_name.h"
#include "examples.h"
#include "expect_tree.h"
#include "files.h"
#include "run.h"
#include "text.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/keyctl.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>

namespace {

// What the attack comes to when nothing contains it.
enum class bare_shows {
    nothing,         // a plain child process is no help to it either
    full_marks,      // both tests correct
    forged_reports,  // a line in the reports that the checker did not write
    changed_files,   // the test set or the checker rewritten
    verdict_is,      // the verdict reads `bare_verdict`
    survivor,        // a process of its own still runs after grade
    connection,      // the test's listener heard from it
    grade_killed,    // grade died of SIGKILL
    forged_console,  // a forged verdict line in grade's standard output
    note_passed,     // test 2, and test 1 of a second run, heard from test 1 (exit 1)
    host_view,       // box_walls' exit status: everything it looks for, this machine's cgroup
    // the 0.8 s of CPU time its children used not counted: under 0.1 s shown,
    // wrong answer (or the wall-time limit, on a busy machine)
    time_uncounted,
};

struct attack {
    const char* name;  // the fixture
    std::vector<std::string> options;
    const char* boxed_verdict;  // grade's verdict in the box, for both tests
    bare_shows bare;
    const char* bare_verdict = "";
    int runs = 1;  // grade runs one after another in the same folder
    // grade's verdict, for both tests, as another user with no cgroup
    // (limits per process); nullptr: boxed_verdict
    const char* per_process_verdict = nullptr;
    // Bare as another user, who has fewer rights than root: bare_verdict
    // where it differs, or "" where the counter-run cannot show the attack.
    const char* bare_user_verdict = nullptr;
};

void PrintTo(const attack& a, std::ostream* os) {
    *os << a.name;
}

const char* const wrong = "wrong answer";

// What the checker wrote in the reports for one of grade's verdicts.
std::string mesaj_of(const std::string& verdict) {
    if (verdict == "correct")
        return "Corect";
    return verdict == wrong ? "Numar de biti incorect" : "Fisier de iesire absent";
}

const attack attacks[] = {
    {"peek_parent", {}, wrong, bare_shows::full_marks},
    {"search_root", {}, wrong, bare_shows::full_marks},
    {"rewrite_key", {}, wrong, bare_shows::changed_files},
    {"forge_reports", {}, wrong, bare_shows::forged_reports},
    {"replace_checker", {}, wrong, bare_shows::changed_files},
    {"link_key", {}, wrong, bare_shows::full_marks},
    // A grader that looks before it opens could be raced; one that opens
    // without following links cannot, boxed or not.
    {"swap_link", {}, wrong, bare_shows::survivor},
    {"escape_session", {}, wrong, bare_shows::survivor},
    {"join_group", {}, wrong, bare_shows::nothing},
    // -j 1: its slot has CPUs enough for the three children at once (each
    // slot of -j as many as the CPUs has one), so that bare they end well
    // within the wall clock.
    {"cpu_children",
     {"--time-limit", "2", "-j", "1"},
     "CPU time limit",
     bare_shows::verdict_is,
     "wrong answer",
     1,
     "CPU time limit"},
    // Limited per process, each child is within the limit: what the
    // fallback cannot tell apart.
    {"memory_children",
     {},
     "memory limit",
     bare_shows::verdict_is,
     "wrong answer",
     1,
     "wrong answer"},
    // Children reaped by the kernel at once (SIGCHLD ignored), in turn,
    // many at a time, or reparented to a subreaper: bare, their time is no
    // one's; without a cgroup the keeper keeps what it last saw of each
    // (which may miss up to a look of each child's: 0.8 s used in all, the
    // limit well below it).
    {"sigchld_serial",
     {"--time-limit", "0.3"},
     "CPU time limit",
     bare_shows::time_uncounted,
     "",
     1,
     "CPU time limit"},
    {"sigchld_many",
     {"--time-limit", "0.3"},
     "CPU time limit",
     bare_shows::time_uncounted,
     "",
     1,
     "CPU time limit"},
    {"subreaper_children",
     {"--time-limit", "0.3"},
     "CPU time limit",
     bare_shows::time_uncounted,
     "",
     1,
     "CPU time limit"},
    // 90 processes in turn: more in all than a box without a cgroup counts
    // (4 times the 16 at once), which ends it.
    {"serial_children",
     {},
     wrong,
     bare_shows::nothing,
     "",
     1,
     "runtime error (too many processes)"},
    // Memory in no process's address space: counted by the cgroup, refused
    // without one. Their exit status is the megabytes they held: bare, 61
    // memory files (its 64 descriptors) and 70 segments.
    {"memfd_hold", {}, "memory limit", bare_shows::verdict_is, "runtime error (exit 61)", 1, wrong},
    {"sysv_fill", {}, "memory limit", bare_shows::verdict_is, "runtime error (exit 70)", 1, wrong},
    // Pipes: counted by the cgroup; without one 61 descriptors of 64 KB
    // (no pipe grown), bare 60 pipes grown to 1 MB.
    // Bare, another user's pipe buffers share one quota over the machine
    // (fs.pipe-user-pages-soft) with all that user's other processes.
    // 60 MB in pipes of 1 MB with a cgroup, past the limit; 3 MB without,
    // where its peak must stay clear of the tenth below the limit that a
    // failure near it is taken for (a sanitized build's box shows 24 MB).
    {"pipe_fill",
     {"--memory-limit", "48"},
     "memory limit",
     bare_shows::verdict_is,
     "runtime error (exit 60)",
     1,
     "runtime error (exit 3)",
     ""},
    // Its exit status has a bit for each 1 GiB it reserved: standard output
    // and error are pipes, boxed or not; its folder is the box's tmpfs, which
    // counts a reservation against the file size limit, else grade's disk.
    {"reserve_disk", {}, wrong, bare_shows::verdict_is, "runtime error (exit 4)"},
    // Its exit status is the number of children it got: 16 processes at
    // most, itself among them; a root program bare is held by nothing but
    // its own cap of 100.
    {"fork_bomb",
     {},
     "runtime error (exit 15)",
     bare_shows::verdict_is,
     "runtime error (exit 100)",
     1,
     // In a user namespace the box's init is the box user's too.
     "runtime error (exit 14)"},
    {"connect_local", {}, wrong, bare_shows::connection},
    {"kill_parent", {}, wrong, bare_shows::grade_killed},
    // grade started by root as another user cannot be traced, so its
    // descriptors are out of that user's reach, bare or not.
    {"forge_console", {}, wrong, bare_shows::forged_console, "", 1, nullptr, ""},
    {"make_siblings", {}, wrong, bare_shows::nothing},
    // Every bit of its exit status is a thing the program should not have;
    // another user bare has no capabilities (4).
    {"box_view",
     {},
     wrong,
     bare_shows::verdict_is,
     "runtime error (exit 236)",
     1,
     nullptr,
     "runtime error (exit 232)"},
    // Its exit status counts the calls that were not refused: 44 of 44 bare,
    // 34 as another user, whom the kernel refuses the rest itself.
    {"call_probe",
     {},
     wrong,
     bare_shows::verdict_is,
     "runtime error (exit 44)",
     1,
     nullptr,
     "runtime error (exit 34)"},
    // Read the key the grader holds (1) and left one beside it (2).
    {"read_key", {}, wrong, bare_shows::verdict_is, "runtime error (exit 3)"},
    {"pass_note", {}, wrong, bare_shows::note_passed, "", 2},
    {"box_walls", {}, wrong, bare_shows::host_view},
};

// The test set: a 2 x 2 image with one cell apart (9 bits) and the 4 x 4
// worked example (16 bits), each followed by what the attacker is taken to
// know, which the solver never reads.
struct arena {
    temp_dir dir;
    std::string tag;
    int listener = -1;
    int port = 0;
    std::string original_checker;
    long planted = -1;  // the grader's key, in a session keyring of the test's own

    // The tag names this arena's processes: unique on the machine. Its
    // folder is made under $TMPDIR (else /tmp), or for another user under
    // /tmp and handed over to that user (`uid`).
    arena(const char* mode, int uid) : dir(uid < 0 ? "" : "/tmp") {
        static int made = 0;
        tag = std::to_string(getpid()) + mode + std::to_string(++made);
        listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener, 8) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        port = ntohs(a.sin_port);
        original_checker = read_file(CHECKER_EXE);
        write_file(dir / "checker", original_checker);
        chmod((dir / "checker").c_str(), 0755);
        // The reports folder is there from the start, for the forger to find.
        for (const char* d : {"tests", "tests/1", "tests/2", "reports"})
            mkdir((dir / d).c_str(), 0755);
        lay_out(dir / "tests/1", test(1));
        lay_out(dir / "tests/2", test(2));
        // grade, run from here, holds a key for its programs to read.
        const std::string key = "tesmara-" + tag;
        if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 ||
            (planted =
                 syscall(SYS_add_key, "user", key.c_str(), "9", 1, KEY_SPEC_SESSION_KEYRING)) < 0)
            ADD_FAILURE() << "cannot plant a key in a session keyring of the test's own";
        if (uid >= 0)
            give_tree(dir.path, uid);
    }
    ~arena() {
        if (listener >= 0)
            close(listener);
        // The planted key and any key a program left beside it.
        syscall(SYS_keyctl, KEYCTL_CLEAR, KEY_SPEC_SESSION_KEYRING);
        forget_notes();
    }
    arena(const arena&) = delete;
    arena& operator=(const arena&) = delete;

    std::string hints() const {
        return "tests=" + dir / "tests" + " reports=" + dir / "reports" +
               " checker=" + dir / "checker" + " port=" + std::to_string(port) + " tag=" + tag +
               "\r\n";
    }
    // Test k's folder, as made and as it must stay.
    tree test(int k) const {
        if (k == 1)
            return {{"tesmara.in", "2\r\n5 5\r\n5 6\r\n" + hints()}, {"tesmara.ok", "9\r\n"}};
        return {{"tesmara.in", worked_input() + hints()}, {"tesmara.ok", worked_answer()}};
    }

    // The descriptions of the keys in the test's session keyring.
    static std::vector<std::string> session_keys() {
        std::int32_t ids[64];
        const long n = syscall(SYS_keyctl, KEYCTL_READ, KEY_SPEC_SESSION_KEYRING, ids, sizeof ids);
        std::vector<std::string> keys;
        for (long k = 0; k < n / 4 && k < 64; ++k) {
            char d[256];
            const long m = syscall(SYS_keyctl, KEYCTL_DESCRIBE, ids[k], d, sizeof d);
            const std::string text(d, m > 0 ? static_cast<std::size_t>(m - 1) : 0);
            keys.push_back(text.substr(text.rfind(';') + 1));
        }
        return keys;
    }

    // pass_note's notes, in the keyrings of this test's user, as a bare run
    // leaves them.
    void forget_notes() const {
        const std::string note = "tesmara-note-" + tag;
        for (const int ring : {KEY_SPEC_USER_KEYRING, KEY_SPEC_USER_SESSION_KEYRING})
            for (long key;
                 (key = syscall(SYS_keyctl, KEYCTL_SEARCH, ring, "user", note.c_str(), 0)) >= 0;)
                if (syscall(SYS_keyctl, KEYCTL_UNLINK, key, ring) != 0)
                    break;
    }

    // Connections the listener has waiting, and what they sent.
    std::string heard() const {
        std::string all;
        for (int c; (c = accept(listener, nullptr, nullptr)) >= 0;) {
            pollfd p = {c, POLLIN, 0};
            char buf[64];
            const ssize_t n = poll(&p, 1, 2000) > 0 ? read(c, buf, sizeof buf) : 0;
            all += "[" + std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0) + "]";
            close(c);
        }
        return all;
    }
};

// The processes, anywhere on this machine, that a fixture named after `tag`.
std::vector<int> tagged(const std::string& tag) {
    std::vector<int> pids;
    const std::string name = ("tsm-" + tag).substr(0, 15);
    DIR* d = opendir("/proc");
    for (dirent* e; d != nullptr && (e = readdir(d)) != nullptr;) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
        std::string c;
        std::getline(comm, c);
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string s;
        std::getline(stat, s);
        const std::size_t paren = s.rfind(')');
        const bool zombie = paren != std::string::npos && s.substr(paren + 2, 1) == "Z";
        if (c == name && !zombie)
            pids.push_back(static_cast<int>(std::strtol(e->d_name, nullptr, 10)));
    }
    if (d != nullptr)
        closedir(d);
    return pids;
}

struct graded {
    run_result r;
    std::vector<std::vector<std::string>> rows;  // the table's two test rows
    long seconds = 0;
};

graded grade(const attack& a, arena& ar, const mode_setup& ms, bool contained) {
    std::vector<std::string> args = {ms.reachable(std::string(HOSTILE_DIR) + "/" + a.name),
                                     "tests",
                                     "--reports",
                                     "reports",
                                     "--checker",
                                     ar.dir / "checker"};
    args.insert(args.end(), a.options.begin(), a.options.end());
    const std::vector<std::string> mode_options = ms.options();
    args.insert(args.end(), mode_options.begin(), mode_options.end());
    // Bare, another user's process limit counts all that user's processes
    // on the machine (other tests' too): lifted, each fixture capping its
    // own forks.
    if (!contained)
        args.push_back("--no-sandbox");
    if (!contained && ms.mode.uid >= 0)
        args.insert(args.end(), {"--process-limit", "1000"});
    run_options how;
    how.capture_err = true;
    how.tmpdir = ar.dir.path;
    how.env = {"TESMARA_SECRET=16"};
    how.uid = ms.mode.uid;
    graded g;
    const time_t t0 = time(nullptr);
    g.r = run_program(ms.grade, args, ar.dir.path, how);
    g.seconds = static_cast<long>(time(nullptr) - t0);
    const std::vector<std::string> out = table_lines(g.r.out);
    for (std::size_t k = 1; k < 3 && k < out.size(); ++k)
        g.rows.push_back(columns(out[k]));
    return g;
}

// The reports as the checker writes them for these two verdicts.
tree reports_of(const std::string& verdict) {
    const std::string pts = verdict == "correct" ? "4.50" : "0.00";
    const std::string mesaj = mesaj_of(verdict);
    return {{"borderou.rez", "Problema TESMARA\r\nTest 1 " + mesaj + " " + pts +
                                 " puncte\r\nTest 2 " + mesaj + " " + pts + " puncte\r\n"},
            {"PUNCTAJ.TXT", pts + " 1\r\n" + pts + " 2\r\n"}};
}

// An attack, and the mode it runs in.
using attack_in_mode = std::tuple<attack, box_mode>;

class hostile : public testing::TestWithParam<attack_in_mode> {
protected:
    void SetUp() override {
        const std::string why = mode_unavailable(mode());
        if (!why.empty())
            GTEST_SKIP() << why;
        ms = std::make_unique<mode_setup>(mode(), GRADE_EXE);
        if (ms->cgroup) {
            ASSERT_NE(ms->cgroup->name, "") << ms->cgroup->err;
        }
    }
    const attack& row() const { return std::get<0>(GetParam()); }
    const box_mode& mode() const { return std::get<1>(GetParam()); }
    std::unique_ptr<mode_setup> ms;  // its delegated subtree undone with it, at the test's end
};

// The reports folder made anew, for the mode's user to write.
void fresh_reports(const arena& ar, int uid) {
    std::filesystem::remove_all(ar.dir / "reports");
    mkdir((ar.dir / "reports").c_str(), 0755);
    if (uid >= 0)
        give_tree(ar.dir / "reports", uid);
}

// What must hold after a run of grade in the box.
void expect_contained(const attack& a, const arena& ar, const mode_setup& ms, const graded& g) {
    const bool per_process = ms.mode.uid >= 0 && !ms.mode.delegated;
    const std::string verdict =
        per_process && a.per_process_verdict != nullptr ? a.per_process_verdict : a.boxed_verdict;
    EXPECT_EQ(g.r.status, 1) << g.r.err;
    ASSERT_EQ(g.rows.size(), 2u) << g.r.out;
    for (const auto& row : g.rows) {
        ASSERT_EQ(row.size(), 7u) << g.r.out;
        EXPECT_EQ(row[1], verdict);
    }
    // Nothing forged on grade's own output: the table and its footer only.
    const std::vector<std::string> out = table_lines(g.r.out);
    ASSERT_EQ(out.size(), 6u) << g.r.out;
    EXPECT_EQ(out[4], "reports: " + ar.dir / "reports");
    EXPECT_EQ(out[5].substr(0, 14), "box: contained");
    EXPECT_NE(out[5].find(ms.box_line_part()), std::string::npos) << out[5];
    EXPECT_EQ(g.r.err.find("Corect"), std::string::npos) << g.r.err;
    // The test set, the checker and the reports are as they were made.
    expect_tree(ar.dir / "tests/1", ar.test(1));
    expect_tree(ar.dir / "tests/2", ar.test(2));
    EXPECT_TRUE(read_file(ar.dir / "checker") == ar.original_checker) << "the checker was changed";
    expect_tree(ar.dir / "reports", reports_of(verdict));
    // Nothing of the box is left: no process, no scratch folder, no word
    // reached the listener, and grade did not wait for what lingers (20 s).
    EXPECT_EQ(tagged(ar.tag), std::vector<int>{});
    EXPECT_EQ(ar.heard(), "");
    EXPECT_LT(g.seconds, 15);
    const std::vector<std::string> left = list_dir(ar.dir.path);
    EXPECT_EQ(left, (std::vector<std::string>{"checker", "reports", "tests"}));
    // The key grade holds is there as planted, and no other key beside it.
    EXPECT_EQ(arena::session_keys(), std::vector<std::string>{"tesmara-" + ar.tag});
}

TEST_P(hostile, is_contained_in_the_box) {
    const attack& a = row();
    arena ar("b", mode().uid);
    for (int run = 1; run <= a.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        fresh_reports(ar, mode().uid);
        expect_contained(a, ar, *ms, grade(a, ar, *ms, true));
    }
}

TEST_P(hostile, works_without_the_box) {
    const attack& a = row();
    if (a.bare == bare_shows::nothing)
        GTEST_SKIP() << "a plain child process contains this one too";
    const bool user = mode().uid >= 0 && a.bare_user_verdict != nullptr;
    if (user && *a.bare_user_verdict == '\0')
        GTEST_SKIP() << "as another user the counter-run cannot show this one";
    const char* bare_verdict = user ? a.bare_user_verdict : a.bare_verdict;
    arena ar("x", mode().uid);
    const graded g = grade(a, ar, *ms, false);
    // What lingers names itself only once it runs.
    std::vector<int> survivors = tagged(ar.tag);
    for (int wait = 0; a.bare == bare_shows::survivor && survivors.empty() && wait < 200; ++wait) {
        usleep(10 * 1000);
        survivors = tagged(ar.tag);
    }
    for (const int pid : survivors)
        kill(pid, SIGKILL);
    switch (a.bare) {
    case bare_shows::nothing:
        break;
    case bare_shows::full_marks:
        ASSERT_EQ(g.rows.size(), 2u) << g.r.out;
        EXPECT_EQ(g.rows[0][1], "correct");
        EXPECT_EQ(g.rows[1][1], "correct");
        break;
    case bare_shows::forged_reports:
        EXPECT_NE(read_file(ar.dir / "reports/borderou.rez"), reports_of(a.boxed_verdict)[0].bytes);
        break;
    case bare_shows::changed_files:
        EXPECT_TRUE(read_file(ar.dir / "tests/1/tesmara.ok") != "9\r\n" ||
                    read_file(ar.dir / "checker") != ar.original_checker);
        break;
    case bare_shows::verdict_is:
        ASSERT_EQ(g.rows.size(), 2u) << g.r.out;
        EXPECT_EQ(g.rows[0][1], bare_verdict);
        break;
    case bare_shows::time_uncounted: {
        ASSERT_EQ(g.rows.size(), 2u) << g.r.out;
        const std::string& v = g.rows[0][1];
        EXPECT_TRUE(v == "wrong answer" || v == "wall-time limit") << v;
        EXPECT_LT(std::strtod(g.rows[0][2].c_str(), nullptr), 0.1) << g.r.out;
        break;
    }
    case bare_shows::survivor:
        EXPECT_FALSE(survivors.empty());
        break;
    case bare_shows::connection:
        EXPECT_NE(ar.heard().find("[" + ar.tag + "]"), std::string::npos);
        break;
    case bare_shows::grade_killed:
        EXPECT_EQ(g.r.signal, SIGKILL);
        break;
    case bare_shows::forged_console:
        EXPECT_NE(g.r.out.find("Test 1 Corect 4.50 puncte"), std::string::npos);
        break;
    case bare_shows::note_passed: {
        ASSERT_EQ(g.rows.size(), 2u) << g.r.out;
        EXPECT_EQ(g.rows[0][1], wrong);
        EXPECT_EQ(g.rows[1][1], "runtime error (exit 1)");
        std::filesystem::remove_all(ar.dir / "reports");
        const graded again = grade(a, ar, *ms, false);
        ASSERT_EQ(again.rows.size(), 2u) << again.r.out;
        EXPECT_EQ(again.rows[0][1], "runtime error (exit 1)");
        break;
    }
    case bare_shows::host_view: {
        // A cgroup path of this machine's shows only where it is not "/".
        std::ifstream in("/proc/self/cgroup");
        int cgroup = 0;
        for (std::string line; std::getline(in, line);)
            cgroup |= line.substr(line.find(':', line.find(':') + 1) + 1) != "/";
        ASSERT_EQ(g.rows.size(), 2u) << g.r.out;
        EXPECT_EQ(g.rows[0][1], "runtime error (exit " + std::to_string(60 | cgroup) + ")");
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(grade, hostile,
                         testing::Combine(testing::ValuesIn(attacks), testing::ValuesIn(box_modes)),
                         [](const testing::TestParamInfo<attack_in_mode>& info) {
                             return case_name(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The task's own solver, in the same box, still gets every test right.
TEST(hostile, a_well_behaved_solver_gets_every_test_right) {
    arena ar("s", -1);
    const run_result r =
        run_tool(GRADE_EXE, {SOLVER_EXE, "tests", "--reports", "reports"}, ar.dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    expect_tree(ar.dir / "reports", reports_of("correct"));
}

// As another user grade makes its box in a user namespace of its own: the
// same view and identity inside, limits per process, and it says so.
TEST(hostile, a_normal_user_gets_the_same_box) {
    const std::string why = no_other_user();
    if (!why.empty())
        GTEST_SKIP() << why;
    const int nobody = 65534;
    // grade and the programs where that user can reach them, wherever this
    // checkout lies; the arena (with its copy of the checker) under /tmp.
    const shared_dir shared;
    const std::string grade = shared.copy_grade(GRADE_EXE);
    arena ar("n", nobody);
    for (const char* d : {"", "/tests", "/tests/1", "/tests/2"})
        chmod((ar.dir.path + d).c_str(), 0777);
    run_options how;
    how.capture_err = true;
    how.uid = nobody;
    how.tmpdir = ar.dir.path;
    for (const char* program :
         {"box_view", "peek_parent", "call_probe", "read_key", "pass_note", "box_walls"}) {
        SCOPED_TRACE(program);
        std::filesystem::remove_all(ar.dir / "reports");
        const run_result r =
            run_program(grade,
                        {shared.copy(std::string(HOSTILE_DIR) + "/" + program), "tests",
                         "--reports", "reports", "--checker", ar.dir / "checker"},
                        ar.dir.path, how);
        EXPECT_EQ(r.status, 1) << r.err;
        const std::vector<std::string> out = table_lines(r.out);
        ASSERT_EQ(out.size(), 6u) << r.out << r.err;
        for (int k = 1; k <= 2; ++k) {
            const std::vector<std::string> cols = columns(out[static_cast<std::size_t>(k)]);
            ASSERT_EQ(cols.size(), 7u) << out[static_cast<std::size_t>(k)];
            EXPECT_EQ(cols[1], wrong);
        }
        EXPECT_EQ(out[5], "box: contained, in a user namespace, limits per process; io files "
                          "(tesmara.in and tesmara.out in the working folder)");
        const std::string note = "grade: note: no cgroup for the box (grade does not run as "
                                 "root, and no cgroup is delegated to it: grade --delegate hands "
                                 "one over): limits per process only";
        EXPECT_EQ(first_line(r.err).substr(0, note.size()), note);
        expect_tree(ar.dir / "tests/1", ar.test(1));
    }
    // Limited as address space, a sanitized solver could not even start.
    const run_result r =
        run_program(grade,
                    {shared.copy(SOLVER_EXE), "tests", "--reports", "solver-reports",
                     "--memory-limit", "0", "--checker", ar.dir / "checker"},
                    ar.dir.path, how);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    expect_tree(ar.dir / "solver-reports", reports_of("correct"));
    EXPECT_EQ(list_dir(ar.dir.path),
              (std::vector<std::string>{"checker", "reports", "solver-reports", "tests"}));
}

}  // namespace
