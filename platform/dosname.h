#pragma once
#include <string>

// The DOS file system ignores letter case, so a fixed name such as
// "tesmara.in" must also find a TESMARA.IN copied from a DOS test archive.
//
// Returns the spelling to use for `name` in the current directory: `name`
// itself when an entry of exactly that name exists; otherwise the existing
// entry whose name equals it ignoring ASCII case (the smallest such name by
// byte order when there are several); otherwise `name` itself, which is then
// where a new file is created.
std::string dos_resolve(const char* name);

// The same in the folder open as `dir` (AT_FDCWD for the current directory).
std::string dos_resolve_in(int dir, const char* name);

// ASCII case-insensitive equality; bytes above 127 must match exactly.
bool dos_same_name(const char* p, const char* q);
