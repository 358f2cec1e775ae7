/*
 * Checks and makes the folder for the result, and words the line that goes into its NAME. The
 * check comes before the search, so a bad folder is refused at once, while the folder is made only
 * when there is a failure to write.
 */
#include "os.h"
#include "stress.h"

#include "io.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// A folder that cannot be opened counts as not empty, so nothing is written into it.
bool empty_folder(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return false;
    bool empty = true;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            empty = false;
    closedir(d);
    return empty;
}

std::string how_found(const stress_options& o, const found_failure& f) {
    const shrink_job& s = f.small;
    const long k = distinct_values(s.img);
    return "stress --seed " + std::to_string(o.seed) + ", test " + std::to_string(f.test) +
           ": gen " + gen_args(f.origin) + " (side " + std::to_string(f.origin.side) + "), " +
           failure_name(f.first.kind) + "; shrunk in " + counted(s.steps, "step") + " (" +
           counted(s.runs, "run") + ") to side " + std::to_string(s.img.side) + ", " +
           std::to_string(k) + (k == 1 ? " value" : " values") + ": expected " +
           std::to_string(s.t.expected) + ", given " + s.t.given + "\n";
}

}  // namespace

std::string counted(long n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool out_usable(const std::string& dir, std::string* err) {
    struct stat st;
    // Any failure of stat passes here, an empty name included; a path that cannot be made is
    // reported later by make_out.
    if (stat(dir.c_str(), &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode) && empty_folder(dir))
        return true;
    *err = dir + " already exists and is not an empty folder; name a new one";
    return false;
}

bool make_out(std::string& dir, std::string* err) {
    if (dir.empty()) {
        std::string name = "stress-XXXXXX";
        if (!make_fresh_folder(name)) {
            *err = errno_text("cannot make a folder stress-XXXXXX here");
            return false;
        }
        // Handed back because the caller writes to this folder and prints its name.
        dir = name;
        return true;
    }
    // An existing folder is looked at again, as it may have been filled during the search.
    if (mkdir(dir.c_str(), 0755) != 0 && !(errno == EEXIST && empty_folder(dir))) {
        *err = errno_text("cannot make the folder " + dir);
        return false;
    }
    return true;
}

bool write_result(const std::string& dir, const stress_options& o, const found_failure& f,
                  std::string* err) {
    return write_test_folder(dir, f.small.img, how_found(o, f), true, err);
}
