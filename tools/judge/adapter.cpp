/*
 * Prepares an adapter's process and turns its parsed arguments into a job.
 */
#include "adapter.h"

#include "io.h"
#include "scratch.h"

#include <fcntl.h>

parse_end start_adapter(int argc, char** argv, adapter_args& a, std::string* err,
                        const arg_rules& rules) {
    // Must come before fill_std_fds, after which descriptor 0 is open either way.
    const bool stdin_closed = fcntl(0, F_GETFD) < 0;
    fill_std_fds();
    clean_up_on_signals();
    a.stdin_closed = stdin_closed;
    return parse_args(argc, argv, a, err, rules);
}

bool job_of(const adapter_args& a, judge_job& job, std::string* err) {
    job.checker = a.checker;
    // The caller must have made sure that a.rest is not empty.
    if (!test_number(a, a.rest[0], job.test, err))
        return false;
    job.output_limit = a.output_limit;
    job.check_form = a.strict_output;
    return true;
}
