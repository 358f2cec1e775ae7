// Parameters as a DOS program sees them: the arguments joined with blanks
// and split again at every run of bytes with codes 32 or less.
#include "doscmd.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs dos_param over a table of command lines. Each row's arguments are laid out behind a program
// name, as main receives them, and the k-th parameter is compared with the wanted text. A row
// asking for a parameter that is not there wants an empty string.
struct param_row {
    const char* name;
    std::vector<std::string> args;  // after the program's name
    // Counted from 1, the program's name left out: of "tesmara" and "7", 1 picks "tesmara" and 2
    // picks "7".
    int k;
    std::string want;
};

const param_row param_rows[] = {
    {"the second of two", {"tesmara", "7"}, 2, "7"},
    {"the first of two", {"tesmara", "7"}, 1, "tesmara"},
    {"a longer parameter is kept whole", {"a", "12"}, 2, "12"},
    {"none at all", {}, 2, ""},
    {"one too few", {"a"}, 2, ""},
    {"a blank inside an argument splits it", {"a 5"}, 2, "5"},
    {"a tab splits too", {"a\t5"}, 2, "5"},
    {"a control byte splits too",
     {"a\x01"
      "5"},
     2,
     "5"},
    {"an empty argument is no parameter", {"", "5"}, 2, ""},
    {"an empty argument between two", {"a", "", "5"}, 2, "5"},
    {"blanks around a parameter", {"  a  ", "  5  "}, 2, "5"},
    {"quotation marks are characters", {"a", "\"5 6\""}, 2, "\"5"},
    {"bytes above 127 are characters",
     {"a", "\xc3\xa9"
           "x"},
     2,
     "\xc3\xa9"
     "x"},
    {"the third", {"a", "b", "c"}, 3, "c"},
    {"cut at 255 characters", {"a", std::string(300, 'z')}, 2, std::string(255, 'z')},
};

TEST(dos_param, splits_the_joined_command_line) {
    for (const param_row& r : param_rows) {
        SCOPED_TRACE(r.name);
        std::vector<char*> argv;
        std::string prog = "checker";
        argv.push_back(prog.data());
        std::vector<std::string> args = r.args;
        // By reference, so that argv points into the strings of args, which outlive the call; a
        // copy made on each turn would leave dangling pointers.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The count includes the program's name but not the closing null pointer.
        EXPECT_EQ(dos_param(static_cast<int>(args.size()) + 1, argv.data(), r.k), r.want);
    }
}

}  // namespace
