#include "io.h"
#include "shrink.h"

#include "gen.h"

#include <csignal>
#include <cstring>

namespace {

using clock_type = std::chrono::steady_clock;

// What a slot of the pool runs: a candidate of a search, and its reference
// answer.
struct running {
    std::size_t search = 0;
    long index = 0;
    int32_t expected = 0;
};

std::string slot_file(const box_setup& box, const char* what, int slot) {
    return box.scratch + "/shrink." + what + "." + std::to_string(slot);
}

// Whether the search may start another candidate; one whose budget has
// ended may not, and is cut short.
bool may_start(candidate_search& s) {
    if (!s.more || s.found >= 0)
        return false;
    if (s.started && s.budget_ms > 0 &&
        clock_type::now() - s.first_run >= std::chrono::milliseconds(s.budget_ms)) {
        s.more = false;
        s.cut_short = true;
        return false;
    }
    return true;
}

bool is_over(const candidate_search& s) {
    return s.running == 0 && (!s.more || s.found >= 0);
}

// Starts the next candidate of the first search, in order, that has one in
// the free `slot`. False with *err when it cannot be started; *started
// tells whether one was.
bool start_next(const run_place& at, box_pool& pool, int slot, std::vector<candidate_search>& ss,
                const std::vector<char>& done, running& r, bool* started, std::string* err) {
    *started = false;
    for (std::size_t k = 0; k < ss.size(); ++k) {
        candidate_search& s = ss[k];
        if (done[k] != 0 || !may_start(s))
            continue;
        image img;
        if (!s.make(s.next, img)) {
            s.more = false;
            continue;
        }
        r.search = k;
        r.index = s.next++;
        const std::string in = slot_file(*at.box, "in", slot);
        if (!write_file(in, gen_text(img.side, img.cells), err))
            return false;
        r.expected = reference_answer(in);
        if (!pool_start(pool, slot, at.lim, *s.program, in, slot_file(*at.box, "out", slot), err))
            return false;
        if (!s.started) {
            s.started = true;
            s.first_run = clock_type::now();
        }
        ++s.runs;
        ++s.running;
        *started = true;
        return true;
    }
    return true;
}

}  // namespace

void next_round(candidate_search& s) {
    s.found = -1;
    s.t = trial();
    s.cut_short = false;
    s.next = 0;
    s.more = true;
    s.running = 0;
}

bool run_searches(const run_place& at, std::vector<candidate_search>& ss,
                  const std::function<bool(std::size_t k)>& over, std::string* err) {
    box_pool pool(*at.box, at.jobs);
    pool.cpus = at.cpus;
    std::vector<running> in_slot(static_cast<std::size_t>(at.jobs));
    std::vector<char> done(ss.size(), 0);
    for (;;) {
        // The searches that are over go to their owner, which may set them
        // up again; then the free slots take candidates.
        bool all_done = true;
        for (std::size_t k = 0; k < ss.size(); ++k) {
            if (done[k] == 0 && is_over(ss[k]) && !over(k))
                done[k] = 1;
            all_done = all_done && done[k] != 0;
        }
        if (all_done || stop_signal != 0)
            break;
        bool started = true;
        for (int slot; started && stop_signal == 0 && (slot = pool_free_slot(pool)) >= 0;)
            if (!start_next(at, pool, slot, ss, done, in_slot[static_cast<std::size_t>(slot)],
                            &started, err))
                return false;
        for (const int slot : pool_take_over(pool)) {
            const running& r = in_slot[static_cast<std::size_t>(slot)];
            candidate_search& s = ss[r.search];
            --s.running;
            run_outcome out;
            if (!pool_end(pool, slot, out, err)) {
                program_not_startable |= out.not_startable;
                return false;
            }
            trial tr;
            judge_run(out, slot_file(*at.box, "out", slot), r.expected, tr);
            if (out.end != run_interrupted && s.wanted(tr) && (s.found < 0 || r.index < s.found)) {
                s.found = r.index;
                s.t = tr;
            }
        }
    }
    if (stop_signal != 0) {
        *err = std::string("stopped by signal ") + std::to_string(stop_signal) + " (SIG" +
               sigabbrev_np(stop_signal) + ")";
        return false;
    }
    return true;
}

bool first_failing(const run_place& at, const box_command& program,
                   const std::function<bool(long, image&)>& make,
                   const std::function<bool(const trial&)>& wanted, long* found, trial& t,
                   long& runs, std::string* err) {
    std::vector<candidate_search> ss(1);
    ss[0].program = &program;
    ss[0].make = make;
    ss[0].wanted = wanted;
    const bool ok = run_searches(
        at, ss, [](std::size_t) { return false; }, err);
    *found = ss[0].found;
    t = ss[0].t;
    runs += ss[0].runs;
    return ok;
}
