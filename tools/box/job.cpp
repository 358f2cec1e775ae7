// Starting a job of the keeper's: the pipes and files of a run, then a box
// asked of the slot's maker, or a bare run's program forked; and ending
// what a job holds where the keeper must.
#include "job.h"
#include "io.h"
#include "os.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

long since_ms(std::chrono::steady_clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count());
}

bool job_trial(const box_job& j) {
    return j.cmd.argv.empty();
}

int job_signal(const box_job& j, int sig) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, j.pidfd.get(), sig, nullptr, 0));
}

void job_wait_gone(box_job& j) {
    pollfd p = {j.pidfd.get(), POLLIN, 0};
    while (j.pidfd.valid() && retry_eintr([&] { return poll(&p, 1, -1); }) == 0) {
    }
    j.state = job_ended;
}

namespace {

// Past a limit a box's init ends the tree, then reports the tree's figures
// as for any end; one that the keeper stops, or whose init cannot be told,
// is killed.
void end_box(const box_job& j) {
    if (j.end == watch_stop || job_signal(j, box_end_signal) != 0)
        job_signal(j, SIGKILL);
}

}  // namespace

bool job_take_answer_of_maker(box_job& j, std::string* err) {
    if (j.state != job_asked)
        return true;
    if (!maker_answer(*j.maker, j.pid, j.pidfd, err)) {
        j.pid = -1;
        j.state = job_unmade;
        j.made_why = *err;
        if (j.end == watch_running)
            j.end = watch_done;
        return false;
    }
    j.state = job_boxed;
    if (j.end != watch_running)
        end_box(j);
    return true;
}

void job_stop(box_job& j, watch_end why) {
    j.end = why;
    if (j.state == job_bare)
        kill(j.pid, SIGKILL);
    else if (j.state == job_boxed)
        end_box(j);
}

box_job::~box_job() {
    if (state == job_asked) {
        std::string ignored;
        job_take_answer_of_maker(*this, &ignored);
    }
    if (state == job_boxed) {
        job_signal(*this, SIGKILL);
        job_wait_gone(*this);
    } else if (state == job_bare) {
        kill(pid, SIGKILL);
        wait_child(pid);
    }
    cgroup_remove(g);
}

namespace {

int open_for_writing(const std::string& path) {
    return retry_eintr(
        [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); });
}

bool open_fds(const box_setup& s, const std::string& input, const std::string& answer, box_fds& f,
              std::string* err) {
    if (!make_pipe(f.go_read, f.go_write, O_CLOEXEC) ||
        !make_pipe(f.report_read, f.report_write, O_CLOEXEC)) {
        *err = errno_text("cannot make a pipe");
        return false;
    }
    if (!input.empty()) {
        f.input.reset(retry_eintr([&] { return open(input.c_str(), O_RDONLY | O_CLOEXEC); }));
        if (!f.input.valid()) {
            *err = errno_text("cannot read " + input);
            return false;
        }
    }
    f.answer.reset(answer.empty()
                       ? retry_eintr([&] { return open("/dev/null", O_WRONLY | O_CLOEXEC); })
                       : open_for_writing(answer));
    if (!f.answer.valid()) {
        *err = errno_text("cannot make the files of a run in " + s.scratch);
        return false;
    }
    // The keeper's ends never block it; the program's do, as a file would.
    if (!make_pipe(f.out_read, f.out_write, O_CLOEXEC) ||
        !make_pipe(f.err_read, f.err_write, O_CLOEXEC) ||
        fcntl(f.out_read.get(), F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(f.err_read.get(), F_SETFL, O_NONBLOCK) != 0) {
        *err = errno_text("cannot make a pipe");
        return false;
    }
    return true;
}

// A compile's sources go into the working folder of a bare run.
bool copy_folder(const std::string& from, const std::string& to, const box_limits& lim,
                 std::string* err) {
    const owned_fd a(
        retry_eintr([&] { return open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    const owned_fd b(
        retry_eintr([&] { return open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    const bool ok = a.valid() && b.valid() && copy_files(a.get(), b.get(), lim.box_mb << 20, false);
    if (!ok)
        *err = errno_text("cannot copy " + from + " into " + to);
    return ok;
}

// The command with the place of its files filled in, kept by the job for
// the program's start.
void fill_command(const box_setup& s, const box_command& cmd, box_job& j) {
    j.cmd = cmd;
    const std::string place = s.contained ? (cmd.compile ? box_work_place : box_program_place)
                                          : (cmd.compile ? j.work : cmd.files);
    for (std::string& a : j.cmd.argv)
        for (std::size_t at = 0; (at = a.find("{path}", at)) != std::string::npos;) {
            a.replace(at, 6, place);
            at += place.size();
        }
    for (std::string& a : j.cmd.argv)
        j.argv.push_back(a.data());
    j.argv.push_back(nullptr);
}

bool open_result(box_job& j, std::string* err) {
    if (!j.cmd.compile)
        return true;
    j.f.result.reset(retry_eintr(
        [&] { return open(j.cmd.result.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!j.f.result.valid())
        *err = errno_text("cannot open " + j.cmd.result);
    return j.f.result.valid();
}

// The slot's cgroup, set up for the job: the setup's spare for a slot
// that has none yet, while no other took it; a fresh one (on the slot's
// CPUs) when the one it kept cannot serve again.
bool ready_cgroup(const box_setup& s, const box_limits& lim, const std::vector<int>& cpus,
                  box_cgroup& kept, std::string* err) {
    if (kept.version == 0 && s.spare_cgroup != nullptr && s.spare_cgroup->version != 0) {
        std::swap(kept, *s.spare_cgroup);
        if (!cgroup_pin(kept, cpus, err))
            return false;
    }
    if (cgroup_reusable(kept) && cgroup_ready(kept, lim, err))
        return true;
    return cgroup_make(s.cgroup, kept, err) && cgroup_pin(kept, cpus, err) &&
           cgroup_ready(kept, lim, err);
}

bool start_boxed(const box_setup& s, box_job& j, box_cgroup& kept, box_maker* maker,
                 std::string* err) {
    if (!job_trial(j) && s.cgroup != 0) {
        if (!ready_cgroup(s, *j.lim, j.cpus, kept, err))
            return false;
        j.g = std::move(kept);
        kept = box_cgroup();
    }
    std::vector<char*> argv;
    if (!job_trial(j))
        argv = j.argv;
    if (!maker_ask(*maker, *j.lim, argv, j.cmd, job_trial(j), j.f, j.g, j.cpus, j.cpuset_fd, err))
        return false;
    j.maker = maker;
    j.state = job_asked;
    // The box's ends of the pipes are the box's alone, and the go byte is
    // the maker's to write.
    for (owned_fd* fd :
         {&j.f.go_read, &j.f.go_write, &j.f.report_write, &j.f.out_write, &j.f.err_write})
        fd->reset();
    j.t0 = std::chrono::steady_clock::now();
    return true;
}

// A bare run: the program as a child of the keeper in a session of its own,
// limited per process, in a folder of the scratch.
bool start_bare(box_job& j, std::string* err) {
    std::error_code ec;
    std::filesystem::remove_all(j.work, ec);
    if (mkdir(j.work.c_str(), 0700) != 0) {
        *err = errno_text("cannot make " + j.work);
        return false;
    }
    if (j.f.input.valid()) {
        const owned_fd in(retry_eintr([&] {
            return open((j.work + "/tesmara.in").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        0644);
        }));
        if (!in.valid() || copy_fd(j.f.input.get(), in.get(), no_limit) != copy_end::all) {
            *err = errno_text("cannot copy tesmara.in into " + j.work);
            return false;
        }
        // As in a box: the copy on standard input, and no longer in the folder.
        if (j.cmd.stdio) {
            const std::string copy = j.work + "/tesmara.in";
            j.f.input.reset(retry_eintr([&] { return open(copy.c_str(), O_RDONLY | O_CLOEXEC); }));
            if (!j.f.input.valid() || unlink(copy.c_str()) != 0) {
                *err = errno_text("cannot open the copy of tesmara.in in " + j.work);
                return false;
            }
        }
    }
    if (j.cmd.compile && !copy_folder(j.cmd.files, j.work, *j.lim, err))
        return false;
    program_start p;
    p.argv = j.argv.data();
    p.merge_output = j.cmd.compile;
    p.workdir = j.work.c_str();
    p.in_fd = j.cmd.stdio ? j.f.input.get() : -1;
    p.out_fd = j.f.out_write.get();
    p.err_fd = j.f.err_write.get();
    p.report_fd = j.f.report_write.get();
    p.lim = j.lim;
    p.cpus = &j.cpus;
    p.rlimit_memory = true;
    j.t0 = std::chrono::steady_clock::now();
    j.pid = fork();
    if (j.pid == 0)
        start_program(p);
    for (owned_fd* fd : {&j.f.report_write, &j.f.out_write, &j.f.err_write})
        fd->reset();
    if (j.pid < 0) {
        *err = errno_text("cannot start the program");
        return false;
    }
    j.state = job_bare;
    // A step that failed is told when the job is collected, as a box's is.
    if (read_report(j.f.report_read.get(), j.unstarted)) {
        wait_child(j.pid);
        j.state = job_unstarted;
        j.end = watch_done;
        return true;
    }
    j.pidfd.reset(static_cast<int>(syscall(SYS_pidfd_open, j.pid, 0)));
    if (!j.pidfd.valid()) {
        *err = errno_text("cannot watch the program");
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<box_job> job_start(const box_setup& s, const box_limits& lim,
                                   const box_command& cmd, int slot, box_cgroup& kept,
                                   box_maker* maker, const std::string& input,
                                   const std::string& answer, std::string* err,
                                   const std::vector<int>& cpus, const box_cpuset* cpuset) {
    auto j = std::make_unique<box_job>();
    j->cpus = cpus;
    j->cpuset_fd = cpuset != nullptr ? cpuset->procs_fd.get() : -1;
    j->lim = &lim;
    j->err.keep = err_head_size;
    j->out.keep = cmd.stdio ? static_cast<std::size_t>(lim.answer_mb) << 20 : err_head_size;
    j->work = s.scratch + "/" + std::to_string(slot) + ".work";
    fill_command(s, cmd, *j);
    const bool ok = open_fds(s, input, answer, j->f, err) && open_result(*j, err) &&
                    (s.contained ? start_boxed(s, *j, kept, maker, err) : start_bare(*j, err));
    if (!ok)
        return nullptr;
    return j;
}
