// The kit's shared helpers: a copy held to its limit and the blank answer it
// notices, and the fixed-name lookup in a folder other than the current one.
#include "case_name.h"
#include "dosname.h"
#include "files.h"
#include "io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct copy_case {
    const char* name;
    std::string bytes;
    std::uint64_t limit;
    copy_end end;
    bool blank;
    std::string copied;
};

void PrintTo(const copy_case& c, std::ostream* os) {
    *os << c.name;
}

const copy_case copy_cases[] = {
    {"an answer", "16\r\n", no_limit, copy_end::all, false, "16\r\n"},
    {"white space only", " \t\r\n", no_limit, copy_end::all, true, " \t\r\n"},
    {"nothing", "", no_limit, copy_end::all, true, ""},
    {"exactly the limit", "12345", 5, copy_end::all, false, "12345"},
    {"one byte over the limit", "12345", 4, copy_end::over_limit, true, ""},
};

class copy_fd_case : public testing::TestWithParam<copy_case> {};

TEST_P(copy_fd_case, stops_at_the_limit) {
    const copy_case& c = GetParam();
    temp_dir dir;
    write_file(dir / "from", c.bytes);
    const int from = open((dir / "from").c_str(), O_RDONLY | O_CLOEXEC);
    const int to = open((dir / "to").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    bool blank = false;
    const bool opened = from >= 0 && to >= 0;
    const copy_end end = opened ? copy_fd(from, to, c.limit, &blank) : copy_end::read_failed;
    if (from >= 0)
        close(from);
    if (to >= 0)
        close(to);
    ASSERT_TRUE(opened);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(blank, c.blank);
    EXPECT_EQ(read_file(dir / "to"), c.copied);
}

INSTANTIATE_TEST_SUITE_P(io, copy_fd_case, testing::ValuesIn(copy_cases), row_name());

// The box looks for the answer in its own folder, not the current one.
TEST(dos_resolve_in, finds_a_name_in_the_folder_given) {
    temp_dir dir;
    const int fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        FAIL() << "cannot open " << dir.path;
    EXPECT_EQ(dos_resolve_in(fd, "tesmara.out"), "tesmara.out");
    write_file(dir / "Tesmara.Out", "16");
    write_file(dir / "TESMARA.OUT", "16");
    EXPECT_EQ(dos_resolve_in(fd, "tesmara.out"), "TESMARA.OUT");
    write_file(dir / "tesmara.out", "16");
    EXPECT_EQ(dos_resolve_in(fd, "tesmara.out"), "tesmara.out");
    close(fd);
}

}  // namespace
