#pragma once
#include <string>

// The SHA-256 of a whole file, as 64 lower-case hex digits, read through a
// fixed buffer; empty when the file cannot be read.
std::string sha256_of_file(const std::string& path);

// The same of bytes in memory.
std::string sha256_of(const std::string& bytes);
