#pragma once
#include <string>
#include <vector>

// One entry of a test directory: a file with its bytes, a directory, a
// symbolic link to `bytes`, or a FIFO.
enum class kind { file, dir, link, fifo };

struct entry {
    std::string name;
    std::string bytes;
    kind k = kind::file;
};

using tree = std::vector<entry>;

// Creates every entry of `t` in `dir`.
void lay_out(const std::string& dir, const tree& t);
