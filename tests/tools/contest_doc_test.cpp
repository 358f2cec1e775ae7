// docs/contest.md, run: every shell block of the walkthrough in order, in
// a fresh folder that sees the checkout's build and tools, so the page
// cannot go stale.
#include "files.h"
#include "run.h"
#include "text.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The text of every ```sh block, in order.
std::string shell_blocks(const std::string& doc) {
    // Blocks are joined into one script, so a variable or a cd in one block still holds in the
    // next.
    std::string script;
    bool in = false;
    for (const std::string& line : lines(doc)) {
        // The whole line must match, so an indented fence or one for another language opens
        // nothing, and its text stays out of the script.
        if (!in && line == "```sh")
            in = true;
        else if (in && line == "```")
            in = false;
        else if (in)
            script += line + "\n";
    }
    return script;
}

// A build folder as `make run` leaves it: each program of the kit linked at
// its place under `build`, and nothing else.
void lay_out_kit(const std::string& build) {
    const std::string top = BUILD_DIR;
    std::string all = KIT_FILES;
    for (std::size_t at = 0; at <= all.size();) {
        std::size_t end = all.find(':', at);
        if (end == std::string::npos)
            end = all.size();
        const std::string file = all.substr(at, end - at);
        at = end + 1;
        ASSERT_EQ(file.rfind(top + "/", 0), 0u) << file << " is not in " << top;
        const std::string place = build + file.substr(top.size());
        std::error_code ec;
        std::filesystem::create_directories(place.substr(0, place.rfind('/')), ec);
        ASSERT_FALSE(ec) << place << ": " << ec.message();
        ASSERT_EQ(symlink(file.c_str(), place.c_str()), 0) << place;
    }
}

TEST(contest_doc, every_command_of_the_walkthrough_runs) {
    temp_dir dir;
    const std::string script = shell_blocks(read_file(CONTEST_DOC));
    ASSERT_NE(script.find("build/tools/grade --submissions"), std::string::npos) << script;
    write_file(dir / "walkthrough.sh", script);
    ASSERT_NO_FATAL_FAILURE(lay_out_kit(dir / "build"));
    ASSERT_EQ(symlink(TOOLS_DIR, (dir / "tools").c_str()), 0);
    ASSERT_EQ(symlink(SUBMISSIONS_DIR, (dir / "submissions").c_str()), 0);
    const run_result r = run_tool("/bin/sh", {"-e", "walkthrough.sh"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string matrix = read_file(dir / "contest/matrix.txt");
    // A line a submission: name, final verdict, points, a character for
    // each of the 5 tests ('.' correct, C a compile error, N no output) and
    // its promise; why the broken promise broke; how many kept theirs, last.
    for (const char* row :
         {"accepted/code.c           correct                     22.50  .....  as promised\n",
          "accepted/code.pas         correct                     22.50  .....  as promised\n",
          "accepted/code.py          correct                     22.50  .....  as promised\n",
          "accepted/cpp              correct                     22.50  .....  as promised\n",
          ("run_time_error/typo.c     compile error                0.00  CCCCC  NOT as its "
           "folder promises\n"),
          "wrong_answer/stdout.c     no output                    0.00  NNNNN  as promised\n",
          "error: expected ';' before '}' token",
          "6 of 7 submissions as their folders promise; not: run_time_error/typo.c\n"})
        EXPECT_NE(matrix.find(row), std::string::npos) << row << "\n" << matrix;
    for (const char* made :
         {"contest/tests/5/NAME", "contest/quadtree.png", "contest/tesmara.zip",
          "contest/tesmara/submissions/accepted/Code.java",
          "contest/tesmara/submissions/accepted/cpp/main.cpp", "contest/cms/task.yaml",
          "contest/cms/check/checker", "contest/page/index.html", "contest/results.json",
          "contest/stress/tesmara.png", "contest/stress/NAME"})
        EXPECT_TRUE(file_exists(dir / made)) << made;
    EXPECT_EQ(read_file(dir / "contest/stress/NAME").rfind("stress --seed 1, test ", 0), 0u);
}

}  // namespace
