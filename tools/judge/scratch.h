#pragma once
#include <string>

// The checker's working directory: made fresh for each answer, under
// $TMPDIR (or /tmp), and removed with everything in it afterwards.
bool make_scratch(std::string& dir, std::string* err);
void remove_scratch(const std::string& dir);

// Copies every byte readable from `from` into the new file `to` through a
// fixed-size buffer. False with *err naming the side that failed.
bool copy_into(int from, const std::string& from_name, const std::string& to, std::string* err);

// Writes all of `text` to `fd`; false on a failed or short write.
bool write_all(int fd, const std::string& text);

// Creates (or empties) the file `path` and writes `text` into it.
bool write_whole_file(const std::string& path, const std::string& text, std::string* err);
