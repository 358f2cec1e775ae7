/*
 * Copies files between folders given as open descriptors. take_answer writes the one answer file
 * to a descriptor the caller has opened, while copy_files walks a whole folder and hands each
 * entry to copy_one. Both paths open first and check the type on the descriptor, so the file
 * checked is the file read. The cap holds for each file, not for their sum.
 */
#include "box_parts.h"
#include "dosname.h"
#include "io.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

answer_state take_answer(int dir, int out, long long cap) {
    const std::string name = dos_resolve_in(dir, "tesmara.out");
    // A link, a FIFO, a device or a folder is no answer; nothing may block.
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return answer_none;
    struct stat st;
    answer_state got = answer_none;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        switch (copy_fd(fd, out, static_cast<std::uint64_t>(cap))) {
        case copy_end::all:
            got = answer_taken;
            break;
        case copy_end::over_limit:
            got = answer_too_long;
            break;
        case copy_end::read_failed:
        case copy_end::write_failed:
            break;
        }
    close(fd);
    return got;
}

namespace {

bool copy_one(int from, int to, const char* name, long long cap, bool box_owned) {
    const int in = openat(from, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0)
            close(in);
        return true;  // not a regular file: not one of the program's
    }
    // O_EXCL makes a name already present in the target a failure. Only execute bits carry over: a
    // source of mode 0700 asks for 0744.
    const int out =
        openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644 | (st.st_mode & 0111));
    copy_end end = copy_end::write_failed;
    if (out >= 0 && (!box_owned || fchown(out, box_uid, box_gid) == 0))
        end = copy_fd(in, out, static_cast<std::uint64_t>(cap));
    // The closes below may change errno, so the cause is kept for the caller's message; a file
    // over the cap is told as EFBIG.
    const int saved = end == copy_end::over_limit ? EFBIG : errno;
    if (out >= 0)
        close(out);
    close(in);
    errno = saved;
    return end == copy_end::all;
}

}  // namespace

bool copy_files(int from, int to, long long cap, bool box_owned) {
    // closedir also closes the descriptor it reads from; the duplicate leaves `from` open for the
    // caller.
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
    const int saved = errno;
    closedir(d);
    errno = saved;
    return ok;
}
