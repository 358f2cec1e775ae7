// The test support's own failures: a program it cannot start, or a step
// before the program that fails, ends the run with the step and its reason,
// never as a status the program could have given.
#include "files.h"
#include "run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(run_program_death, names_a_program_it_cannot_start) {
    temp_dir dir;
    EXPECT_DEATH(run_program(dir / "missing", {}, dir.path),
                 "test support: cannot start .*/missing: No such file or directory");
}

// Through the forked child, which a file size limit asks for.
TEST(run_program_death, names_the_step_that_failed_before_the_program) {
    temp_dir dir;
    run_options how;
    how.file_size_limit = 1024;
    EXPECT_DEATH(run_program("/bin/true", {}, dir / "gone", how),
                 "test support: cannot start /bin/true: cannot change to its folder: No such file "
                 "or directory");
    EXPECT_DEATH(run_program(dir / "missing", {}, dir.path, how),
                 "test support: cannot start .*/missing: cannot execute it: No such file or "
                 "directory");
}

TEST(run_program, gives_the_program_its_own_status) {
    temp_dir dir;
    run_options how;
    how.file_size_limit = 1024;
    EXPECT_EQ(run_program("/bin/sh", {"-c", "exit 126"}, dir.path, how).status, 126);
    EXPECT_EQ(run_program("/bin/sh", {"-c", "exit 127"}, dir.path).status, 127);
}

}  // namespace
