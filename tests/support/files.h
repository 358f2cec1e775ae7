#pragma once
// Files for tests, fuzz targets and benchmarks. These helpers have no test
// framework in them: when one cannot do its work, it prints what failed and
// aborts, since nothing after it could mean anything. Writing goes through
// the kit's own io.h (write_all, and write_file with its error).
#include "io.h"

#include <string>
#include <string_view>
#include <vector>

// Prints "test support: `what`" to standard error and aborts.
[[noreturn]] void support_fail(const std::string& what);

// A fresh directory under `base` ($TMPDIR, else /tmp, when empty), removed
// with all it holds when the object goes out of scope.
struct temp_dir {
    std::string path;
    explicit temp_dir(const std::string& base = "");
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string operator/(std::string_view name) const;
};

// Makes `dir` the current directory for the object's lifetime.
struct cwd_guard {
    std::string old;
    explicit cwd_guard(const std::string& dir);
    ~cwd_guard();
    cwd_guard(const cwd_guard&) = delete;
    cwd_guard& operator=(const cwd_guard&) = delete;
};

// Creates (or empties) `path` with `bytes`, or ends the test run.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Names in `dir`, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& dir);
// Makes an executable shell script `name` in `dir` and returns its path.
std::string write_script(const std::string& dir, const std::string& name, const std::string& body);

// A fresh folder under /tmp that every user can enter, whatever the folders
// of the checkout allow (a clone in a folder of mode 0700, say): what a test
// runs as another user is copied here first. Removed with all it holds.
struct shared_dir {
    temp_dir dir{"/tmp"};
    shared_dir();
    // A copy of the file `from` here, named `name` (the same name when
    // empty), with its permission bits; its path.
    std::string copy(const std::string& from, const std::string& name = "") const;
    // A copy of the built grade (which carries its own table of languages);
    // its path.
    std::string copy_grade(const std::string& grade) const;
    // A new folder here, `name`, owned by `uid` and its group of the same
    // number: for what that user writes.
    std::string folder_for(const std::string& name, int uid) const;
};
