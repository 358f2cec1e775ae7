// The adapters' command line and the test number taken from a file's name.
#include "args.h"
#include "case_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct name_case {
    const char* name;
    const char* path;
    const char* test;
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the same
// namespace as the type; without it a failed row would be shown as raw bytes.
void PrintTo(const name_case& c, std::ostream* os) {
    *os << c.name;
}

// Only the last part of the path counts, and in it only the first run of digits: test12-4.in gives
// 12, while case9/input.txt gives 0. A name without digits and a name of zeros alone both give 0.
const name_case name_cases[] = {
    {"plain number", "3.in", "3"},
    {"leading zeros dropped", "data/secret/07.in", "7"},
    {"all zeros", "data/secret/000.in", "0"},
    {"first run of digits", "test12-4.in", "12"},
    {"digits after letters", "/judge/tests/tesmara45.in", "45"},
    {"no digits", "input", "0"},
    {"digits only in the folder", "case9/input.txt", "0"},
    {"empty", "", "0"},
};

class test_number : public testing::TestWithParam<name_case> {};

TEST_P(test_number, comes_from_the_name) {
    EXPECT_EQ(test_from_name(GetParam().path), GetParam().test);
}

INSTANTIATE_TEST_SUITE_P(judge, test_number, testing::ValuesIn(name_cases), row_name());

// `argv` leaves out the program's name, which the test puts in front. When `ok` is false the
// members after it are not compared, so those rows leave them empty.
struct args_case {
    const char* name;
    std::vector<std::string> argv;
    bool ok;
    std::string checker;  // empty: not looked at
    std::string test;
    std::vector<std::string> rest;
    std::uint64_t output_limit = 64;  // MiB, the default when the option is not given
    bool testlib = false;             // with judge-testlib's --testset and --group
};

void PrintTo(const args_case& c, std::ostream* os) {
    *os << c.name;
}

// Options are read only up to the first argument or a leading double dash, which is itself
// dropped. 18446744073709551617 is 2^64 + 1: wrapped to 64 bits it would be 1, inside the accepted
// range of 1 to 4096, so overflow has to be noticed while the digits are read. In the row that
// mixes testlib's options with the others, --group takes the next word, --test, as its value, so
// the test number stays 5 and a.in is the first argument.
const args_case args_cases[] = {
    {"no options", {"a.in", "a.ans", "fb"}, true, "", "", {"a.in", "a.ans", "fb"}},
    {"both options",
     {"--checker", "/opt/c", "--test", "007", "a.in"},
     true,
     "/opt/c",
     "7",
     {"a.in"}},
    {"options end at the first argument",
     {"a.in", "--test", "5"},
     true,
     "",
     "",
     {"a.in", "--test", "5"}},
    {"double dash ends options", {"--", "--test", "5"}, true, "", "", {"--test", "5"}},
    {"test number not digits", {"--test", "5x", "a.in"}, false, "", "", {}},
    {"test number empty", {"--test", "", "a.in"}, false, "", "", {}},
    {"empty checker", {"--checker", "", "a.in"}, false, "", "", {}},
    {"least output limit", {"--output-limit", "1", "a.in"}, true, "", "", {"a.in"}, 1},
    {"greatest output limit", {"--output-limit", "4096", "a.in"}, true, "", "", {"a.in"}, 4096},
    {"output limit with leading zeros",
     {"--output-limit", "0008", "a.in"},
     true,
     "",
     "",
     {"a.in"},
     8},
    {"output limit zero", {"--output-limit", "0", "a.in"}, false, "", "", {}},
    {"output limit over 4096", {"--output-limit", "4097", "a.in"}, false, "", "", {}},
    {"output limit past 64 bits", {"--output-limit", "18446744073709551617"}, false, "", "", {}},
    {"output limit with a sign", {"--output-limit", "+8", "a.in"}, false, "", "", {}},
    {"output limit with a unit", {"--output-limit", "8M", "a.in"}, false, "", "", {}},
    {"output limit empty", {"--output-limit", "", "a.in"}, false, "", "", {}},
    {"testlib's options dropped among the others",
     {"--testset", "t", "--test", "5", "--group", "--test", "a.in"},
     true,
     "",
     "5",
     {"a.in"},
     64,
     true},
    {"testlib's options after the first argument stay",
     {"a.in", "--group", "g"},
     true,
     "",
     "",
     {"a.in", "--group", "g"},
     64,
     true},
    {"testlib's options given more than once",
     {"--group", "1", "--group=2", "a.in"},
     true,
     "",
     "",
     {"a.in"},
     64,
     true},
    {"testlib's trailing -appes an argument",
     {"--test=3", "a.in", "out", "ans", "res", "-appes"},
     true,
     "",
     "3",
     {"a.in", "out", "ans", "res", "-appes"},
     64,
     true},
    {"double dash after the first argument stays",
     {"a.in", "--", "x"},
     true,
     "",
     "",
     {"a.in", "--", "x"}},
    {"testlib's options unknown to the other adapters",
     {"--testset", "t", "a.in"},
     false,
     "",
     "",
     {}},
};

class adapter_command_line : public testing::TestWithParam<args_case> {};

TEST_P(adapter_command_line, parses) {
    const args_case& c = GetParam();
    std::vector<char*> argv{const_cast<char*>("judge")};
    // The pointers lead into the parameter's own strings, which outlive the call; looping over
    // copies instead of references would leave them dangling.
    for (const std::string& a : c.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    adapter_args a;
    std::string err;
    arg_rules rules;
    // Both names take a value. Without this rule the same words are refused, as the table's last
    // row expects.
    if (c.testlib)
        rules.ignored = {{"testset", "T"}, {"group", "G"}};
    // Any result but parse_ok counts as a refusal. The assertion ends the test on a mismatch, so
    // the checks below never compare the fields of an unexpected outcome.
    ASSERT_EQ(parse_args(static_cast<int>(argv.size()), argv.data(), a, &err, rules) == parse_ok,
              c.ok)
        << err;
    if (!c.ok) {
        EXPECT_NE(err, "");
        return;
    }
    // A row without a checker can't name the expected path, since the default depends on where the
    // test binary lies; the last test of the file covers it.
    if (!c.checker.empty()) {
        EXPECT_EQ(a.checker, c.checker);
    }
    EXPECT_EQ(a.test, c.test);
    EXPECT_EQ(a.rest, c.rest);
    EXPECT_EQ(a.output_limit, c.output_limit);
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_command_line, testing::ValuesIn(args_cases), row_name());

struct beside_case {
    const char* name;
    const char* program;
    const char* checker;
};

void PrintTo(const beside_case& c, std::ostream* os) {
    *os << c.name;
}

// A relative program path is put after the current directory as it stands, without tidying: ./run
// under /work gives /work/./checker.
const beside_case beside_cases[] = {
    {"absolute", "/judge/bin/run", "/judge/bin/checker"},
    {"relative", "./run", "/work/./checker"},
    {"in a folder", "output_validators/tesmara/run", "/work/output_validators/tesmara/checker"},
    {"no folder", "run", "/work/checker"},
};

class checker_beside_program : public testing::TestWithParam<beside_case> {};

TEST_P(checker_beside_program, is_in_its_folder) {
    EXPECT_EQ(checker_beside(GetParam().program, "/work"), GetParam().checker);
}

INSTANTIATE_TEST_SUITE_P(judge, checker_beside_program, testing::ValuesIn(beside_cases),
                         row_name());

TEST(adapter_command_line, finds_the_checker_beside_itself_or_from_the_current_directory) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char self[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    ASSERT_GT(n, 0);
    std::string dir(self, static_cast<std::size_t>(n));
    // Keeps the last slash, so that "checker" can be appended directly.
    dir.erase(dir.rfind('/') + 1);

    // This program name holds no folder, so the path expected below can come only from the running
    // executable, not from argv[0].
    std::vector<char*> none{const_cast<char*>("judge")};
    adapter_args beside;
    std::string err;
    ASSERT_EQ(parse_args(1, none.data(), beside, &err), parse_ok) << err;
    EXPECT_EQ(beside.checker, dir + "checker");

    // A relative --checker is taken from the current directory, not from the executable's folder.
    std::vector<char*> relative{const_cast<char*>("judge"), const_cast<char*>("--checker"),
                                const_cast<char*>("bin/checker")};
    adapter_args rel;
    ASSERT_EQ(parse_args(3, relative.data(), rel, &err), parse_ok) << err;
    EXPECT_EQ(rel.checker, std::string(cwd) + "/bin/checker");
}

}  // namespace
