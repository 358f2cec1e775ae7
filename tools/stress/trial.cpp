/*
 * Runs a program on numbered candidates, several at a time, and finds the lowest-numbered one
 * whose judged result the caller's `wanted` accepts. first_failing writes a candidate to its
 * slot's input file, works out the reference answer from that file, then starts the program on it.
 * When a run is over, judge_run turns its outcome and answer file into a trial, using the number
 * and expected answer kept for the slot. Runs may end out of order, so a hit stops new starts but
 * does not end the search.
 */
#include "stress.h"

#include "citire.h"
#include "dimensiune.h"
#include "doserror.h"
#include "dosread.h"
#include "io.h"
#include "shown.h"
#include "valoare.h"

#include <csignal>
#include <cstring>

namespace {

// What a slot of the pool runs: a candidate and its reference answer.
struct running {
    long index = 0;
    int32_t expected = 0;
};

// Slot 2's input is scratch + "/stress.in.2": runs going on together never share a file, and the
// next run in a slot reuses the name.
std::string slot_file(const box_setup& box, const char* what, int slot) {
    return box.scratch + "/stress." + what + "." + std::to_string(slot);
}

// The start of the answer as the checker would take it, for people.
std::string answer_text(const std::string& path) {
    return "'" + printable(file_start(path, 32)) + "'";
}

// Needs t.expected set beforehand, since the verdict compares against it.
void read_answer(const std::string& path, trial& t) {
    dos_reader r;
    if (!dos_open_read(r, path.c_str())) {
        t.kind = fail_no_answer;
        t.given = "no tesmara.out";
        return;
    }
    int32_t v = 0;
    const int code = citeste_valoare(r, v);
    dos_close(r);
    if (code == dos_invalid_number) {
        t.kind = fail_not_number;
        t.given = answer_text(path) + ", no number";
    } else if (code != 0) {
        t.kind = fail_no_answer;
        t.given = "tesmara.out unreadable (DOS error " + std::to_string(code) + ")";
    } else {
        t.kind = v == t.expected ? fail_none : fail_wrong;
        t.given = std::to_string(v);
    }
}

}  // namespace

bool program_not_startable = false;

const char* failure_name(failure f) {
    switch (f) {
    case fail_none:
        return "right answer";
    case fail_wrong:
        return "wrong answer";
    case fail_not_number:
        return "no number";
    case fail_no_answer:
        return "no answer";
    case fail_crash:
        return "crash";
    case fail_time:
        return "time limit";
    case fail_memory:
        return "memory limit";
    case fail_output:
        return "output limit";
    }
    return "?";
}

// The file's content reaches dimensiune only through state outside this function, so the reading
// must come first and two calls must not overlap.
int32_t reference_answer(const std::string& path) {
    citire_din(path.c_str());
    return dimensiune(1, 1, l);
}

void judge_run(const run_outcome& o, const std::string& answer, int32_t expected, trial& t) {
    t = trial();
    t.run = o;
    t.expected = expected;
    t.given = describe(o);
    switch (o.end) {
    case run_exited:
        // A nonzero exit status is a crash even when an answer file was written; the file is not
        // opened then.
        if (o.status != 0) {
            t.kind = fail_crash;
        } else if (o.answer == answer_none) {
            t.kind = fail_no_answer;
            t.given = "no tesmara.out";
        } else if (o.answer == answer_too_long) {
            t.kind = fail_output;
            t.given = "tesmara.out past the size limit";
        } else {
            read_answer(answer, t);
        }
        return;
    case run_signal:
        t.kind = fail_crash;
        return;
    case run_cpu_limit:
    case run_wall_limit:
        t.kind = fail_time;
        return;
    case run_memory_limit:
        t.kind = fail_memory;
        return;
    case run_output_limit:
        t.kind = fail_output;
        return;
    // No verdict: first_failing looks at o.end and drops such a run before asking `wanted`.
    case run_interrupted:
        t.kind = fail_none;
        return;
    }
}

// True with *found at -1 means that no candidate was wanted; `t` is then left as it was. `runs` is
// added to, not reset.
bool first_failing(const stress_options& o, const box_setup& box,
                   const std::function<bool(long, image&)>& make,
                   const std::function<bool(const trial&)>& wanted, long* found, trial& t,
                   long& runs, std::string* err) {
    *found = -1;
    box_pool pool(box, static_cast<int>(o.jobs));
    std::vector<running> in_slot(static_cast<std::size_t>(o.jobs));
    long next = 0;
    bool more = true, ok = true;
    const box_command& program = box.program;
    // After an error, a hit or a stop signal nothing new starts, but the loop goes on until
    // pool_take_over returns nothing, so runs already started are still collected.
    for (;;) {
        // Candidates go in order, and once one has failed no later one is
        // started: the earlier ones still running decide which comes first.
        for (int slot; ok && more && *found < 0 && (slot = pool_free_slot(pool)) >= 0 &&
                       box_stop_signal == 0;) {
            image img;
            if (!make(next, img)) {
                more = false;
                break;
            }
            running& r = in_slot[static_cast<std::size_t>(slot)];
            r.index = next++;
            const std::string in = slot_file(box, "in", slot);
            if (!write_file(in, gen_text(img.side, img.cells), err)) {
                ok = false;
                break;
            }
            // Taken from the file just written, so the reference and the program read the same
            // bytes.
            r.expected = reference_answer(in);
            if (!pool_start(pool, slot, o.lim, program, in, slot_file(box, "out", slot), err)) {
                ok = false;
                break;
            }
            ++runs;
        }
        const std::vector<int> over = pool_take_over(pool);
        if (over.empty())
            break;
        for (const int slot : over) {
            const running& r = in_slot[static_cast<std::size_t>(slot)];
            run_outcome out;
            std::string why;
            if (!pool_end(pool, slot, out, &why)) {
                program_not_startable |= out.not_startable;
                // Only the first error is kept; later ones are often its consequences.
                if (ok)
                    *err = why;
                ok = false;
                continue;
            }
            trial tr;
            judge_run(out, slot_file(box, "out", slot), r.expected, tr);
            // With 4, 5 and 6 running, a hit on 6 is replaced by one on 4, and a later hit on 5 is
            // ignored.
            if (out.end != run_interrupted && wanted(tr) && (*found < 0 || r.index < *found)) {
                *found = r.index;
                t = tr;
            }
        }
    }
    // A stop signal makes the search fail even after a hit, as an earlier candidate may not have
    // been judged. An error already reported keeps its message.
    if (ok && box_stop_signal != 0) {
        *err = std::string("stopped by signal ") + std::to_string(box_stop_signal) + " (SIG" +
               sigabbrev_np(box_stop_signal) + ")";
        ok = false;
    }
    return ok;
}
