// Faults made real around the built checker: a console that cannot be
// written to, a keyboard break while it waits, and a huge answer file.
#include "case_name.h"
#include "expect_tree.h"
#include "files.h"
#include "run.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string header = "Problema TESMARA\r\n";

struct console_case {
    const char* name;
    std::vector<std::string> args;
    out_to out;
    tree before;
    int status;
    tree after;
};

void PrintTo(const console_case& c, std::ostream* os) {
    *os << c.name;
}

const tree answers = {{"tesmara.ok", "16\r\n"}, {"tesmara.out", "16"}};
// After a stop at the verdict's console line: the reports were created, and
// only borderou.rez's header reached its file.
const tree created = {
    {"tesmara.ok", "16\r\n"}, {"tesmara.out", "16"}, {"borderou.rez", header}, {"PUNCTAJ.TXT", ""}};

const console_case console_cases[] = {
    {"a full disk at the verdict line", {"tesmara", "3"}, out_to::dev_full, answers, 101, created},
    {"a full disk at the nr test line", {"tesmara", "x"}, out_to::dev_full, answers, 101, answers},
    {"a closed pipe at the verdict line",
     {"tesmara", "3"},
     out_to::broken_pipe,
     answers,
     101,
     created},
    {"a closed pipe at the nr test line",
     {"tesmara", "x"},
     out_to::broken_pipe,
     answers,
     101,
     answers},
    {"closed output at the verdict line", {"tesmara", "3"}, out_to::closed, answers, 6, created},
    {"closed output at the nr test line", {"tesmara", "x"}, out_to::closed, answers, 6, answers},
    // The stop message cannot be written either; the code is the status all the same.
    {"a stop on closed output",
     {"tesmara", "3"},
     out_to::closed,
     {{"tesmara.out", "16"}},
     2,
     {{"tesmara.out", "16"}}},
    {"a stop on a full disk",
     {"tesmara", "3"},
     out_to::dev_full,
     {{"tesmara.ok", "16\r\n"}, {"tesmara.out", "1.5"}},
     106,
     {{"tesmara.ok", "16\r\n"},
      {"tesmara.out", "1.5"},
      {"borderou.rez", header},
      {"PUNCTAJ.TXT", ""}}},
};

class console_fault : public testing::TestWithParam<console_case> {};

TEST_P(console_fault, stops_with_the_write_code) {
    const console_case& c = GetParam();
    temp_dir dir;
    lay_out(dir.path, c.before);
    run_options how;
    how.out = c.out;
    const run_result r = run_program(CHECKER_EXE, c.args, dir.path, how);
    EXPECT_EQ(r.signal, 0) << "ended by a signal";
    EXPECT_EQ(r.status, c.status);
    expect_tree(dir.path, c.after);
}

INSTANTIATE_TEST_SUITE_P(checker, console_fault, testing::ValuesIn(console_cases), row_name());

// The state letter of process `pid` ('S' while it sleeps), or 0.
char state_of(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Opening a FIFO with no writer waits; a keyboard break then ends the run at
// once, with no message. The reports were opened before it.
TEST(checker, a_keyboard_break_ends_the_run_with_255) {
    temp_dir dir;
    lay_out(dir.path, {{"tesmara.ok", "16\r\n"}, {"tesmara.out", "", kind::fifo}});
    run_options how;
    how.meanwhile = [&](int pid) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(file_exists(dir / "borderou.rez") && state_of(pid) == 'S') &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid, SIGINT);
    };
    const run_result r = run_program(CHECKER_EXE, {"tesmara", "3"}, dir.path, how);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    expect_tree(dir.path, {{"tesmara.ok", "16\r\n"},
                           {"tesmara.out", "", kind::fifo},
                           {"borderou.rez", header},
                           {"PUNCTAJ.TXT", ""}});
}

// A 200 MB answer of 16 and then zero bytes, with no line end: the line skip
// reads all of it, through a buffer of fixed size. The file is sparse, so it
// takes no room on the disk.
TEST(checker, a_huge_answer_is_read_in_bounded_memory) {
    const off_t huge = 200l * 1024 * 1024;
    long rss_kb[2] = {0, 0};
    for (int big = 0; big < 2; ++big) {
        SCOPED_TRACE(big ? "200 MB answer" : "2-byte answer");
        temp_dir dir;
        write_file(dir / "tesmara.ok", "16\r\n");
        write_file(dir / "tesmara.out", "16");
        if (big) {
            ASSERT_EQ(truncate((dir / "tesmara.out").c_str(), huge), 0);
        }
        const run_result r = run_program(CHECKER_EXE, {"tesmara", "3"}, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Test 3 Corect 4.50 puncte\r\n");
        EXPECT_EQ(read_file(dir / "PUNCTAJ.TXT"), "4.50 3\r\n");
        rss_kb[big] = r.max_rss_kb;
    }
    EXPECT_GT(rss_kb[0], 0);
    EXPECT_LT(rss_kb[1], rss_kb[0] + 8 * 1024)
        << "peak memory in KB, 200 MB answer against 2 bytes";
}

}  // namespace
