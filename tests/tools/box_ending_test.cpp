// How a run ended, told from the facts of its job: each row a set of facts
// and the end they make, worked out from the rules of the box (the
// keeper's stop first, then a step of the box that failed, an OOM kill, a
// limit the keeper ended the box for, and only then the program's own end).
#include "ending.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

// Builds the status word waitpid gives for a process that exited by itself: W_EXITCODE puts the
// exit code in the second byte, so exit_code(3) is 3 << 8, or 768. The rows can thus state an exit
// without running a program.
constexpr int exit_code(int n) {
    return W_EXITCODE(n, 0);
}
// The other form of a wait status: the signal stands in the low bits and the exit code is 0. The
// core dump flag is not set, so a row means the bare signal.
constexpr int killed_by(int sig) {
    return W_EXITCODE(0, sig);
}

// At the default limits, 1000 ms of CPU time and 64 MB (65536 KB) of
// memory, unless a row says another memory limit. A failure counts as
// memory run out per process within a tenth of the limit, 8 MB at least:
// from 57344 KB at 64 MB, from 235930 KB at 256 MB (262144 less 26214).
struct row {
    // Shown by SCOPED_TRACE when a check fails, since the whole table runs in one test.
    const char* name;
    // A row names just the facts that matter to it; the rest keep the defaults of end_facts.
    // Designated initializers must follow the order in which the struct declares its fields.
    end_facts facts;
    // Compared field by field, so a field left out is an expectation too: its default must come
    // back.
    run_ending want;
    // Last, so that a row may leave it out. 0 stands for no limit: 1 << 20 KB with exit code 1
    // then stays the program's own failure.
    long memory_mb = 64;
};

// Limits are tested in pairs on both sides of the edge: 1000 ms of CPU time passes and 1001 does
// not; exit code 1 at 57344 KB is memory run out, at 57343 KB a plain failure. Rows with two
// causes fix which one wins: wall clock with 1001 ms is a CPU end, with 1000 ms a wall end.
const row rows[] = {
    {"exit 0", {}, {.own_end = true}},
    {"exit 3", {.wait_status = exit_code(3)}, {.status = 3, .own_end = true}},
    {"a crash",
     {.wait_status = killed_by(SIGSEGV)},
     {.end = run_signal, .signal = SIGSEGV, .own_end = true}},
    {"past the file size limit",
     {.wait_status = killed_by(SIGXFSZ)},
     {.end = run_output_limit, .own_end = true}},
    {"an answer past its cap",
     {.answer = answer_too_long},
     {.end = run_output_limit, .own_end = true}},
    {"a taken answer", {.answer = answer_taken}, {.own_end = true}},
    {"past the CPU rlimit",
     {.wait_status = killed_by(SIGXCPU)},
     {.end = run_cpu_limit, .own_end = true}},
    {"1001 ms of CPU time, exit 0", {.cpu_ms = 1001}, {.end = run_cpu_limit, .own_end = true}},
    {"1000 ms of CPU time, the limit itself", {.cpu_ms = 1000}, {.own_end = true}},
    {"per process, a resident set past the limit",
     {.memory_kb = 65537, .per_process = true},
     {.end = run_memory_limit, .memory_per_process = true, .own_end = true}},
    {"per process, at the limit", {.memory_kb = 65536, .per_process = true}, {.own_end = true}},
    {"per process, a failure within 8 MB of the limit",
     {.wait_status = exit_code(1), .memory_kb = 57344, .per_process = true},
     {.end = run_memory_limit, .memory_per_process = true, .own_end = true}},
    {"per process, an abort within 8 MB of the limit",
     {.wait_status = killed_by(SIGABRT), .memory_kb = 60000, .per_process = true},
     {.end = run_memory_limit, .memory_per_process = true, .own_end = true}},
    {"per process, a failure further below",
     {.wait_status = exit_code(1), .memory_kb = 57343, .per_process = true},
     {.status = 1, .own_end = true}},
    {"per process, a success within 8 MB of the limit",
     {.memory_kb = 60000, .per_process = true},
     {.own_end = true}},
    {"per process, a kill within 8 MB is no failure of memory",
     {.wait_status = killed_by(SIGKILL), .memory_kb = 60000, .per_process = true},
     {.end = run_signal, .signal = SIGKILL, .own_end = true}},
    {"per process, a failure within a tenth of a large limit",
     {.wait_status = killed_by(SIGSEGV), .memory_kb = 235930, .per_process = true},
     {.end = run_memory_limit, .memory_per_process = true, .own_end = true},
     256},
    {"per process, a failure below a tenth of a large limit",
     {.wait_status = killed_by(SIGSEGV), .memory_kb = 235929, .per_process = true},
     {.end = run_signal, .signal = SIGSEGV, .own_end = true},
     256},
    {"per process, no memory limit",
     {.wait_status = exit_code(1), .memory_kb = 1 << 20, .per_process = true},
     {.status = 1, .own_end = true},
     0},
    {"a cgroup: a failure near the limit is the program's own",
     {.wait_status = exit_code(1), .memory_kb = 65000},
     {.status = 1, .own_end = true}},
    {"an OOM kill, whatever came after", {.oom_kills = 1}, {.end = run_memory_limit}},
    {"an OOM kill before the wall clock ran out",
     {.watched = watch_wall, .oom_kills = 1},
     {.end = run_memory_limit}},
    {"ended for the wall clock", {.watched = watch_wall}, {.end = run_wall_limit}},
    {"ended for the wall clock at its CPU time",
     {.watched = watch_wall, .cpu_ms = 1000},
     {.end = run_wall_limit}},
    {"ended for the wall clock past its CPU time",
     {.watched = watch_wall, .cpu_ms = 1001},
     {.end = run_cpu_limit}},
    {"ended for CPU time", {.watched = watch_cpu}, {.end = run_cpu_limit}},
    {"ended for a resident set past the limit",
     {.watched = watch_memory},
     {.end = run_memory_limit, .memory_per_process = true}},
    {"ended for output", {.watched = watch_output}, {.end = run_output_limit}},
    {"output past the limit by its end", {.output_over = true}, {.end = run_output_limit}},
    {"ended for the wall clock, then silent",
     {.watched = watch_wall, .heard = false},
     {.end = run_wall_limit}},
    {"stopped, though a step failed",
     {.watched = watch_stop, .failed_step = step_proc},
     {.end = run_interrupted}},
    {"a step failed, though memory ran out",
     {.failed_step = step_rlimit, .oom_kills = 1},
     {.fault = fault_step}},
    {"a program that cannot be executed", {.failed_step = step_exec}, {.fault = fault_step}},
    {"silent", {.heard = false}, {.fault = fault_no_end}},
    {"a report without the program's end", {.ended = false}, {.fault = fault_no_end}},
    {"a trial box made", {.trial = true, .ended = false}, {}},
    {"a trial box, silent", {.trial = true, .heard = false}, {.fault = fault_no_report}},
    {"a trial box's output is no limit", {.trial = true, .output_over = true}, {}},
    {"a trial box that failed a step",
     {.trial = true, .failed_step = step_pivot},
     {.fault = fault_step}},
};

// Hands made-up facts straight to classify_end, so the rare ends need no timing, cgroup or root to
// come about.
TEST(box_ending, is_told_from_the_facts) {
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Made anew for each row, so a 256 MB limit does not carry over to the next one. The CPU
        // limit stays at the default of box_limits, on which the 1000 and 1001 ms rows rest.
        box_limits lim;
        lim.memory_mb = r.memory_mb;
        const run_ending got = classify_end(r.facts, lim);
        // EXPECT, not ASSERT: one wrong field hides neither the others nor the rows after it.
        EXPECT_EQ(got.end, r.want.end);
        // An exit code is wanted just where the end is the program's own: exit_code(1) at 57344 KB
        // per process wants the default status, not 1.
        EXPECT_EQ(got.status, r.want.status);
        // SIGSEGV is reported as a signal, but SIGXFSZ and SIGXCPU become limits and leave this at
        // its default.
        EXPECT_EQ(got.signal, r.want.signal);
        // Tells apart two ends that are both run_memory_limit: an OOM kill leaves it unset, a
        // resident set past the limit sets it.
        EXPECT_EQ(got.memory_per_process, r.want.memory_per_process);
        EXPECT_EQ(got.fault, r.want.fault);
        // Separates a program that ended by itself past a limit from one the keeper ended: SIGXCPU
        // and watch_cpu both give run_cpu_limit, but just the first wants own_end.
        EXPECT_EQ(got.own_end, r.want.own_end);
    }
}

}  // namespace
