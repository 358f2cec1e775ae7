/*
 * Turns one finished run into a verdict and supplies the number it is measured against. judge_run
 * sorts the run by how it ended, and only a clean exit with a usable answer file goes on to
 * read_answer, which parses the file and compares. The text for people is filled in along the way,
 * the general description first and a more exact one where the answer file decides.
 */
#include "shrink.h"

#include "citire.h"
#include "dimensiune.h"
#include "doserror.h"
#include "dosread.h"
#include "shown.h"
#include "valoare.h"

namespace {

// The start of the answer as the checker would take it, for people.
std::string answer_text(const std::string& path) {
    return "'" + printable(file_start(path, 32)) + "'";
}

void read_answer(const std::string& path, trial& t) {
    dos_reader r;
    if (!dos_open_read(r, path.c_str())) {
        t.kind = fail_no_output;
        t.given = "no tesmara.out";
        return;
    }
    int32_t v = 0;
    // Compared with t.expected below, so the caller must have set that first.
    const int code = citeste_valoare(r, v);
    dos_close(r);
    if (code == dos_invalid_number) {
        t.kind = fail_no_number;
        t.given = answer_text(path) + ", no number";
    } else if (code != 0) {
        t.kind = fail_no_output;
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
    case fail_no_number:
        return "no number";
    case fail_no_output:
        return "no answer";
    case fail_runtime_error:
        return "crash";
    case fail_time_limit:
        return "time limit";
    case fail_memory_limit:
        return "memory limit";
    case fail_output_limit:
        return "output limit";
    }
    return "?";
}

// The read must come first: dimensiune is given no path and works on what citire_din loaded, state
// that the next call replaces.
int32_t reference_answer(const std::string& path) {
    citire_din(path.c_str());
    return dimensiune(1, 1, l);
}

void judge_run(const run_outcome& o, const std::string& answer, int32_t expected, trial& t) {
    // Starts afresh, so a trial used for an earlier run carries nothing over.
    t = trial();
    t.run = o;
    t.expected = expected;
    t.given = describe(o);
    switch (o.end) {
    case run_exited:
        if (o.status != 0) {
            t.kind = fail_runtime_error;
        } else if (o.answer == answer_none) {
            t.kind = fail_no_output;
            t.given = "no tesmara.out";
        } else if (o.answer == answer_too_long) {
            t.kind = fail_output_limit;
            t.given = "tesmara.out past the size limit";
        } else {
            read_answer(answer, t);
        }
        return;
    case run_signal:
        t.kind = fail_runtime_error;
        return;
    case run_cpu_limit:
    case run_wall_limit:
        t.kind = fail_time_limit;
        return;
    case run_memory_limit:
        t.kind = fail_memory_limit;
        return;
    case run_output_limit:
        t.kind = fail_output_limit;
        return;
    case run_interrupted:
        // A run that was stopped says nothing about the program, so it must not count as a failure
        // found.
        t.kind = fail_none;
        return;
    }
}
