/*
 * Makes the entries in list order, so a directory must be listed before what goes inside it.
 */
#include "tree.h"
#include "os.h"

#include "files.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

void lay_out(const std::string& dir, const tree& t) {
    for (const entry& e : t) {
        const std::string path = dir + "/" + e.name;
        if (e.k == kind::file) {
            write_file(path, e.bytes);
            continue;
        }
        // A link's target is stored as given: it need not exist, and a relative one resolves from
        // the link's own folder.
        const bool made = e.k == kind::dir    ? mkdir(path.c_str(), 0755) == 0
                          : e.k == kind::fifo ? mkfifo(path.c_str(), 0644) == 0
                                              : symlink(e.bytes.c_str(), path.c_str()) == 0;
        if (!made)
            support_fail(errno_text("cannot make " + path));
    }
}
