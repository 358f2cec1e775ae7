#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Bytes of the files the tools handle, shown in a message for people.

// `bytes` with every byte but printable ASCII written as \xNN.
std::string printable(std::string_view bytes);

// The first `max` bytes of the file `path` (at most 256), as one read that
// does not block; empty when it cannot be read.
std::string file_start(const std::string& path, std::size_t max);
