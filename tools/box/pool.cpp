// Boxes that run at once, each in a slot of a pool, and the one loop that
// runs them.
#include "job.h"

#include <algorithm>

// The pool keeps only the address of `s`, so the setup must outlive it. A slot beyond the end of
// `cpus` keeps an empty list: with size 4 and two lists, slots 2 and 3 are tied to no CPUs.
box_pool::box_pool(const box_setup& s, int size, const std::vector<std::vector<int>>& cpus)
    : setup(&s), slots(static_cast<std::size_t>(size)) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
        slots[k].cgroup = std::make_unique<box_cgroup>();
        slots[k].cpuset = std::make_unique<box_cpuset>();
        if (k < cpus.size())
            slots[k].cpus = cpus[k];
    }
}

box_pool::~box_pool() {
    // Jobs go first, since pool_let_go does nothing for a slot that still holds one.
    pool_end_all(*this);
    // Every slot is let go before any maker is waited for, so that the
    // makers end side by side.
    for (std::size_t k = 0; k < slots.size(); ++k)
        pool_let_go(*this, static_cast<int>(k));
    leaving.clear();
}

int pool_free_slot(const box_pool& p) {
    for (std::size_t k = 0; k < p.slots.size(); ++k)
        if (p.slots[k].job == nullptr)
            return static_cast<int>(k);
    return -1;
}

// The slot must be free: storing the new job would destroy one already there. A maker or cpuset
// gained before a failure stays with the slot for its next start.
bool pool_start(box_pool& p, int slot, const box_limits& lim, const box_command& cmd,
                const std::string& input, const std::string& answer, std::string* err) {
    box_slot& sl = p.slots[static_cast<std::size_t>(slot)];
    // A slot's maker is started when it first makes a box.
    if (p.setup->contained && sl.maker == nullptr) {
        auto m = std::make_unique<box_maker>();
        if (!maker_start(*p.setup, *m, err))
            return false;
        // Stored only once it has started, so a failed start leaves the slot without a maker and
        // the next call tries again.
        sl.maker = std::move(m);
    }
    box_cpuset& cs = *sl.cpuset;
    // A non-empty `cs.dir` marks a cpuset already taken, so a slot takes one once and reuses it
    // from job to job.
    if (p.setup->cpuset && p.setup->cgroup != 2 && !sl.cpus.empty() && cs.dir.empty() &&
        !cpuset_take(p.setup->spare_cpuset.get(), sl.cpus, cs, err))
        return false;
    sl.job = job_start(*p.setup, lim, cmd, slot, *sl.cgroup, sl.maker.get(), input, answer, err,
                       sl.cpus, cs.dir.empty() ? nullptr : &cs);
    return sl.job != nullptr;
}

bool pool_busy(const box_pool& p) {
    return std::any_of(p.slots.begin(), p.slots.end(),
                       [](const box_slot& s) { return s.job != nullptr; });
}

// Waits, then gives the slots whose jobs are over; the list may be empty when something in `wake`
// ended the wait.
std::vector<int> pool_take_over(box_pool& p, const std::vector<int>& wake) {
    std::vector<box_job*> jobs;
    for (const box_slot& s : p.slots)
        if (s.job != nullptr)
            jobs.push_back(s.job.get());
    std::vector<int> over;
    if (jobs.empty() && wake.empty())
        return over;
    jobs_wait(jobs, wake);
    for (std::size_t k = 0; k < p.slots.size(); ++k)
        if (p.slots[k].job != nullptr && job_over(*p.slots[k].job))
            over.push_back(static_cast<int>(k));
    return over;
}

bool pool_end(box_pool& p, int slot, run_outcome& o, std::string* err) {
    box_slot& sl = p.slots[static_cast<std::size_t>(slot)];
    // Moving the job out frees the slot even when job_end fails. The slot must hold a job, as `j`
    // is dereferenced unchecked.
    std::unique_ptr<box_job> j = std::move(sl.job);
    return job_end(*j, *sl.cgroup, o, err);
}

void pool_end_all(box_pool& p) {
    for (std::size_t k = 0; k < p.slots.size(); ++k)
        if (p.slots[k].job != nullptr) {
            run_outcome o;
            std::string ignored;
            pool_end(p, static_cast<int>(k), o, &ignored);
        }
}

void pool_let_go(box_pool& p, int slot) {
    box_slot& sl = p.slots[static_cast<std::size_t>(slot)];
    if (sl.job != nullptr)
        return;
    if (sl.maker == nullptr) {
        cgroup_remove(*sl.cgroup);
        cpuset_remove(*sl.cpuset);
        return;
    }
    // The slot's maker removes its cgroups as it ends, while the keeper
    // goes on (each rmdir waits for the kernel's lock of every cgroup);
    // it is waited for with the pool.
    std::vector<std::string> dirs = cgroup_forget(*sl.cgroup);
    dirs.push_back(cpuset_forget(*sl.cpuset));
    // If the maker can't be given the directories, they are removed here instead.
    if (!maker_leave(*sl.maker, dirs))
        for (const std::string& dir : dirs)
            cgroup_rmdir(dir);
    sl.maker->sock.reset();
    // The move leaves the slot without a maker, so letting it go again takes the short path above,
    // and a later contained start makes a new one.
    p.leaving.push_back(std::move(sl.maker));
}

namespace {

// The free slots, first to last, each given the caller's next job until it
// has none; false with *err when a start failed.
bool fill_slots(box_pool& p, const pool_calls& calls, std::string* err) {
    // A `next` that answers go_on must have filled the slot, or the same one is found free again
    // and the loop never moves on.
    for (int slot; stop_signal == 0 && (slot = pool_free_slot(p)) >= 0;) {
        pool_task t;
        const pool_step step = calls.next(slot, t, err);
        if (step == pool_step::failed)
            return false;
        if (step != pool_step::go_on)
            return true;
        p.slots[static_cast<std::size_t>(slot)].task = t;
    }
    return true;
}

}  // namespace

// True also covers a stop by signal, and jobs may still be running on any return; they stay in
// their slots until pool_end_all or the destructor ends them.
bool pool_run(box_pool& p, const pool_calls& calls, std::string* err) {
    for (;;) {
        const pool_step first = calls.round ? calls.round(err) : pool_step::go_on;
        if (first == pool_step::failed)
            return false;
        if (first == pool_step::done || stop_signal != 0)
            return true;
        if (!fill_slots(p, calls, err))
            return false;
        std::vector<int> wake;
        pool_step before = pool_step::go_on;
        // With neither `waiting` nor `round`, the run ends once filling has left no slot busy.
        if (calls.waiting)
            before = calls.waiting(wake, err);
        else if (!calls.round && !pool_busy(p))
            before = pool_step::done;
        if (before == pool_step::failed)
            return false;
        if (before == pool_step::done)
            return true;
        if (before == pool_step::again)
            continue;
        for (const int slot : pool_take_over(p, wake)) {
            const pool_task t = p.slots[static_cast<std::size_t>(slot)].task;
            run_outcome o;
            // A failed end does not stop the loop by itself: `finished` is told through `ended`
            // and decides.
            const bool ended = pool_end(p, slot, o, err);
            if (!calls.finished(slot, t, o, ended, err))
                return false;
        }
    }
}

bool pool_run_one(box_pool& p, const box_limits& lim, const box_command& cmd,
                  const std::string& input, const std::string& answer, run_outcome& o,
                  std::string* err) {
    o = run_outcome();
    // This outcome stands if a stop signal ends the run before `finished` replaces it.
    o.end = run_interrupted;
    bool started = false;
    pool_calls calls;
    calls.next = [&](int slot, pool_task&, std::string* e) {
        // Once the single job has ended, this leaves the slot empty, and pool_run then finds
        // nothing busy and returns.
        if (started)
            return pool_step::none;
        started = true;
        return pool_start(p, slot, lim, cmd, input, answer, e) ? pool_step::go_on
                                                               : pool_step::failed;
    };
    calls.finished = [&](int, const pool_task&, run_outcome& got, bool ended, std::string*) {
        o = std::move(got);
        return ended;
    };
    return pool_run(p, calls, err);
}
