/*
 * Compares a directory with an expected tree in two steps: first the names, then the kind of each
 * entry found and, for regular files, the bytes.
 */
#include "expect_tree.h"

#include "files.h"
#include "text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

void expect_tree(const std::string& dir, const tree& t) {
    std::vector<std::string> want;
    for (const entry& e : t)
        want.push_back(e.name);
    // list_dir returns sorted names and vectors compare in order, so the expected names are sorted
    // too.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(list_dir(dir), want) << "names in the directory";
    for (const entry& e : t) {
        const std::string path = dir + "/" + e.name;
        // lstat looks at a link itself; following one to /dev/full would find a device.
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;  // already reported by the listing
        if (e.k == kind::dir) {
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << e.name << " should be a directory";
        } else if (e.k == kind::link) {
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << e.name << " should be a link";
        } else if (e.k == kind::fifo) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << e.name << " should be a FIFO";
        } else if (!S_ISREG(st.st_mode)) {
            ADD_FAILURE() << e.name << " should be a file";
        } else {
            const std::string got = read_file(path);
            EXPECT_EQ(show_bytes(got), show_bytes(e.bytes)) << "bytes of " << e.name;
        }
    }
}
