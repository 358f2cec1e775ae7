// The CPUs of the slots: which this process may use, how the slots of a
// pool share them, and pinning a process to some of them.
#include "box.h"
#include "os.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>

std::vector<int> allowed_cpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int k = 0; k < CPU_SETSIZE; ++k)
        if (CPU_ISSET(k, &set))
            cpus.push_back(k);
    return cpus;
}

std::string cpus_text(const std::vector<int>& cpus) {
    std::string t;
    for (std::size_t k = 0; k < cpus.size();) {
        std::size_t end = k;
        while (end + 1 < cpus.size() && cpus[end + 1] == cpus[end] + 1)
            ++end;
        t += (t.empty() ? "" : ",") + std::to_string(cpus[k]);
        if (end > k)
            t += "-" + std::to_string(cpus[end]);
        k = end + 1;
    }
    return t;
}

cpu_plan plan_cpus(const std::vector<int>& cpus, int slots, std::size_t first) {
    cpu_plan p;
    if (cpus.empty() || slots <= 0)
        return p;
    const std::size_t n = cpus.size();
    const auto at = [&](std::size_t k) { return cpus[(first + k) % n]; };
    for (std::size_t k = 0; k < static_cast<std::size_t>(slots); ++k)
        p.slots.push_back({at(k)});
    for (std::size_t k = static_cast<std::size_t>(slots); k < n; ++k)
        p.rest.push_back(at(k));
    std::sort(p.rest.begin(), p.rest.end());
    return p;
}

bool pin_to_cpus(const std::vector<int>& cpus, std::string* err) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cpus)
        if (c >= 0 && c < CPU_SETSIZE)
            CPU_SET(c, &set);
    if (sched_setaffinity(0, sizeof set, &set) == 0)
        return true;
    const int e = errno;
    *err = errno_text("cannot pin to the CPUs " + cpus_text(cpus));
    errno = e;
    return false;
}
