#pragma once
// How a run ended, told once from the facts gathered when its job is
// collected: how the keeper saw it end, what the box's init (or, in a bare
// run, the keeper itself) saw of the program, and the limits.
#include "parts.h"

// How the keeper saw a job end.
enum watch_end {
    watch_running,
    watch_done,
    watch_wall,
    watch_cpu,
    watch_memory,  // without a cgroup: a process's resident set past the memory limit
    watch_output,
    watch_stop
};

// The facts of a job that is over.
struct end_facts {
    watch_end watched = watch_done;
    bool trial = false;           // a trial box, which runs no program
    bool heard = true;            // init's report came (a bare run: always)
    int failed_step = step_none;  // the step of the box or of the program's start that failed
    bool ended = true;            // the report tells the program's end
    int wait_status = 0;          // as from waitpid
    long cpu_ms = 0;              // of the whole tree
    long memory_kb = 0;           // the largest resident set of one of its processes
    long oom_kills = 0;           // the cgroup's, during this box
    bool output_over = false;     // standard output or error past the file size limit
    answer_state answer = answer_none;
    bool per_process = false;  // memory was limited per process (no cgroup)
};

// Why no run_end applies: the box, not the program, is at fault.
enum box_fault {
    fault_none,
    fault_step,       // a step failed (end_facts::failed_step)
    fault_no_report,  // a trial box ended without a word
    fault_no_end,     // a box ended without a word about the program's end
};

struct run_ending {
    run_end end = run_exited;
    int status = 0;  // for run_exited
    int signal = 0;  // for run_signal
    bool memory_per_process = false;
    box_fault fault = fault_none;
    // Told from the program's own end (its exit status or signal, its CPU
    // time, memory and answer), not from the keeper's watch: its answer is
    // taken.
    bool own_end = false;
};

run_ending classify_end(const end_facts& f, const box_limits& lim);

// Without a cgroup: a process whose resident set is past the memory limit,
// which a data limit does not hold (memory written, then made read-only).
bool over_memory(const box_limits& lim, long rss_kb);
