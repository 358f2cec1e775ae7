// The files of a test's run and of its checker: where the answers lie, the
// checker's files in the folder it runs in, and its lines appended from a
// folder of its own to the reports.
#include "dosname.h"
#include "dostext.h"
#include "io.h"
#include "schedule.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the folder `dir` holds an entry of `name`, whatever its letter case.
bool holds_dos_name(int dir, const char* name) {
    struct stat st;
    return fstatat(dir, dos_resolve_in(dir, name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Adds the bytes of the file `from`, from the offset `at` on, at the end of
// the report file `f`.
bool append_file(const std::string& from, off_t at, const report_file& f, std::string* err) {
    const owned_fd in(retry_eintr([&] { return open(from.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!in.valid() || lseek(in.get(), at, SEEK_SET) != at) {
        *err = errno_text("cannot read " + from);
        return false;
    }
    const copy_end e = copy_fd(in.get(), f.fd.get(), no_limit);
    if (e == copy_end::all)
        return true;
    *err =
        errno_text(e == copy_end::read_failed ? "cannot read " + from : "cannot write " + f.path);
    return false;
}

}  // namespace

const char* const report_names[2] = {"PUNCTAJ.TXT", "borderou.rez"};

std::string answer_path(const grade_plan& plan, std::size_t sub, std::size_t test) {
    return plan.box->scratch + "/answer." + std::to_string(sub) + "." + std::to_string(test);
}

std::string attempt_path(const grade_plan& plan, std::size_t sub, std::size_t test, std::size_t k) {
    return answer_path(plan, sub, test) + (k == 0 ? "" : "." + std::to_string(k));
}

std::string test_dir(const grade_plan& plan, const test_case& t) {
    return plan.tests_dir + "/" + t.folder;
}

void remove_check_files(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (dos_same_name(e->d_name, "tesmara.out") || dos_same_name(e->d_name, "tesmara.ok"))
            names.push_back(dir + "/" + e->d_name);
    closedir(d);
    for (const std::string& p : names)
        unlink(p.c_str());
}

bool reports_take_appends(const std::string& reports, sub_checking& cs) {
    const owned_fd dir(
        retry_eintr([&] { return open(reports.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!dir.valid() || holds_dos_name(dir.get(), "tesmara.out") ||
        holds_dos_name(dir.get(), "tesmara.ok"))
        return false;
    struct stat st[2];
    for (int k = 0; k < 2; ++k) {
        report_file& f = cs.files[k];
        f.path = reports + "/" + dos_resolve_in(dir.get(), report_names[k]);
        f.fd.reset(retry_eintr([&] { return open(f.path.c_str(), O_RDWR | O_CLOEXEC); }));
        off_t mark = -1;
        if (!f.fd.valid() || fstat(f.fd.get(), &st[k]) != 0 || !S_ISREG(st[k].st_mode) ||
            !dos_tail_mark(f.fd.get(), mark) || mark >= 0)
            return false;
    }
    return st[0].st_dev != st[1].st_dev || st[0].st_ino != st[1].st_ino;
}

bool take_lines(sub_checking& cs, const check_job& j, std::string* err) {
    off_t len[2];
    for (int k = 0; k < 2; ++k)
        if ((len[k] = lseek(cs.files[k].fd.get(), 0, SEEK_END)) < 0) {
            *err = errno_text("cannot write " + cs.files[k].path);
            return false;
        }
    for (int k = 0; k < 2; ++k)
        if (!append_file(j.dir + "/" + report_names[k], j.from[k], cs.files[k], err)) {
            for (int b = 0; b <= k; ++b)
                if (ftruncate(cs.files[b].fd.get(), len[b]) != 0) {
                    // what cannot be cut back stays; grade stops all the same
                }
            return false;
        }
    return true;
}

bool report_length(const std::string& path, off_t& len, std::string* err) {
    const owned_fd fd(
        retry_eintr([&] { return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); }));
    struct stat st;
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        *err = errno_text("cannot create " + path);
        return false;
    }
    len = st.st_size;
    return true;
}

// The files of the test before are removed first, not written over: a file
// emptied or replaced by a rename has its pages written out to disk first
// on some file systems (ext4's), which would cost each check a disk write.
bool seed_answer(const std::string& answer, bool answered, const std::string& dir,
                 std::string* err) {
    unlink((dir + "/tesmara.ok").c_str());
    const std::string out = dir + "/tesmara.out";
    if ((unlink(out.c_str()) == 0 || errno == ENOENT) &&
        (!answered || rename(answer.c_str(), out.c_str()) == 0))
        return true;
    *err = errno_text(answered ? "cannot move " + answer + " to " + out : "cannot remove " + out);
    return false;
}
