// What the box's init and the keeper's bare runs share: the steps and
// their reports, and the files that go into a box and come out of it.
#include "dosname.h"
#include "io.h"
#include "os.h"
#include "parts.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by step number, so the order must match the step constants: an entry left out shifts
// every later name and leaves the last slot null.
const char* const step_names[step_count] = {
    "",
    "catch the keeper's signal to end the box",
    "hear from the keeper",
    "make the box's network namespace",
    "start a session",
    "make the box's init undumpable",
    "blank the box's init's command line",
    "make the mounts private",
    "mount the box's root",
    "bind the system folders",
    "bind the loader's cache",
    "read the system's /etc",
    "make /etc",
    "bind a --bind path",
    "make /dev",
    "mount /proc",
    "mount /box",
    "mount /tmp and /dev/shm",
    "copy tesmara.in into the box",
    "copy the program's files",
    "change to the box's root",
    "make the box's root read-only",
    "set the host name",
    "bring up the loopback",
    "count the processes made",
    "start the program's process",
    "join the cgroup",
    "pin the program to its CPUs",
    "set a resource limit",
    "set the stack limit (above the hard limit here? --stack-limit sets a lower one)",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one message in two lines
    "set the stack limit (above the hard limit here, which root may raise only with "
    "CAP_SYS_RESOURCE, not had here; --stack-limit sets a lower one)",
    "set the standard descriptors",
    "change to /box",
    "become the box user",
    "drop the capabilities",
    "set no_new_privs",
    "make a cgroup namespace",
    "join a session keyring of its own",
    "load the system-call filter",
    "start the program",
    "read the CPU time and memory of the box's processes",
    "open /box to take the answer",
    "copy tesmara.out out of the box",
    "copy the compiled files out of the box",
};

}  // namespace

// step_none and numbers past the table get the general words instead of indexing it.
const char* step_name(int step) {
    return step > step_none && step < step_count ? step_names[step] : "set up the box";
}

// The struct goes out as raw bytes in one write, so the reading side must share its layout.
void send_report(int fd, const box_report& r) {
    retry_eintr([&] { return write(fd, &r, sizeof r); });
}

// Call this straight after the failing call, while errno still holds its reason. _exit skips exit
// handlers and the flushing of stdio buffers.
void fail_step(int report_fd, int step) {
    box_report r;
    r.step = step;
    r.error = errno;
    send_report(report_fd, r);
    _exit(1);
}

// False on an error, a short read, or end of file, as when the writer closes without reporting;
// `r` is to be used only on true.
bool read_report(int fd, box_report& r) {
    return retry_eintr([&] { return read(fd, &r, sizeof r); }) == static_cast<ssize_t>(sizeof r);
}

// False means the copying itself failed; what became of the answer is in `got`. With a cap of 10,
// a file of 10 bytes is taken and one of 11 is answer_too_long, though `out` may already hold part
// of it.
bool take_answer(int dir, int out, long long cap, answer_state& got) {
    got = answer_none;
    const std::string name = dos_resolve_in(dir, "tesmara.out");
    // A link, a FIFO, a device or a folder is no answer; nothing may block.
    const owned_fd fd(retry_eintr(
        [&] { return openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.valid())
        return true;
    struct stat st;
    // Asked of the open descriptor, not the name, so the file checked is the very one copied.
    if (fstat(fd.get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode))
        return true;
    switch (copy_fd(fd.get(), out, static_cast<std::uint64_t>(cap))) {
    case copy_end::all:
        got = answer_taken;
        return true;
    case copy_end::over_limit:
        got = answer_too_long;
        return true;
    case copy_end::read_failed:
    case copy_end::write_failed:
        break;
    }
    // The answer is there and could not be copied: the keeper's fault.
    return false;
}

// An empty answer gives 0; -1 means there is no regular file of that name, a link included.
long long answer_size(int dir) {
    const std::string name = dos_resolve_in(dir, "tesmara.out");
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

namespace {

bool copy_one(int from, int to, const char* name, long long cap, bool box_owned) {
    owned_fd in(retry_eintr(
        [&] { return openat(from, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    struct stat st;
    if (!in.valid() || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;  // not a regular file: not one of the program's
    // O_EXCL makes a name already in `to` an error rather than overwriting it. Execute bits carry
    // over: 0700 asks for 0744, before the umask.
    owned_fd out(retry_eintr([&] {
        return openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      0644 | (st.st_mode & 0111));
    }));
    // Stays a failure when the create or the fchown fails, with errno from that call.
    copy_end end = copy_end::write_failed;
    if (out.valid() && (!box_owned || fchown(out.get(), box_uid, box_gid) == 0))
        end = copy_fd(in.get(), out.get(), static_cast<std::uint64_t>(cap));
    // Going over the cap sets no errno, so EFBIG stands in; it is saved because the closes below
    // may change errno.
    const int saved = end == copy_end::over_limit ? EFBIG : errno;
    out.reset();
    in.reset();
    errno = saved;
    return end == copy_end::all;
}

}  // namespace

// The cap holds for each file, not their sum. The first failure ends the loop, and files already
// copied stay.
bool copy_files(int from, int to, long long cap, bool box_owned) {
    // closedir closes the descriptor it was given, so a duplicate spares the caller's. Both share
    // one read position, so the listing starts where `from` stands.
    const int dup = fcntl(from, F_DUPFD_CLOEXEC, 0);
    DIR* d = dup >= 0 ? fdopendir(dup) : nullptr;
    if (d == nullptr) {
        if (dup >= 0)
            close(dup);
        return false;
    }
    bool ok = true;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && std::string(e->d_name) != ".."))
            if (!copy_one(from, to, e->d_name, cap, box_owned)) {
                ok = false;
                break;
            }
    // Keeps the failed copy's errno for the caller across closedir.
    const int saved = errno;
    closedir(d);
    errno = saved;
    return ok;
}
