// What a trial box showed, kept for the runs after it (known.cpp): the
// key a trial box leaves in the user's file, what changes it, and which
// files are believed.
#include "box.h"
#include "files.h"
#include "parts.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The variable `name` set to `value` while it lives, then as it was.
struct env_at {
    const char* name;
    bool had = false;
    std::string old;
    env_at(const char* variable, const std::string& value) : name(variable) {
        const char* was = std::getenv(name);
        had = was != nullptr;
        old = had ? was : "";
        setenv(name, value.c_str(), 1);
    }
    env_at(const env_at&) = delete;
    env_at& operator=(const env_at&) = delete;
    ~env_at() {
        if (had)
            setenv(name, old.c_str(), 1);
        else
            unsetenv(name);
    }
};

// The keys in the test's own folder, and its scratch there too.
struct keys_in {
    env_at run, tmp;
    explicit keys_in(const temp_dir& dir)
        : run("XDG_RUNTIME_DIR", dir.path), tmp("TMPDIR", dir.path) {}
};

std::string keys_file(const temp_dir& dir) {
    return dir / ("tesmara-box-trials." + std::to_string(geteuid()));
}

std::vector<std::string> file_lines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = read_file(path);
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

TEST(box_known, a_trial_box_leaves_its_key_and_the_next_run_finds_it) {
    temp_dir dir;
    const keys_in in(dir);
    box_setup s;
    std::string err;
    ASSERT_TRUE(box_prepare(true, "", s, &err)) << err;
    const std::string key = known_key(s);
    box_finish(s);
    struct stat st;
    ASSERT_EQ(stat(keys_file(dir).c_str(), &st), 0) << "no file of keys";
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    EXPECT_EQ(file_lines(keys_file(dir)), std::vector<std::string>{key});
    EXPECT_TRUE(known_box(key));
    // Nothing of it in the scratch's folder: the test's folder holds the
    // file alone.
    EXPECT_EQ(list_dir(dir.path),
              std::vector<std::string>{"tesmara-box-trials." + std::to_string(geteuid())});
    // A second run, which makes no trial box and loads no filter before
    // its first box, takes the filter the first one saw loaded, and keeps
    // the file as it was.
    box_setup again;
    ASSERT_TRUE(box_prepare(true, "", again, &err)) << err;
    EXPECT_EQ(known_key(again), key);
    EXPECT_EQ(again.filter, s.filter);
    EXPECT_EQ(again.filter_why, s.filter_why);
    box_finish(again);
    EXPECT_EQ(file_lines(keys_file(dir)), std::vector<std::string>{key});
}

// Each row: a change to what the box depends on, which must change the key.
TEST(box_known, the_key_changes_with_the_setup) {
    temp_dir dir;
    const keys_in in(dir);
    box_setup base;
    base.cgroup = 1;
    const std::string key = known_key(base);
    EXPECT_EQ(known_key(base), key) << "the same setup, the same key";
    EXPECT_EQ(key.find('\n'), std::string::npos);
    struct row {
        const char* what;
        void (*change)(box_setup&, const std::string&);
    };
    const row rows[] = {
        {"no cgroup", [](box_setup& s, const std::string&) { s.cgroup = 0; }},
        {"version 2", [](box_setup& s, const std::string&) { s.cgroup = 2; }},
        {"a cpuset", [](box_setup& s, const std::string&) { s.cpuset = true; }},
        {"another user's cgroup",
         [](box_setup& s, const std::string&) { s.cgroup_where = "its own cgroup"; }},
        {"a folder bound", [](box_setup& s, const std::string& d) { s.binds = {d}; }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        box_setup changed = base;
        r.change(changed, dir.path);
        EXPECT_NE(known_key(changed), key);
    }
}

// The key of `s` as a child of this process computes it, after
// no_new_privs where `no_new_privs`.
std::string key_in_child(const box_setup& s, bool no_new_privs) {
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (no_new_privs && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
            _exit(1);
        const std::string key = known_key(s);
        _exit(write(fds[1], key.data(), key.size()) == static_cast<ssize_t>(key.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string key;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        key.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || status != 0)
        return "no key";
    return key;
}

// The box's filter is loaded on top of the keeper's own: a keeper under
// no_new_privs (or a filter of its own) has another key, and makes a
// trial box and loads the filter again.
TEST(box_known, the_key_changes_with_the_keepers_own_filters) {
    if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1)
        GTEST_SKIP() << "the tests already run under no_new_privs";
    box_setup s;
    s.cgroup = 1;
    const std::string key = known_key(s);
    EXPECT_EQ(key_in_child(s, false), key) << "a child as it is has the same key";
    EXPECT_NE(key_in_child(s, true), key);
}

TEST(box_known, a_file_others_may_write_or_a_link_is_not_believed) {
    temp_dir dir;
    const keys_in in(dir);
    const std::string key = "box 1 a key";
    write_file(keys_file(dir), key + "\n");
    ASSERT_EQ(chmod(keys_file(dir).c_str(), 0600), 0);
    EXPECT_TRUE(known_box(key));
    EXPECT_FALSE(known_box("box 1 another key"));
    for (const mode_t mode : {0620, 0602}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(keys_file(dir).c_str(), mode), 0);
        EXPECT_FALSE(known_box(key));
    }
    ASSERT_EQ(rename(keys_file(dir).c_str(), (dir / "real").c_str()), 0);
    ASSERT_EQ(chmod((dir / "real").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir / "real").c_str(), keys_file(dir).c_str()), 0);
    EXPECT_FALSE(known_box(key));
}

TEST(box_known, keeps_the_newest_32_keys_each_once) {
    temp_dir dir;
    const keys_in in(dir);
    for (int k = 1; k <= 40; ++k)
        keep_known("box 1 key " + std::to_string(k));
    keep_known("box 1 key 20");
    std::vector<std::string> expected;
    for (int k = 9; k <= 40; ++k)
        if (k != 20)
            expected.push_back("box 1 key " + std::to_string(k));
    expected.emplace_back("box 1 key 20");
    EXPECT_EQ(file_lines(keys_file(dir)), expected);
    EXPECT_FALSE(known_box("box 1 key 8"));
    EXPECT_TRUE(known_box("box 1 key 9"));
}

}  // namespace
