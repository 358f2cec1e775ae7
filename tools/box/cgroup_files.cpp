// The cgroup files of both versions, and reading and writing them.
#include "cgroup_files.h"
#include "os.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Two constant tables hold each cgroup version's file names, keys and CPU time unit, so that
// callers can run the same steps for both. A caller picks a table by version, joins its names to a
// cgroup's folder, and uses the helpers below: limits are written by path, counters read through
// descriptors kept open. The tables are filled by position, in the struct's field order.
const cgroup_files cgroup_files_v1 = {{"memory", "pids", "cpuacct"},
                                      "memory.limit_in_bytes",
                                      "memory.memsw.limit_in_bytes",
                                      "pids.max",
                                      "memory.max_usage_in_bytes",
                                      "memory.usage_in_bytes",
                                      "pids.current",
                                      "memory.oom_control",
                                      "oom_kill",
                                      "cpuacct.usage",
                                      "",
                                      1000000};
// cpu.stat counts in microseconds, so 1000 make a millisecond: usage_usec 2500 gives 2 ms. Version
// 1 counts nanoseconds.
const cgroup_files files_v2 = {{"", "", ""},  "memory.max",     "memory.swap.max", "pids.max",
                               "memory.peak", "memory.current", "pids.current",    "memory.events",
                               "oom_kill",    "cpu.stat",       "usage_usec",      1000};

const cgroup_files& cgroup_files_of(int version) {
    // Any version but 2, 0 included, gets version 1's table.
    return version == 2 ? files_v2 : cgroup_files_v1;
}

int cgroup_pids_dir(int version) {
    return version == 2 ? 0 : 1;
}
int cgroup_cpu_dir(int version) {
    return version == 2 ? 0 : 2;
}

bool cgroup_has_word(const std::string& list, const std::string& word, char sep) {
    std::stringstream in(list);
    for (std::string w; std::getline(in, w, sep);) {
        // The last word of a kernel file keeps its newline: "memory pids\n" must still match
        // "pids".
        while (!w.empty() && w.back() == '\n')
            w.pop_back();
        if (w == word)
            return true;
    }
    return false;
}

std::string cgroup_read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool cgroup_write_fd(int fd, const std::string& text) {
    // A short write counts as failure, since the kernel takes each write as a whole value.
    return retry_eintr([&] { return write(fd, text.data(), text.size()); }) ==
           static_cast<ssize_t>(text.size());
}

bool cgroup_write(const std::string& path, const std::string& text, std::string* err) {
    const owned_fd fd(retry_eintr([&] { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }));
    if (!fd.valid() || !cgroup_write_fd(fd.get(), text)) {
        *err = errno_text("cannot write " + text + " to " + path);
        return false;
    }
    return true;
}

bool cgroup_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

long long cgroup_number(int fd, const char* key) {
    char buf[512];
    // Reading at offset 0 gets fresh numbers from the same descriptor each time.
    const ssize_t n = fd >= 0 ? retry_eintr([&] { return pread(fd, buf, sizeof buf - 1, 0); }) : -1;
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    const char* at = buf;
    if (*key != '\0') {
        const std::size_t len = std::strlen(key);
        for (at = buf; (at = std::strstr(at, key)) != nullptr; at += len)
            if ((at == buf || at[-1] == '\n') && at[len] == ' ')
                break;
        if (at == nullptr)
            return 0;
        at += len;
    }
    return std::strtoll(at, nullptr, 10);
}
