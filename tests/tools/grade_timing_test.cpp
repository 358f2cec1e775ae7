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
        const int lo = std::atoi(part.c_str());
        const int hi = dash == std::string::npos ? lo : std::atoi(part.c_str() + dash + 1);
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
        all_of(json, "\"stderr\": \"Cpus_allowed_list:\\\\u0009([0-9,-]+)\\\\u000a\"");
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
