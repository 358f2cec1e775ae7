#pragma once
#include <string>
#include <string_view>
#include <vector>

// A fresh directory under the system's temporary folder, removed with all it
// holds when the object goes out of scope.
struct temp_dir {
    std::string path;
    temp_dir();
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

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Names in `dir`, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& dir);
// Bytes shown with escapes for control and high bytes, for failure messages.
std::string show_bytes(std::string_view bytes);
