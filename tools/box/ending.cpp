// The one place that tells how a run ended.
#include "ending.h"

#include <algorithm>
#include <csignal>
#include <sys/wait.h>

namespace {

// Where memory is limited as address space, per process, running out of it
// shows only as a failure: a program that failed once one of its processes
// had come within a tenth of that limit (8 MB at least: the libraries
// mapped take address space the resident set does not show) is taken to
// have run out of it.
bool near_memory_limit(const box_limits& lim, long peak_kb) {
    if (lim.memory_mb == 0)
        return false;
    const long limit_kb = lim.memory_mb * 1024;
    return peak_kb >= limit_kb - std::max(limit_kb / 10, 8L * 1024);
}

// A program that ran to its end, by its wait status, CPU time, memory and
// answer.
void judge_own_end(const end_facts& f, const box_limits& lim, run_ending& e) {
    const int st = f.wait_status;
    const int sig = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    const int status = WIFEXITED(st) ? WEXITSTATUS(st) : 0;
    const bool failed = sig == SIGSEGV || sig == SIGABRT || sig == SIGBUS || status != 0;
    e.own_end = true;
    if (sig == SIGXFSZ || f.answer == answer_too_long) {
        e.end = run_output_limit;
    } else if (sig == SIGXCPU || f.cpu_ms > lim.time_ms) {
        e.end = run_cpu_limit;
    } else if (f.per_process &&
               (over_memory(lim, f.memory_kb) || (failed && near_memory_limit(lim, f.memory_kb)))) {
        e.end = run_memory_limit;
        e.memory_per_process = true;
    } else if (sig != 0) {
        e.end = run_signal;
        e.signal = sig;
    } else {
        e.end = run_exited;
        e.status = status;
    }
}

}  // namespace

bool over_memory(const box_limits& lim, long rss_kb) {
    return lim.memory_mb != 0 && rss_kb > lim.memory_mb * 1024;
}

// In order: the keeper's own stop; a step of the box that failed, the
// keeper's fault whatever the program did; a process killed for memory,
// the cause of whatever came after; a limit the keeper ended the box for
// (the wall clock's only when the CPU time is within its own); and only
// then the program's own end.
run_ending classify_end(const end_facts& f, const box_limits& lim) {
    run_ending e;
    if (f.watched == watch_stop) {
        e.end = run_interrupted;
    } else if (f.failed_step != step_none) {
        e.fault = fault_step;
    } else if (f.oom_kills > 0) {
        e.end = run_memory_limit;
    } else if (f.watched == watch_wall) {
        // A run ended by the wall clock that had used more than its CPU
        // time broke that limit first: on a busy machine, and in a bare run
        // that only its rlimits hold, the wall clock may simply come first.
        e.end = f.cpu_ms > lim.time_ms ? run_cpu_limit : run_wall_limit;
    } else if (f.watched == watch_cpu) {
        e.end = run_cpu_limit;
    } else if (f.watched == watch_memory) {
        e.end = run_memory_limit;
        e.memory_per_process = true;
    } else if (f.watched == watch_output || (!f.trial && f.output_over)) {
        e.end = run_output_limit;
    } else if (f.trial) {
        e.fault = f.heard ? fault_none : fault_no_report;
    } else if (!f.heard || !f.ended) {
        e.fault = fault_no_end;
    } else {
        judge_own_end(f, lim, e);
    }
    return e;
}
