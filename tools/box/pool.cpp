// Boxes that run at once, each in a slot of a pool.
#include "job.h"

#include <algorithm>

box_pool::box_pool(const box_setup& s, int size)
    : setup(&s), slots(static_cast<std::size_t>(size)) {
    for (int k = 0; k < size; ++k) {
        cgroups.push_back(std::make_unique<box_cgroup>());
        cpusets.push_back(std::make_unique<box_cpuset>());
    }
    makers.resize(static_cast<std::size_t>(size));
}

box_pool::~box_pool() {
    pool_end_all(*this);
    // Every slot is let go before any maker is waited for, so that the
    // makers end side by side.
    for (std::size_t k = 0; k < slots.size(); ++k)
        pool_let_go(*this, static_cast<int>(k));
    leaving.clear();
}

int pool_free_slot(const box_pool& p) {
    for (std::size_t k = 0; k < p.slots.size(); ++k)
        if (p.slots[k] == nullptr)
            return static_cast<int>(k);
    return -1;
}

bool pool_start(box_pool& p, int slot, const box_limits& lim, const box_command& cmd,
                const std::string& input, const std::string& answer, std::string* err) {
    const auto k = static_cast<std::size_t>(slot);
    // A slot's maker is started when it first makes a box.
    if (p.setup->contained && p.makers[k] == nullptr) {
        auto m = std::make_unique<box_maker>();
        if (!maker_start(*p.setup, *m, err))
            return false;
        p.makers[k] = std::move(m);
    }
    static const std::vector<int> anywhere;
    const std::vector<int>& cpus = k < p.cpus.size() ? p.cpus[k] : anywhere;
    box_cpuset& cs = *p.cpusets[k];
    if (p.setup->cpuset && p.setup->cgroup != 2 && !cpus.empty() && cs.dir.empty() &&
        !cpuset_make(cpus, cs, err))
        return false;
    p.slots[k] = job_start(*p.setup, lim, cmd, slot, *p.cgroups[k], p.makers[k].get(), input,
                           answer, err, cpus, cs.dir.empty() ? nullptr : &cs);
    return p.slots[k] != nullptr;
}

bool pool_busy(const box_pool& p) {
    return std::any_of(p.slots.begin(), p.slots.end(), [](const auto& j) { return j != nullptr; });
}

std::vector<int> pool_take_over(box_pool& p, const std::vector<int>& wake) {
    std::vector<box_job*> jobs;
    for (const auto& j : p.slots)
        if (j != nullptr)
            jobs.push_back(j.get());
    std::vector<int> over;
    if (jobs.empty() && wake.empty())
        return over;
    jobs_wait(jobs, wake);
    for (std::size_t k = 0; k < p.slots.size(); ++k)
        if (p.slots[k] != nullptr && job_over(*p.slots[k]))
            over.push_back(static_cast<int>(k));
    return over;
}

bool pool_end(box_pool& p, int slot, run_outcome& o, std::string* err) {
    std::unique_ptr<box_job> j = std::move(p.slots[static_cast<std::size_t>(slot)]);
    return job_end(*j, *p.cgroups[static_cast<std::size_t>(slot)], o, err);
}

void pool_end_all(box_pool& p) {
    for (std::size_t k = 0; k < p.slots.size(); ++k)
        if (p.slots[k] != nullptr) {
            run_outcome o;
            std::string ignored;
            pool_end(p, static_cast<int>(k), o, &ignored);
        }
}

void pool_let_go(box_pool& p, int slot) {
    const auto k = static_cast<std::size_t>(slot);
    if (p.slots[k] != nullptr)
        return;
    cgroup_remove(*p.cgroups[k]);
    cpuset_remove(*p.cpusets[k]);
    // The maker ends by itself once its socket is closed; it is waited for
    // with the pool.
    if (p.makers[k] != nullptr) {
        p.makers[k]->sock.reset();
        p.leaving.push_back(std::move(p.makers[k]));
    }
}
