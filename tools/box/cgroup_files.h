#pragma once
// What the box's cgroup code shares (cgroup.cpp, cpuset.cpp, delegate.cpp):
// the files of each version, reading and writing them (cgroup_files.cpp),
// and the places found for this run's cgroups (cgroup_find.cpp).
#include "parts.h"

#include <string>

// The files of one version: where each controller lives and what it is
// read and written through.
struct cgroup_files {
    const char* controllers[3];  // v1: one hierarchy each; v2: one for all
    const char* memory_limit;
    const char* swap_limit;  // "" where the kernel keeps no separate count
    const char* process_limit;
    const char* memory_peak;
    const char* memory_now;
    const char* processes_now;
    const char* memory_events;
    const char* oom_key;
    const char* cpu_usage;
    const char* cpu_key;  // "" when the file holds the number alone
    long cpu_per_ms;
};

extern const cgroup_files cgroup_files_v1;
const cgroup_files& cgroup_files_of(int version);

// Indexes into box_cgroup::dirs: version 1 has a folder per controller,
// in the order of cgroup_files::controllers; version 2 one for all.
constexpr int cgroup_memory_dir = 0;
int cgroup_pids_dir(int version);
int cgroup_cpu_dir(int version);

// Whether `word` is one of the words of `list` split at `sep`.
bool cgroup_has_word(const std::string& list, const std::string& word, char sep);
// The whole text of a small file; "" when it cannot be read.
std::string cgroup_read_text(const std::string& path);
bool cgroup_write_fd(int fd, const std::string& text);
// Writes `text` to the file `path`; false with *err.
bool cgroup_write(const std::string& path, const std::string& text, std::string* err);
bool cgroup_exists(const std::string& path);
// A number read from the start of an open file, or after `key` in it; 0
// when there is none.
long long cgroup_number(int fd, const char* key);

// The folder under which this run makes its boxes' cgroups of the
// hierarchy `k` (cgroup_files::controllers' order; version 2: 0 alone),
// and version 1's cpuset hierarchy's for the slots' CPUs ("" for none):
// found by cgroup_version.
const std::string& cgroup_base(int k);
const std::string& cpuset_base();
