// The programs at and past their bounds: sides that do not fit the grid, and
// inputs hundreds of megabytes or gigabytes long. Each run must end normally
// with the right result, and its peak memory must stay that of a run over a
// tiny input: the readers hold a fixed buffer, never the file.
#include "examples.h"
#include "files.h"
#include "os.h"
#include "run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A sanitized build runs its programs several times slower: it reads
// 128 MiB where the ordinary build reads gigabytes.
#ifdef ROBUST_SANITIZED
constexpr long long blank_bytes = 128LL << 20;
#else
constexpr long long blank_bytes = 2LL << 30;
#endif
constexpr long long big_file = 200LL << 20;  // the 200 MB inputs
constexpr long margin_kb = 32 * 1024;        // far below the sizes read

const std::string worked = worked_input();  // codes in 16 bits

// Writes `head`, then `n` bytes made of `fill` repeated, then `tail`, to fd.
bool write_run(int fd, const std::string& head, const std::string& fill, long long n,
               const std::string& tail) {
    std::string block;
    while (block.size() < (1u << 20))
        block += fill;
    block.resize(block.size() - block.size() % fill.size());
    if (!write_all(fd, head))
        return false;
    for (long long left = n; left > 0;) {
        const std::size_t k = static_cast<std::size_t>(
            std::min<long long>(left, static_cast<long long>(block.size())));
        if (!write_all(fd, std::string_view(block).substr(0, k)))
            return false;
        left -= static_cast<long long>(k);
    }
    return write_all(fd, tail);
}

void make_big_file(const std::string& path, const std::string& head, const std::string& fill,
                   long long n, const std::string& tail = "") {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool done = fd >= 0 && write_run(fd, head, fill, n, tail);
    if (fd >= 0)
        close(fd);
    ASSERT_TRUE(done) << "cannot write " << path;
}

// A FIFO at `path` fed from a thread for as long as its reader wants: the
// bytes never touch the disk. A reader that stops early ends the feeding.
struct fifo_feed {
    std::atomic<bool> done{false};
    std::thread t;
    fifo_feed(const std::string& path, std::string head, std::string fill, long long n,
              std::string tail) {
        if (mkfifo(path.c_str(), 0644) != 0)
            support_fail(errno_text("cannot make the FIFO " + path));
        t = std::thread([this, path, head, fill, n, tail] {
            int fd = -1;
            while (fd < 0 && !done) {
                fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO until a reader opens it
                if (fd < 0)
                    usleep(1000);
            }
            if (fd < 0)
                return;
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            fcntl(fd, F_SETPIPE_SZ, 1 << 20);  // fewer switches between writer and reader
            write_run(fd, head, fill, n, tail);
            close(fd);
        });
    }
    ~fifo_feed() {
        done = true;
        t.join();
    }
    fifo_feed(const fifo_feed&) = delete;
    fifo_feed& operator=(const fifo_feed&) = delete;
};

// Peak memory of a run of `exe` over a tiny input, the measure to compare with.
long tiny_run_kb(const char* exe, const std::vector<std::string>& args, const std::string& name,
                 const std::string& bytes) {
    temp_dir dir;
    write_file(dir / "tesmara.ok", "16");
    write_file(dir / name, bytes);
    const run_result r = run_program(exe, args, dir.path);
    EXPECT_EQ(r.signal, 0);
    return r.max_rss_kb;
}

class bounds : public testing::Test {
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
};

// Sides that do not fit the 239 x 239 image (also once the 16-bit cut is
// made: 65776 is 65536 + 240) are refused: an empty answer, status 1, and
// under the sanitizers no cell outside the grid is touched.
TEST_F(bounds, sides_past_the_grid_are_refused) {
    const struct {
        const char* in;
        int status;
        const char* out;
    } rows[] = {
        {"240 1 2 3", 1, ""}, {"241", 1, ""},         {"32767 5", 1, ""},
        {"65776 1 2", 1, ""}, {"65535 1 2", 0, "2"},   // side -1: no pixel, a uniform image
        {"-32768 1", 0, "2"}, {"65775 1 2", 0, "51"},  // side 239, only (1,1) differs: 2 + 7 levels
                                                       // of 7 bits
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        temp_dir dir;
        write_file(dir / "tesmara.in", row.in);
        const run_result r = run_program(SOLVER_EXE, {}, dir.path);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(read_file(dir / "tesmara.out"), row.out);
    }
}

TEST_F(bounds, solver_reads_the_image_of_a_200_mb_input) {
    const long tiny = tiny_run_kb(SOLVER_EXE, {}, "tesmara.in", worked);
    temp_dir dir;
    make_big_file(dir / "tesmara.in", worked, "5 6 7 8 9\r\n", big_file);
    const run_result r = run_program(SOLVER_EXE, {}, dir.path);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "tesmara.out"), "16");
    EXPECT_LT(r.max_rss_kb, tiny + margin_kb) << "tiny input: " << tiny << " KB";
}

// The side, then blanks for ever: the first pixel's read runs to the end of
// the data and fails, so every cell keeps one value and the image codes in 2.
TEST_F(bounds, solver_skips_gigabytes_of_blanks) {
    const long tiny = tiny_run_kb(SOLVER_EXE, {}, "tesmara.in", "239 ");
    temp_dir dir;
    fifo_feed feed(dir / "tesmara.in", "239", " \r\n\t ", blank_bytes, "");
    const run_result r = run_program(SOLVER_EXE, {}, dir.path);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "tesmara.out"), "2");
    EXPECT_LT(r.max_rss_kb, tiny + margin_kb) << "tiny input: " << tiny << " KB";
}

struct checker_bound {
    const char* name;
    std::string head, fill, tail;
    long long n;
    bool fifo;
    int status;
    std::string console;  // a stop's console line up to its location
};

const std::string correct = "Test 1 Corect 4.50 puncte\r\n";

const checker_bound checker_rows[] = {
    // The value, then the rest of its line up to the end of the file.
    {"a 200 MB answer with no line end", "16 ", "no line end here ", "", big_file, false, 0,
     correct},
    // Only the first 32 bytes of the run count; they are no 32-bit number.
    {"a 200 MB run of digits", "", "1234567890", "", big_file, false, 106, "Runtime error 106 at "},
    {"a value, then gigabytes of blanks", "16", " \t ", "", blank_bytes, true, 0, correct},
    {"gigabytes of blanks and line ends, then the value", "", " \r\n\t", "16", blank_bytes / 2,
     true, 0, correct},
};

TEST_F(bounds, checker_reads_huge_answers_in_fixed_memory) {
    for (const checker_bound& c : checker_rows) {
        SCOPED_TRACE(c.name);
        const long tiny = tiny_run_kb(CHECKER_EXE, {"t", "1"}, "tesmara.out", "16");
        temp_dir dir;
        write_file(dir / "tesmara.ok", "16\r\n");
        run_result r;
        if (c.fifo) {
            fifo_feed feed(dir / "tesmara.out", c.head, c.fill, c.n, c.tail);
            r = run_program(CHECKER_EXE, {"t", "1"}, dir.path);
        } else {
            make_big_file(dir / "tesmara.out", c.head, c.fill, c.n, c.tail);
            r = run_program(CHECKER_EXE, {"t", "1"}, dir.path);
        }
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.substr(0, c.console.size()), c.console);
        EXPECT_LT(r.max_rss_kb, tiny + margin_kb) << "tiny input: " << tiny << " KB";
        if (c.status == 0) {
            EXPECT_EQ(read_file(dir / "PUNCTAJ.TXT"), "4.50 1\r\n");
        }
    }
}

}  // namespace
