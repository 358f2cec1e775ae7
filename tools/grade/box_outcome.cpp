/*
 * Judges whether a run's answer counts and puts its outcome into words. Only an exit with status 0
 * lets the answer through.
 */
#include "box.h"

#include <cstring>

bool withheld(const run_outcome& o) {
    return o.end != run_exited || o.status != 0;
}

std::string describe(const run_outcome& o) {
    switch (o.end) {
    case run_exited:
        return "exit " + std::to_string(o.status);
    case run_signal: {
        // Null for a number without a known name, which then stands alone; 11 gives "signal 11
        // (SIGSEGV)".
        const char* name = sigabbrev_np(o.signal);
        return "signal " + std::to_string(o.signal) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : "");
    }
    case run_cpu_limit:
        return "time limit (CPU)";
    case run_wall_limit:
        return "time limit (wall clock)";
    case run_memory_limit:
        return o.memory_per_process ? "memory limit (limited per process)" : "memory limit";
    case run_output_limit:
        return "output limit";
    case run_interrupted:
        return "stopped by grade";
    }
    return "";
}
