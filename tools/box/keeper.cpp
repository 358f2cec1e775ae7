// The keeper's scratch folder, the programs' copies, the trial box (or what
// known.cpp kept of one), and one run from start to end; the running boxes
// themselves are in job.h's rooms.
#include "io.h"
#include "os.h"
#include "parts.h"
#include "signals.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void raise_stack_hard_limit() {
    struct rlimit r;
    if (getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_max != RLIM_INFINITY) {
        r.rlim_max = RLIM_INFINITY;
        setrlimit(RLIMIT_STACK, &r);
    }
}

std::string in_scratch(const box_setup& s, const char* name) {
    return s.scratch + "/" + name;
}

// The program's own file is copied once, so nothing it does can change it
// between tests; its permission bits come along, less any set-id bit.
bool copy_program(const std::string& program, const std::string& to, std::string* err) {
    // The type check and the copy both go through this one descriptor, so they concern the same
    // file even if the path is replaced meanwhile.
    const owned_fd in(retry_eintr([&] { return open(program.c_str(), O_RDONLY | O_CLOEXEC); }));
    struct stat st;
    if (!in.valid() || fstat(in.get(), &st) != 0) {
        *err = errno_text("cannot read " + program);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *err = "cannot run " + program + ": " +
               (S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file");
        return false;
    }
    // O_EXCL makes a name that is already taken an error. The mask also drops the write bits: a
    // mode of 04755 becomes 0555, less the umask. The descriptor can still write, since the mode
    // governs later opens only.
    owned_fd out(retry_eintr([&] {
        return open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0555);
    }));
    // Some file systems report a failed write only at close, so its result counts too; release()
    // keeps the owner from closing the descriptor again.
    const bool ok = out.valid() && copy_fd(in.get(), out.get(), no_limit) == copy_end::all &&
                    close(out.release()) == 0;
    if (!ok)
        *err = errno_text("cannot copy " + program + " to " + to);
    return ok;
}

// The places the box makes of its own, which no --bind may cover (one
// under /tmp goes into the box's own /tmp).
const char* const own_places[] = {box_work_place,    "/dev",        "/proc",
                                  box_program_place, "/etc/passwd", "/etc/group"};

// Empty when `path` can be bound into the box, else why not.
std::string bind_refused(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return "it is not an absolute path";
    // These three are refused only as a whole: /etc/ssl passes this test, /etc does not.
    if (path == "/" || path == "/etc" || path == "/tmp")
        return "it would cover the box's own files";
    // A match must end at a path boundary: /dev and /dev/shm are refused, while /device, which
    // merely begins with the same letters, is not.
    for (const char* own : own_places) {
        const std::size_t n = std::strlen(own);
        if (path.compare(0, n, own) == 0 && (path.size() == n || path[n] == '/'))
            return std::string("it would cover the box's own ") + own;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    return "";
}

}  // namespace

bool box_check_bind(std::string& path, std::string* err) {
    path = std::filesystem::path(path).lexically_normal().string();
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string why = bind_refused(path);
    if (!why.empty())
        *err = "cannot bind " + path + " into the box: " + why;
    return why.empty();
}

bool box_prepare(bool contained, const std::string& program, box_setup& s, std::string* err) {
    std::vector<std::string> binds = s.binds;
    // Root's boxes use its own cgroups: only another user's name is looked
    // up (through the name service), for the subtree delegated to it.
    const std::string delegated = s.delegated.empty() && geteuid() != 0
                                      ? delegated_name(static_cast<unsigned>(geteuid()))
                                      : s.delegated;
    s = box_setup();
    s.delegated = delegated;
    for (std::string& b : binds)
        if (!box_check_bind(b, err))
            return false;
    s.binds = binds;
    s.contained = contained;
    s.scratch = temp_root() + "/tesmara-box.XXXXXX";
    if (!make_fresh_folder(s.scratch)) {
        *err = errno_text("cannot make a scratch folder " + s.scratch);
        s.scratch.clear();
        return false;
    }
    if (!program.empty() && !box_add_program(s, program, -1, s.program, err))
        return false;
    if (!contained)
        return true;
    for (const char* place : {"root", "aside"})
        if (mkdir(in_scratch(s, place).c_str(), 0700) != 0) {
            *err = errno_text("cannot make " + in_scratch(s, place));
            return false;
        }
    s.user_ns = geteuid() != 0;
    // Root raises its own hard limit of the stack, which a shell's `ulimit
    // -s` lowers too, so that no box inherits less than its stack limit;
    // where root may not (without CAP_SYS_RESOURCE), each box says so.
    if (!s.user_ns)
        raise_stack_hard_limit();
    s.cgroup = cgroup_version(s.delegated, &s.cgroup_where, &s.cgroup_why);
    // The cgroup and the cpuset tried here are the first box's and the
    // first slot's: each mkdir and rmdir of one waits for the kernel's lock
    // of every cgroup.
    auto g = std::make_shared<box_cgroup>();
    if (s.cgroup != 0 && !(cgroup_make(s.cgroup, *g, &s.cgroup_why) &&
                           cgroup_ready(*g, box_limits(), &s.cgroup_why)))
        s.cgroup = 0;
    if (s.cgroup != 0)
        s.spare_cgroup = g;
    else
        cgroup_remove(*g);
    auto c = std::make_shared<box_cpuset>();
    s.cpuset = cpuset_usable(s.cgroup, *c);
    if (!c->dir.empty())
        s.spare_cpuset = c;
    // A trial box, which loads no filter, is made while the kernel is seen
    // to load the filter, unless one of the same key was made before
    // (known.cpp), and the filter is then taken as that run loaded it; the
    // trial's maker, a copy of the keeper made before, serves no other.
    const std::string key = known_key(s);
    if (known_box(key)) {
        filter_known(s.filter, s.cgroup == 0, &s.filter_why);
        return true;
    }
    std::string why;
    bool tried = false, made = false;
    filter_end filter = filter_refused;
    box_pool trial(s, 1);
    const box_limits lim;
    pool_calls calls;
    calls.next = [&](int slot, pool_task&, std::string*) {
        if (tried)
            return pool_step::none;
        tried = true;
        const bool asked = pool_start(trial, slot, lim, box_command(), "", "", &why);
        filter = filter_make(s.filter, s.cgroup == 0, &s.filter_why);
        return asked ? pool_step::go_on : pool_step::none;
    };
    calls.finished = [&](int, const pool_task&, run_outcome&, bool ended, std::string*) {
        made = ended;
        return true;
    };
    pool_run(trial, calls, &why);
    // Stopped before the trial: the keeper ends for its signal, not for want
    // of a box, as after a trial box stopped at once.
    if (!tried) {
        filter_make(s.filter, s.cgroup == 0, &s.filter_why);
        made = true;
    }
    if (made) {
        // Only a trial box that ran its course shows the box can be made,
        // and only a filter the kernel loaded (or a kernel without any)
        // that a later run need not load it first.
        if (tried && stop_signal == 0 && filter != filter_refused)
            keep_known(key);
        return true;
    }
    *err = "cannot make a box here: " + why +
           "\n(--no-sandbox runs the program without one, uncontained)";
    return false;
}

bool box_run(const box_setup& s, const box_limits& lim, const std::string& input,
             const std::string& answer, run_outcome& o, std::string* err) {
    box_pool pool(s, 1);
    return pool_run_one(pool, lim, s.program, input, answer, o, err);
}

// A name can be used once per scratch folder, as mkdir fails on an existing one. `folder` is set
// even then.
bool box_add_folder(const box_setup& s, const std::string& name, std::string& folder,
                    std::string* err) {
    folder = s.scratch + "/" + name;
    if (mkdir(folder.c_str(), 0755) == 0)
        return true;
    *err = errno_text("cannot make " + folder);
    return false;
}

bool box_add_program(const box_setup& s, const std::string& program, int index, box_command& cmd,
                     std::string* err) {
    cmd = box_command();
    const std::string name = index < 0 ? "prog" : "prog." + std::to_string(index);
    if (!box_add_folder(s, name, cmd.files, err) ||
        !copy_program(program, cmd.files + "/program", err))
        return false;
    // "{path}" stays as it is here and is filled in in the job's own copy of the command.
    cmd.argv = {"{path}/program"};
    return true;
}

void box_finish(box_setup& s) {
    if (s.spare_cgroup != nullptr)
        cgroup_remove(*s.spare_cgroup);
    if (s.spare_cpuset != nullptr)
        cpuset_remove(*s.spare_cpuset);
    if (s.scratch.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(s.scratch, ec);
    s.scratch.clear();
}

std::string box_note(const box_setup& s) {
    if (!s.contained)
        return "--no-sandbox: the program is not contained: it runs as this user, with this "
               "machine's files, network and processes in its reach, limited per process only";
    std::string note;
    if (s.cgroup == 0)
        note = "no cgroup for the box (" + s.cgroup_why +
               "): limits per process only: memory as each process's data and resident set, "
               "processes at once and " +
               std::to_string(box_made_per_process) + " times as many in all, " +
               std::to_string(box_descriptors) +
               " descriptors each; memory files, SysV IPC, shared anonymous memory and sockets "
               "refused; it cannot tell a tree whose processes pass the memory limit together "
               "from one within it, nor see the CPU time a process unreaped uses after the "
               "keeper's last look (" +
               std::to_string(box_wait_most_ms) + " ms)";
    if (s.filter.empty())
        note += (note.empty() ? "" : "; ") + std::string("no system-call filter for the box (") +
                s.filter_why + "): the kernel's keyrings, namespaces and other calls stay in reach";
    return note;
}
