// Watching the keeper's running jobs, several at once: each one's wall
// clock, its tree's CPU time (by its cgroup, else by /proc) and memory, its
// output pipes drained as they fill, and the keeper's own stop signal; a job
// past a limit is ended, and the wait returns once any job is over.
#include "job.h"
#include "os.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads what a pipe of the program holds now, without waiting, into `c`;
// the pipe is closed at its end.
void drain(owned_fd& fd, capture& c) {
    char buf[65536];
    while (fd.valid()) {
        const ssize_t n = retry_eintr([&] { return read(fd.get(), buf, sizeof buf); });
        if (n <= 0) {
            if (n == 0 || errno != EAGAIN)
                fd.reset();
            return;
        }
        if (c.head.size() < c.keep)
            c.head.append(buf, std::min(static_cast<std::size_t>(n), c.keep - c.head.size()));
        c.bytes += n;
    }
}

// A box's CPU time, by its cgroup or else by /proc. A bare run has only
// its rlimits.
long cpu_now(box_job& j) {
    j.cpu_looked = std::chrono::steady_clock::now();
    if (j.g.version != 0)
        return cgroup_cpu_ms(j.g);
    count_tree(j.pid, j.tree);
    return tree_cpu_ms(j.tree);
}

// Ends what is over its limits; true when `j` is over.
bool look_at(box_job& j) {
    if (j.end != watch_running)
        return true;
    job_drain(j);
    const bool bare = j.state == job_bare;
    if (stop_signal != 0)
        job_stop(j, watch_stop);
    else if ((j.wall_seen_ms = since_ms(j.t0)) > j.lim->wall_ms)
        job_stop(j, watch_wall);
    else if (job_output_over(j))
        job_stop(j, watch_output);
    else if (!job_trial(j) && !bare && since_ms(j.cpu_looked) >= box_cpu_look_ms &&
             cpu_now(j) > j.lim->time_ms)
        job_stop(j, watch_cpu);
    else if (j.g.version == 0 && over_memory(*j.lim, j.tree.rss_kb))
        job_stop(j, watch_memory);
    return j.end != watch_running;
}

}  // namespace

void job_drain(box_job& j) {
    drain(j.f.out_read, j.out);
    drain(j.f.err_read, j.err);
}

bool job_output_over(const box_job& j) {
    const long long cap = static_cast<long long>(j.lim->file_mb) << 20;
    return j.out.bytes > cap || j.err.bytes > cap;
}

void jobs_wait(const std::vector<box_job*>& jobs, const std::vector<int>& wake) {
    for (;;) {
        std::vector<pollfd> fds;
        bool any_over = false;
        long wait_ms = 100;
        for (box_job* j : jobs) {
            any_over |= look_at(*j);
            wait_ms = std::min(wait_ms, j->lim->wall_ms - since_ms(j->t0) + 1);
            // Until its maker answers, a box has no pidfd to watch.
            fds.push_back(
                {j->state == job_asked ? j->maker->sock.get() : j->pidfd.get(), POLLIN, 0});
            fds.push_back({j->f.out_read.get(), POLLIN, 0});
            fds.push_back({j->f.err_read.get(), POLLIN, 0});
        }
        if (any_over || stop_signal != 0 || (jobs.empty() && wake.empty()))
            return;
        for (const int fd : wake)
            fds.push_back({fd, POLLIN, 0});
        // The trees' CPU time is looked at every few milliseconds, and the
        // output pipes are drained as they fill; a signal to the keeper
        // cuts the wait short.
        wait_ms = std::min(wait_ms, box_wait_most_ms);
        if (poll(fds.data(), fds.size(), static_cast<int>(std::max(wait_ms, 1L))) > 0) {
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                box_job& j = *jobs[k];
                if (fds[3 * k].revents == 0 || j.end != watch_running)
                    continue;
                if (j.state == job_asked) {
                    // A box its maker could not make is told at job_end.
                    std::string why;
                    job_take_answer_of_maker(j, &why);
                } else {
                    j.end = watch_done;
                }
            }
            for (std::size_t k = 3 * jobs.size(); k < fds.size(); ++k)
                if (fds[k].revents != 0)
                    return;
        }
    }
}

bool job_over(const box_job& j) {
    return j.end != watch_running;
}
