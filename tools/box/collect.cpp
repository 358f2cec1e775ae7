// Collecting a job that is over: waiting for what is left of it, its
// output, its figures (by the box's init's report and the cgroup, or a bare
// run's rusage), its answer and a compile's files, and how it ended, as
// classify_end tells it; and describing an outcome in words.
#include "io.h"
#include "job.h"
#include "os.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string start_failure(const box_report& r) {
    const std::string why = std::strerror(r.error);
    if (r.step != step_exec)
        return std::string("cannot ") + step_name(r.step) + ": " + why;
    if (r.error == ENOENT)
        return "cannot start the program: " + why +
               " (a script whose interpreter is not in the box?)";
    return "cannot start the program: " + why;
}

// The program's standard output and error as the outcome carries them.
void take_output(box_job& j, run_outcome& o) {
    job_drain(j);
    o.err_head = j.err.head;
    o.out_head = j.out.head.substr(0, err_head_size);
    o.out_bytes = j.out.bytes;
}

// What a stdio run's answer, its standard output, comes to: none when it
// printed nothing.
answer_state answer_of_output(const box_job& j) {
    if (j.out.bytes == 0)
        return answer_none;
    return j.out.bytes > static_cast<long long>(j.out.keep) ? answer_too_long : answer_taken;
}

// Waits for a box's init; one asked to end the tree has two seconds to
// report before it is killed itself.
void wait_init(box_job& j) {
    if (j.end != watch_done && j.end != watch_stop && j.pidfd.valid()) {
        pollfd p = {j.pidfd.get(), POLLIN, 0};
        if (retry_eintr([&] { return poll(&p, 1, 2000); }) == 0)
            job_signal(j, SIGKILL);
    }
    job_wait_gone(j);
}

// The outcome as `e` tells it; false with *err where the box is at fault
// (`r`: the report of the step that failed).
bool tell_end(const run_ending& e, const end_facts& f, const box_report& r, run_outcome& o,
              std::string* err) {
    switch (e.fault) {
    case fault_step:
        o.not_startable = f.failed_step == step_exec;
        *err = start_failure(r);
        return false;
    case fault_no_report:
        *err = "the box ended without a word";
        return false;
    case fault_no_end:
        *err = "the box ended without a word about the program";
        return false;
    case fault_none:
        break;
    }
    o.end = e.end;
    o.status = e.status;
    o.signal = e.signal;
    o.memory_per_process = e.memory_per_process;
    if (e.own_end)
        o.answer = f.answer;
    return true;
}

// What a finished box's init reported, and the outcome of the run.
bool collect_boxed(box_job& j, run_outcome& o, std::string* err) {
    if (j.state == job_asked && !job_take_answer_of_maker(j, err))
        return false;
    if (j.state == job_unmade) {
        *err = j.made_why;
        return false;
    }
    wait_init(j);
    take_output(j, o);
    box_report r;
    const bool heard = read_report(j.f.report_read.get(), r);
    o.wall_ms = heard && r.ended ? r.wall_ms : since_ms(j.t0);
    o.cpu_ms = j.g.version != 0 ? cgroup_cpu_ms(j.g) : std::max(r.cpu_ms, tree_cpu_ms(j.tree));
    o.memory_kb = std::max(r.memory_kb, j.tree.rss_kb);
    o.cgroup_peak_kb = j.g.peak_fd.valid() ? cgroup_peak_kb(j.g) : 0;
    end_facts f;
    f.watched = j.end;
    f.trial = job_trial(j);
    f.heard = heard;
    f.failed_step = heard ? r.step : step_none;
    f.ended = heard && r.ended != 0;
    f.wait_status = r.wait_status;
    f.cpu_ms = o.cpu_ms;
    f.memory_kb = o.memory_kb;
    f.oom_kills = j.g.version != 0 ? cgroup_oom_kills(j.g) : 0;
    f.output_over = job_output_over(j);
    f.answer = j.cmd.stdio ? answer_of_output(j) : static_cast<answer_state>(r.answer);
    f.per_process = j.g.version == 0;
    const run_ending e = classify_end(f, *j.lim);
    if (e.own_end) {
        if (j.cmd.stdio && f.answer == answer_taken && !write_all(j.f.answer.get(), j.out.head)) {
            *err = errno_text("cannot copy the standard output out of the box");
            return false;
        }
        o.file_bytes = r.file_bytes;
        o.made_over = r.made_over;
    }
    // As the keeper's clock, which counts the box's making too, judged it.
    if (e.end == run_wall_limit)
        o.wall_ms = std::max(o.wall_ms, j.wall_seen_ms);
    return tell_end(e, f, r, o, err);
}

// What a bare run left: its figures by its rusage, its output, its answer
// and a compile's files from its folder; false with *err when they cannot
// be taken.
bool take_bare_run(box_job& j, run_outcome& o, end_facts& f, std::string* err) {
    kill(-j.pid, SIGKILL);
    int st = 0;
    struct rusage ru;
    std::memset(&ru, 0, sizeof ru);
    wait_child(j.pid, &st, &ru);
    j.state = job_ended;
    take_output(j, o);
    o.wall_ms = since_ms(j.t0);
    o.cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000L +
               (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000L;
    o.memory_kb = ru.ru_maxrss;
    f.wait_status = st;
    f.cpu_ms = o.cpu_ms;
    f.memory_kb = o.memory_kb;
    f.output_over = job_output_over(j);
    const owned_fd dir(
        retry_eintr([&] { return open(j.work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    // The program's own folder, which a bare program may have removed.
    if (j.end == watch_done && dir.valid() && j.cmd.stdio) {
        f.answer = answer_of_output(j);
        if (f.answer == answer_taken && !write_all(j.f.answer.get(), j.out.head)) {
            *err = errno_text("cannot copy the standard output of " + j.work);
            return false;
        }
        o.file_bytes = answer_size(dir.get());
    } else if (j.end == watch_done && dir.valid() &&
               !take_answer(dir.get(), j.f.answer.get(),
                            static_cast<long long>(j.lim->answer_mb) << 20, f.answer)) {
        *err = errno_text("cannot copy tesmara.out out of " + j.work);
        return false;
    }
    if (j.f.result.valid() &&
        !(dir.valid() && copy_files(dir.get(), j.f.result.get(), j.lim->box_mb << 20, false))) {
        *err = errno_text("cannot take the files of " + j.work);
        return false;
    }
    return true;
}

bool collect_bare(box_job& j, run_outcome& o, std::string* err) {
    end_facts f;
    f.watched = j.end;
    f.per_process = true;
    // A program that could not be started left nothing to collect.
    if (j.state == job_unstarted)
        f.failed_step = j.unstarted.step;
    else if (!take_bare_run(j, o, f, err))
        return false;
    return tell_end(classify_end(f, *j.lim), f, j.unstarted, o, err);
}

}  // namespace

bool job_end(box_job& j, box_cgroup& kept, run_outcome& o, std::string* err) {
    // A job still running is ended first, as stopped: collecting it must not
    // wait for it to end by itself.
    if (j.end == watch_running)
        job_stop(j, watch_stop);
    o = run_outcome();
    const bool bare = j.state == job_bare || j.state == job_unstarted;
    const bool ok = bare ? collect_bare(j, o, err) : collect_boxed(j, o, err);
    // Everything in the box has ended: the slot keeps its cgroup.
    kept = std::move(j.g);
    j.g = box_cgroup();
    return ok;
}

std::string describe(const run_outcome& o) {
    if (o.made_over > 0)
        return "too many processes (" + std::to_string(o.made_over) + " made, limited per process)";
    switch (o.end) {
    case run_exited:
        return "exit " + std::to_string(o.status);
    case run_signal:
        return signal_text(o.signal);
    case run_cpu_limit:
        return "time limit (CPU)";
    case run_wall_limit:
        return "time limit (wall clock)";
    case run_memory_limit:
        return o.memory_per_process ? "memory limit (limited per process)" : "memory limit";
    case run_output_limit:
        return "output limit";
    case run_interrupted:
        return "stopped by the keeper's signal";
    }
    return "";
}
