// grade's measurement: each slot on CPUs of its own, grade's own processes
// off them, and the runs near or at the time limit run again once every
// other run is done. The program is tests/fixtures/timing/spin, whose CPU
// time each test names in its tesmara.in.
#include "box.h"
#include "files.h"
#include "run.h"
#include "text.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string spin = std::string(TIMING_DIR) + "/spin";

// A test set of one test for each entry of `words`, each test's
// tesmara.in the 2 x 2 uniform image (answer 2) followed by its words.
void make_tests(const std::string& dir, const std::vector<std::string>& words) {
    mkdir(dir.c_str(), 0755);
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string t = dir + "/" + std::to_string(k + 1);
        mkdir(t.c_str(), 0755);
        write_file(t + "/tesmara.in", "2\r\n5 5\r\n5 5\r\n " + words[k] + "\r\n");
        write_file(t + "/tesmara.ok", "2\r\n");
    }
}

// The CPUs of a list as the kernel writes it: "0-3,7".
std::set<int> cpu_set_of(const std::string& list) {
    std::set<int> cpus;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string part = list.substr(at, end - at);
        const std::size_t dash = part.find('-');
        const auto lo = static_cast<int>(std::strtol(part.c_str(), nullptr, 10));
        const int hi = dash == std::string::npos
                           ? lo
                           : static_cast<int>(std::strtol(part.c_str() + dash + 1, nullptr, 10));
        for (int c = lo; c <= hi; ++c)
            cpus.insert(c);
        at = end + 1;
    }
    return cpus;
}

// Every match of `re`'s first group in `text`.
std::vector<std::string> all_of(const std::string& text, const std::string& re) {
    std::vector<std::string> found;
    const std::regex r(re);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), r); it != std::sregex_iterator();
         ++it)
        found.push_back((*it)[1]);
    return found;
}

long cpus_here() {
    return sysconf(_SC_NPROCESSORS_ONLN);
}

// ---- the slots' CPUs

struct plan_case {
    int cpus;  // CPUs 0 to cpus - 1
    int slots;
    std::size_t first;
    std::vector<std::string> slot_cpus;  // as cpus_text writes each
    std::string rest;
};

TEST(plan_cpus, gives_each_slot_its_own_and_grade_the_rest) {
    const plan_case cases[] = {
        {15,
         15,
         0,
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"},
         ""},
        {15,
         14,
         3,
         {"3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "0", "1"},
         "2"},
        {15, 2, 0, {"0-6", "7-13"}, "14"},
        {15, 4, 13, {"0,13-14", "1-3", "4-6", "7-9"}, "10-12"},
        {15, 1, 5, {"0-3,5-14"}, "4"},
        {4, 6, 0, {"0", "1", "2", "3", "0", "1"}, ""},
        {1, 1, 0, {"0"}, ""},
        {2, 1, 1, {"1"}, "0"},
    };
    for (const plan_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cpus) + " CPUs, " + std::to_string(c.slots) + " slots");
        std::vector<int> cpus;
        for (int k = 0; k < c.cpus; ++k)
            cpus.push_back(k);
        const cpu_plan p = plan_cpus(cpus, c.slots, c.first);
        std::vector<std::string> got;
        for (const std::vector<int>& s : p.slots)
            got.push_back(cpus_text(s));
        EXPECT_EQ(got, c.slot_cpus);
        EXPECT_EQ(cpus_text(p.rest), c.rest);
    }
}

struct pin_case {
    const char* name;
    bool contained;
    bool other_user;
};

void PrintTo(const pin_case& c, std::ostream* os) {
    *os << c.name;
}

class grade_cpus : public testing::TestWithParam<pin_case> {};

// Six runs with -j 2, each telling the CPUs it may run on, and a checker
// that writes down its own: the two slots' CPUs are those the JSON names,
// share none, and the checker has none of them.
TEST_P(grade_cpus, each_slot_has_cpus_of_its_own_and_grade_the_rest) {
    const pin_case& c = GetParam();
    if (cpus_here() < 3)
        GTEST_SKIP() << "fewer than 3 CPUs here: -j 2 leaves grade none of its own";
    if (c.other_user && !no_other_user().empty())
        GTEST_SKIP() << no_other_user();
    const shared_dir shared;
    const int uid = c.other_user ? 65534 : -1;
    const std::string work = shared.folder_for("work", c.other_user ? uid : 0);
    make_tests(work + "/tests", std::vector<std::string>(6, "spin=150 answer=3"));
    const std::string log = work + "/checker-cpus";
    const std::string checker =
        write_script(work, "checker",
                     "#!/bin/sh\ngrep Cpus_allowed_list /proc/self/status >> " + log + "\nexec " +
                         shared.copy(CHECKER_EXE) + " \"$@\"\n");
    std::vector<std::string> args = {shared.copy(spin), "tests",  "-j",        "2",
                                     "--json",          "r.json", "--checker", checker};
    if (!c.contained)
        args.push_back("--no-sandbox");
    run_options how;
    how.capture_err = true;
    how.uid = uid;
    how.tmpdir = work;
    const run_result r = run_program(shared.copy_grade(GRADE_EXE), args, work, how);
    ASSERT_EQ(r.status, 1) << r.err;
    const std::string json = read_file(work + "/r.json");
    const std::vector<std::string> slots =
        all_of(json, "\"slot_cpus\": \\[\"([0-9,-]+)\", \"[0-9,-]+\"\\]");
    const std::vector<std::string> slots2 =
        all_of(json, "\"slot_cpus\": \\[\"[0-9,-]+\", \"([0-9,-]+)\"\\]");
    ASSERT_EQ(slots.size(), 1u) << json;
    ASSERT_EQ(slots2.size(), 1u) << json;
    const std::set<std::string> named = {slots[0], slots2[0]};
    const std::vector<std::string> runs =
        all_of(json, "\"stderr\": \"Cpus_allowed_list:\\\\t([0-9,-]+)\\\\n\"");
    ASSERT_EQ(runs.size(), 6u) << json;
    EXPECT_EQ(std::set<std::string>(runs.begin(), runs.end()), named) << json;
    const std::set<int> a = cpu_set_of(slots[0]), b = cpu_set_of(slots2[0]);
    std::set<int> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                          std::inserter(both, both.begin()));
    EXPECT_TRUE(both.empty()) << slots[0] << " and " << slots2[0];
    EXPECT_FALSE(a.empty());
    const bool cpuset = c.contained && !c.other_user && geteuid() == 0 &&
                        access("/sys/fs/cgroup/cpuset/cgroup.procs", F_OK) == 0;
    EXPECT_NE(json.find(std::string("\"pinned_by\": \"") + (cpuset ? "cpuset" : "affinity") + "\""),
              std::string::npos)
        << json;
    const std::vector<std::string> checked = lines(read_file(log));
    ASSERT_EQ(checked.size(), 6u);
    for (const std::string& line : checked) {
        const std::set<int> own = cpu_set_of(line.substr(line.find('\t') + 1));
        EXPECT_FALSE(own.empty()) << line;
        for (const std::set<int>* slot : {&a, &b})
            for (const int s : *slot)
                EXPECT_EQ(own.count(s), 0u) << line;
    }
}

const pin_case pin_cases[] = {
    {"boxed", true, false},
    {"boxed as another user", true, true},
    {"bare", false, false},
};

INSTANTIATE_TEST_SUITE_P(grade_timing, grade_cpus, testing::ValuesIn(pin_cases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

}  // namespace

namespace {

// ---- the runs at or near the time limit run again

// One test of a case: the words of its tesmara.in ("{mark}" stands for a
// fresh path in the test's folder), what each of its runs gets, the
// verdict that stands (the last run's where the last two agree, else the
// better), and whether it was told apart as varying.
struct timed_test {
    std::string words;
    std::vector<std::string> runs;  // each run's verdict, in order
    std::string stands;
    bool varies;
};

struct recheck_case {
    const char* name;
    std::vector<std::string> options;  // besides --time-limit 0.5 and -j
    std::vector<timed_test> tests;
    std::vector<const char*> jobs = {"1", "3"};  // each -j the case runs with
};

void PrintTo(const recheck_case& c, std::ostream* os) {
    *os << c.name;
}

// The checker's line for a verdict that stands, as the reports hold it.
std::string report_line(std::size_t test, const std::string& verdict) {
    const std::string n = std::to_string(test);
    if (verdict == "correct")
        return "Test " + n + " Corect 4.50 puncte";
    if (verdict == "wrong answer")
        return "Test " + n + " Numar de biti incorect 0.00 puncte";
    return "Test " + n + " Fisier de iesire absent 0.00 puncte";
}

class grade_recheck : public testing::TestWithParam<recheck_case> {};

// 465 ms of CPU is within a tenth of the 0.5 s limit, 900 ms past it and
// 30 ms far below. Each case runs with -j 1 (every test checked in the
// reports folder) and -j 3 (checked in folders of their own), where the
// runs again run alone (at most half the slots busy), unless it says
// otherwise.
TEST_P(grade_recheck, runs_again_what_is_near_the_limit_and_keeps_the_reports_to_what_stands) {
    const recheck_case& c = GetParam();
    for (const char* jobs : c.jobs) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        temp_dir dir;
        std::vector<std::string> words;
        for (std::size_t k = 0; k < c.tests.size(); ++k) {
            std::string w = c.tests[k].words;
            const std::size_t at = w.find("{mark}");
            if (at != std::string::npos)
                w.replace(at, 6, dir / ("mark." + std::to_string(k + 1)));
            words.push_back(w);
        }
        make_tests(dir / "tests", words);
        std::vector<std::string> args = {spin,        "tests",   "--time-limit", "0.5",
                                         "-j",        jobs,      "--json",       "r.json",
                                         "--reports", "reports", "--checker",    CHECKER_EXE};
        args.insert(args.end(), c.options.begin(), c.options.end());
        run_options how;
        how.capture_err = true;
        how.tmpdir = dir.path;
        const run_result r = run_program(GRADE_EXE, args, dir.path, how);
        bool all_correct = true;
        std::string borderou = "Problema TESMARA\r\n", punctaj;
        for (std::size_t k = 0; k < c.tests.size(); ++k) {
            const std::string v = c.tests[k].stands;
            all_correct = all_correct && v == "correct";
            borderou += report_line(k + 1, v) + "\r\n";
            punctaj +=
                std::string(v == "correct" ? "4.50 " : "0.00 ") + std::to_string(k + 1) + "\r\n";
        }
        ASSERT_EQ(r.status, all_correct ? 0 : 1) << r.out << r.err;
        EXPECT_EQ(read_file(dir / "reports/borderou.rez"), borderou);
        EXPECT_EQ(read_file(dir / "reports/PUNCTAJ.TXT"), punctaj);
        const std::string json = read_file(dir / "r.json");
        const std::vector<std::string> rows = all_of(json, "(\\{\"test\": [^\\n]*)\\}");
        ASSERT_EQ(rows.size(), c.tests.size()) << json;
        const std::vector<std::string> table = lines(r.out);
        for (std::size_t k = 0; k < c.tests.size(); ++k) {
            const timed_test& t = c.tests[k];
            SCOPED_TRACE("test " + std::to_string(k + 1));
            EXPECT_NE(rows[k].find("\"verdict\": \"" + t.stands + "\""), std::string::npos)
                << rows[k];
            EXPECT_EQ(all_of(rows[k], "\\{\"verdict\": \"([^\"]*)\", \"cpu_ms\": [0-9]+, "
                                      "\"wall_ms\": [0-9]+\\}"),
                      t.runs)
                << rows[k];
            EXPECT_NE(rows[k].find(std::string("\"varies\": ") + (t.varies ? "true" : "false")),
                      std::string::npos)
                << rows[k];
            // The table shows every run's verdict and times under its row.
            const std::string shown = "run " + std::to_string(t.runs.size()) + " times: ";
            const bool has_note = std::any_of(table.begin(), table.end(), [&](const auto& line) {
                return line.find(shown + t.runs[0] + " (") != std::string::npos;
            });
            EXPECT_EQ(has_note, t.runs.size() > 1) << r.out;
        }
        const bool told_varies = r.out.find("the verdict varies with load") != std::string::npos;
        EXPECT_EQ(told_varies, std::any_of(c.tests.begin(), c.tests.end(),
                                           [](const timed_test& t) { return t.varies; }))
            << r.out;
    }
}

const std::string fast = "spin=30";
const std::string near = "spin=465";
const std::string past = "spin=900";

const recheck_case recheck_cases[] = {
    {"in the box",
     {},
     {{fast, {"correct"}, "correct", false},
      {near, {"correct", "correct"}, "correct", false},
      {past, {"CPU time limit", "CPU time limit"}, "CPU time limit", false},
      {near + " answer=3", {"wrong answer"}, "wrong answer", false}}},
    {"not at all with --recheck 0",
     {"--recheck", "0"},
     {{fast, {"correct"}, "correct", false},
      {near, {"correct"}, "correct", false},
      {past, {"CPU time limit"}, "CPU time limit", false}}},
    {"no more once two runs agree, with --recheck 3",
     {"--recheck", "3"},
     {{near, {"correct", "correct"}, "correct", false},
      {past, {"CPU time limit", "CPU time limit"}, "CPU time limit", false}}},
    // Without a box the program reaches the test's folder, where a mark
    // tells its first run from the others.
    {"whose verdict changes",
     {"--no-sandbox"},
     {{"spin=30 first=900 mark={mark}", {"CPU time limit", "correct"}, "correct", true},
      {"spin=900 first=465 mark={mark}", {"correct", "CPU time limit"}, "correct", true},
      {"spin=30 first=465 mark={mark}", {"correct", "correct"}, "correct", false},
      {fast, {"correct"}, "correct", false}}},
    // With -j 4 a first run again has another box beside it: a time limit
    // it agrees on is taken only once a run alone (the second run again,
    // at a quarter of the slots) has it too; a correct run stands at once.
    {"at the time limit, confirmed alone with -j 4 and --recheck 2",
     {"--recheck", "2"},
     {{near, {"correct", "correct"}, "correct", false},
      {past, {"CPU time limit", "CPU time limit", "CPU time limit"}, "CPU time limit", false}},
     {"4"}},
    {"at the time limit with -j 4, as far as --recheck 1 allows",
     {},
     {{past, {"CPU time limit", "CPU time limit"}, "CPU time limit", false}},
     {"4"}},
    {"whose verdict changes, until two runs agree with --recheck 2",
     {"--no-sandbox", "--recheck", "2"},
     {{"spin=30 first=900 mark={mark}", {"CPU time limit", "correct", "correct"}, "correct", true},
      {"spin=900 first=465 mark={mark}",
       {"correct", "CPU time limit", "CPU time limit"},
       "CPU time limit",
       true}}},
};

INSTANTIATE_TEST_SUITE_P(grade_timing, grade_recheck, testing::ValuesIn(recheck_cases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

}  // namespace
