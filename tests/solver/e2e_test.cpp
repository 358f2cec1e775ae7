// The built solver, run in a fresh directory per case: its exit status, its
// (absent) console output and every file it leaves.
#include "case_name.h"
#include "examples.h"
#include "expect_tree.h"
#include "files.h"
#include "run.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// worked_input() fills a function-local static on its first call, so this copy does not depend on
// the order in which source files are initialised. It must stay above solver_cases, whose rows
// copy it during initialisation.
const std::string worked = worked_input();
// A uniform image costs 2 bits, so in the rows with two inputs an answer of 2 or 16 tells which
// one was read.
const std::string uniform3 = "3\r\n7 7 7\r\n7 7 7\r\n7 7 7\r\n";

// `after` is the whole directory once the solver has ended, not just the changes, so a row has to
// repeat its input files there.
struct solver_case {
    const char* name;
    tree before;
    int status;
    tree after;
};

void PrintTo(const solver_case& c, std::ostream* os) {
    *os << c.name;
}

// Where two names differ only in case, byte order decides: "TESMARA.IN" sorts before "Tesmara.In"
// because 'E' is 0x45 and 'e' is 0x65. In the row with side 300 the old answer 16 must be gone
// although the run fails.
const solver_case solver_cases[] = {
    {"missing input gives 2", {}, 0, {{"tesmara.out", "2"}}},
    {"worked example gives 16",
     {{"tesmara.in", worked}},
     0,
     {{"tesmara.in", worked}, {"tesmara.out", "16"}}},
    {"a longer old answer is replaced",
     {{"tesmara.in", worked}, {"tesmara.out", "123456789\r\n"}},
     0,
     {{"tesmara.in", worked}, {"tesmara.out", "16"}}},
    {"an upper-case input is read",
     {{"TESMARA.IN", worked}},
     0,
     {{"TESMARA.IN", worked}, {"tesmara.out", "16"}}},
    {"an upper-case answer file keeps its name",
     {{"tesmara.in", worked}, {"TESMARA.OUT", "2"}},
     0,
     {{"tesmara.in", worked}, {"TESMARA.OUT", "16"}}},
    {"the exact name wins over another case",
     {{"tesmara.in", worked}, {"TESMARA.IN", uniform3}},
     0,
     {{"tesmara.in", worked}, {"TESMARA.IN", uniform3}, {"tesmara.out", "16"}}},
    {"the smallest name by byte order wins",
     {{"Tesmara.In", worked}, {"TESMARA.IN", uniform3}},
     0,
     {{"Tesmara.In", worked}, {"TESMARA.IN", uniform3}, {"tesmara.out", "2"}}},
    {"an input that is a directory counts as missing",
     {{"tesmara.in", "", kind::dir}},
     0,
     {{"tesmara.in", "", kind::dir}, {"tesmara.out", "2"}}},
    {"a side of 300 empties the answer and fails",
     {{"tesmara.in", "300 1 2 3"}, {"tesmara.out", "16"}},
     1,
     {{"tesmara.in", "300 1 2 3"}, {"tesmara.out", ""}}},
    // Only (1,1) differs: at each of the 7 levels from 239 down to 3 the
    // top-left quarter is mixed and the other three cost 2 bits: 2 + 7 x 7.
    {"a side of 239 fits",
     {{"tesmara.in", "239 1 2"}},
     0,
     {{"tesmara.in", "239 1 2"}, {"tesmara.out", "51"}}},
    {"an answer file that is a directory fails",
     {{"tesmara.in", worked}, {"tesmara.out", "", kind::dir}},
     1,
     {{"tesmara.in", worked}, {"tesmara.out", "", kind::dir}}},
    {"a full disk fails",
     {{"tesmara.in", worked}, {"tesmara.out", "/dev/full", kind::link}},
     1,
     {{"tesmara.in", worked}, {"tesmara.out", "/dev/full", kind::link}}},
};

class solver_run : public testing::TestWithParam<solver_case> {};

TEST_P(solver_run, leaves_the_expected_files) {
    const solver_case& c = GetParam();
    temp_dir dir;
    lay_out(dir.path, c.before);
    const run_result r = run_program(SOLVER_EXE, {}, dir.path);
    // run_program records either an exit status or a signal, so a crash shows up here with its
    // signal number.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "") << "the solver writes nothing to the console";
    expect_tree(dir.path, c.after);
}

INSTANTIATE_TEST_SUITE_P(solver, solver_run, testing::ValuesIn(solver_cases), row_name());

// The reader stops once the last value is in: an input that never ends (a
// FIFO kept open by its writer) is solved all the same.
TEST(solver, reads_nothing_past_the_last_value) {
    temp_dir dir;
    const std::string fifo = dir / "tesmara.in";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int writer_end = -1;
    // Opening a FIFO for writing blocks until a reader opens it, so this has to run beside
    // run_program and not before it.
    std::thread writer([&] {
        writer_end = open(fifo.c_str(), O_WRONLY);
        // Side 2 and the cells 1 1 1 0 cost 1 + 4 x 2 = 9 bits. The last blank is needed: it ends
        // the number 0, which otherwise could go on with another digit while the FIFO stays open.
        const std::string text = "2 1 1 1 0 ";
        if (write(writer_end, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "cannot feed the FIFO";
    });
    const run_result r = run_program(SOLVER_EXE, {}, dir.path);
    // The join makes writer_end readable here without a race. Closing it only after the solver has
    // ended is the point of the test: an earlier close would give the solver an end of data.
    writer.join();
    close(writer_end);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "tesmara.out"), "9");
}

}  // namespace
