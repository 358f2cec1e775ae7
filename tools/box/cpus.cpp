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

long default_jobs(long most) {
    return std::clamp(static_cast<long>(allowed_cpus().size()), 1L, most);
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
    const auto s = static_cast<std::size_t>(slots);
    const auto at = [&](std::size_t k) { return cpus[(first + k) % n]; };
    // Fewer slots than CPUs: one CPU at least is left, and the slots share
    // the others evenly. As many or more: one CPU a slot, in turn.
    const std::size_t each = s < n ? (n - 1) / s : 1;
    for (std::size_t k = 0; k < s; ++k) {
        std::vector<int> mine;
        for (std::size_t c = 0; c < each; ++c)
            mine.push_back(at((k * each + c) % n));
        std::sort(mine.begin(), mine.end());
        p.slots.push_back(mine);
    }
    for (std::size_t k = s * each; k < n; ++k)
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
