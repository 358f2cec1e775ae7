#pragma once
// The keeper's jobs, each one running box or one bare run: started, and
// ended where the keeper must (job.cpp); watched, several at once, for
// their ends, limits and output (watch.cpp); collected with their
// accounting once over (collect.cpp), their end told by classify_end
// (ending.cpp). Without a cgroup the watch counts the tree in /proc
// (proc_tree.cpp).
#include "ending.h"
#include "parts.h"
#include "proc_tree.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The bytes of standard error (and of standard output, but for a stdio
// run's answer) kept of a run.
constexpr std::size_t err_head_size = 4096;

// What came through one of the program's output pipes: counted, and its
// first `keep` bytes kept.
struct capture {
    long long bytes = 0;
    std::size_t keep = 0;
    std::string head;
};

// Where a job stands: what of it is left to end, and how.
enum job_state {
    job_asked,      // a box asked of the slot's maker, which has not answered
    job_boxed,      // the box's init runs, watched and signalled through its pidfd
    job_unmade,     // a box its maker could not make (made_why), told at job_end
    job_bare,       // a bare run's program runs, the keeper's child
    job_unstarted,  // a bare program that could not be started (unstarted), told at job_end
    job_ended,      // nothing left to end or reap: collected, or never started
};

// The keeper's record of one running box, or of one bare run. Letting it go
// kills and reaps what job_end did not collect and removes its cgroup.
struct box_job {
    job_state state = job_ended;
    box_maker* maker = nullptr;  // the slot's; none for a bare run
    std::string made_why;        // job_unmade: why the maker could not make it
    box_report unstarted;        // job_unstarted: the step that failed
    const box_limits* lim = nullptr;
    pid_t pid = -1;
    owned_fd pidfd;
    std::chrono::steady_clock::time_point t0;
    box_fds f;
    box_cgroup g;
    std::string work;  // a bare run's folder
    box_command cmd;   // with "{path}" filled in; no argv for a trial box
    std::vector<char*> argv;
    std::vector<int> cpus;  // its slot's; none when empty
    int cpuset_fd = -1;     // its slot's cpuset's, held by the pool
    watch_end end = watch_running;
    capture out, err;
    long wall_seen_ms = 0;  // the wall clock when the keeper last looked, from the box's start
    tree_count tree;        // without a cgroup: the tree as the keeper's looks counted it
    std::chrono::steady_clock::time_point cpu_looked;

    box_job() = default;
    box_job(const box_job&) = delete;
    box_job& operator=(const box_job&) = delete;
    ~box_job();
};

// A trial box, which runs no program: only whether a box can be made.
bool job_trial(const box_job& j);

// Starts `cmd` on `input` (copied into the box as tesmara.in; "" for none),
// its answer to go to `answer` ("" for none). Jobs that run at once need
// different slots. The job takes the slot's cgroup `kept` (made, or made
// anew, when needed); a box is asked of the slot's `maker` (none: a bare
// run). Its processes run on the slot's `cpus` (none: where the keeper
// may), in its `cpuset` when there is one. Empty with *err when it cannot
// be started; a box that its maker could not make fails later, at job_end.
std::unique_ptr<box_job>
job_start(const box_setup& s, const box_limits& lim, const box_command& cmd, int slot,
          box_cgroup& kept, box_maker* maker, const std::string& input, const std::string& answer,
          std::string* err, const std::vector<int>& cpus = {}, const box_cpuset* cpuset = nullptr);

// Ends a job for `why`: past a limit a box's init ends the tree and reports
// as for any end; one stopped, or whose init cannot be told, is killed, as
// is a bare run. A box not made yet is ended once it is.
void job_stop(box_job& j, watch_end why);

// The maker's answer for a box asked for (job_asked): the job is job_boxed
// from then on, or job_unmade, false with *err. One that the keeper ended
// before it was made is ended at once.
bool job_take_answer_of_maker(box_job& j, std::string* err);

// Sends `sig` to a box's init, through its pidfd; as kill.
int job_signal(const box_job& j, int sig);
// Waits for a box's init to end; its maker reaps it. The job is job_ended.
void job_wait_gone(box_job& j);

// Milliseconds since `t0`, by the steady clock.
long since_ms(std::chrono::steady_clock::time_point t0);

// Waits until at least one of `jobs` is over (ended, or ended by the keeper
// for a limit or for the keeper's own signal), or one of `wake` is readable.
void jobs_wait(const std::vector<box_job*>& jobs, const std::vector<int>& wake);
bool job_over(const box_job& j);

// Reads what the program's pipes hold now, without waiting.
void job_drain(box_job& j);
// Standard output or error past the file size limit.
bool job_output_over(const box_job& j);

// Collects a job; one that is not over yet is ended first and comes back
// as run_interrupted. Its cgroup goes back to the slot, as `kept`. False
// with *err when the box or the program could not be started.
bool job_end(box_job& j, box_cgroup& kept, run_outcome& o, std::string* err);
