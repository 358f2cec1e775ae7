#pragma once
#include <cstddef>

// Creates the fixed name `name` (rewriting an existing file whose name
// matches it ignoring letter case, and keeping that spelling): new and empty.
// Returns the descriptor, or -1 with *err set to the errno.
int dos_create(const char* name, int* err);

// Writes all `n` bytes. False on a failed or short write, with *err set to
// the errno (ENOSPC for a write that stopped short without one).
bool dos_write_all(int fd, const void* data, std::size_t n, int* err);
