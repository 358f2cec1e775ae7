/*
 * Runs several searches at once over one pool of slots, each looking for its lowest-numbered
 * candidate that fails as wanted. Free slots go to the earliest search that may still start one,
 * and each finished run is judged and recorded in its search. When a search has nothing left to
 * start or wait for, its owner either sets up another round or lets it end. Candidate files are
 * named by slot, so their number is bounded by the slots, not the candidates.
 */
#include "io.h"
#include "shrink.h"

#include "gen.h"

#include <csignal>
#include <cstring>

namespace {

using clock_type = std::chrono::steady_clock;

std::string slot_file(const box_setup& box, const char* what, int slot) {
    return box.scratch + "/shrink." + what + "." + std::to_string(slot);
}

// Whether the search may start another candidate; one whose budget has
// ended may not, and is cut short.
bool may_start(candidate_search& s) {
    if (!s.more || s.found >= 0)
        return false;
    // The clock counts from the first run, so the first candidate starts whatever the budget; a
    // budget of 0 or less sets no limit.
    if (s.started && s.budget_ms > 0 &&
        clock_type::now() - s.first_run >= std::chrono::milliseconds(s.budget_ms)) {
        s.more = false;
        s.cut_short = true;
        return false;
    }
    return true;
}

// A find stops new starts, but runs already going are awaited, since one of them may have a lower
// index.
bool is_over(const candidate_search& s) {
    return s.running == 0 && (!s.more || s.found >= 0);
}

// Starts the next candidate of the first search, in order, that has one in
// the free `slot`, its search and index in `t`.
pool_step start_next(const run_place& at, box_pool& pool, int slot,
                     std::vector<candidate_search>& ss, const std::vector<char>& done, pool_task& t,
                     std::string* err) {
    for (std::size_t k = 0; k < ss.size(); ++k) {
        candidate_search& s = ss[k];
        if (done[k] != 0 || !may_start(s))
            continue;
        image img;
        if (!s.make(s.next, img)) {
            // Out of candidates, though earlier ones may still be running, so the search is not
            // over yet.
            s.more = false;
            continue;
        }
        t.group = k;
        t.item = static_cast<std::size_t>(s.next++);
        const std::string in = slot_file(*at.box, "in", slot);
        if (!write_file(in, gen_text(img.side, img.cells), err) ||
            !pool_start(pool, slot, at.lim, *s.program, in, slot_file(*at.box, "out", slot), err))
            return pool_step::failed;
        if (!s.started) {
            s.started = true;
            s.first_run = clock_type::now();
        }
        ++s.runs;
        ++s.running;
        return pool_step::go_on;
    }
    return pool_step::none;
}

// A candidate's run over: the first, in order, that fails as its search
// wants is the one found.
bool take_run(const run_place& at, std::vector<candidate_search>& ss, int slot, const pool_task& t,
              const run_outcome& o, bool ended) {
    candidate_search& s = ss[t.group];
    --s.running;
    if (!ended) {
        program_not_startable |= o.not_startable;
        return false;
    }
    trial tr;
    // Both files belong to the slot, so they must be read before its next candidate overwrites
    // them.
    judge_run(o, slot_file(*at.box, "out", slot), reference_answer(slot_file(*at.box, "in", slot)),
              tr);
    const long index = static_cast<long>(t.item);
    // Runs may end out of order: if 5 fails first and then 3, found goes from 5 to 3, and a later
    // failure of 4 changes nothing.
    if (o.end != run_interrupted && s.wanted(tr) && (s.found < 0 || index < s.found)) {
        s.found = index;
        s.t = tr;
    }
    return true;
}

}  // namespace

// Leaves started, first_run and runs alone, so the budget and the run count span all rounds of a
// search.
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
    box_pool pool(*at.box, at.jobs, at.cpus);
    std::vector<char> done(ss.size(), 0);
    pool_calls calls;
    // The searches that are over go to their owner, which may set them up
    // again; then the free slots take candidates.
    calls.round = [&](std::string*) {
        bool all_done = true;
        for (std::size_t k = 0; k < ss.size(); ++k) {
            // When over returns true the search has been set up again, so it stays open and keeps
            // the pool going.
            if (done[k] == 0 && is_over(ss[k]) && !over(k))
                done[k] = 1;
            all_done = all_done && done[k] != 0;
        }
        return all_done ? pool_step::done : pool_step::go_on;
    };
    calls.next = [&](int slot, pool_task& t, std::string* e) {
        return start_next(at, pool, slot, ss, done, t, e);
    };
    calls.finished = [&](int slot, const pool_task& t, run_outcome& o, bool ended, std::string*) {
        return take_run(at, ss, slot, t, o, ended);
    };
    if (!pool_run(pool, calls, err))
        return false;
    if (stop_signal != 0) {
        *err = stopped_text(stop_signal);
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
    // The owner declines another round, so the single search ends after its first.
    const bool ok = run_searches(
        at, ss, [](std::size_t) { return false; }, err);
    *found = ss[0].found;
    t = ss[0].t;
    runs += ss[0].runs;
    return ok;
}
