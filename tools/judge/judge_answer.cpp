#include "judge.h"
#include "os.h"
#include "scratch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t mebibyte = 1 << 20;

// Copies the expected answer; any failure is the jury's.
bool place_expected(const judge_job& job, const std::string& dir, std::string* err) {
    const int fd = open(job.expected.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno_text("cannot open the expected answer " + job.expected);
        return false;
    }
    const copy_end c = copy_into(fd, "the expected answer " + job.expected,
                                 dir + "/" + scratch_expected, no_limit, err);
    close(fd);
    return c == copy_end::all;
}

// What opening the contestant's output file came to.
enum class found { file, none, failed };

// Opens the contestant's output when it is a regular file, reached without
// following a link. Anything else counts as no output at all, as a missing
// file does: a FIFO (O_NONBLOCK keeps one without a writer from holding the
// open), a device, a directory, a socket, a symbolic link. Any other failure
// is the jury's.
found open_output(const std::string& path, int& fd, std::string* err) {
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
            return found::none;
        *err = "cannot open the output " + path + ": " + std::strerror(e);
        return found::failed;
    }
    if (fstat(fd, &st) != 0) {
        *err = errno_text("cannot examine the output " + path);
        close(fd);
        return found::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return found::none;
    }
    return found::file;
}

// Copies the contestant's output, up to the limit, and says whether it is
// blank. No output at all places no "tesmara.out": the checker then finds
// none.
copy_end place_output(const judge_job& job, const std::string& dir, bool& blank, std::string* err) {
    const std::string to = dir + "/" + scratch_output;
    const std::uint64_t limit = job.output_limit * mebibyte;
    blank = true;
    if (job.output_missing)
        return copy_end::all;
    if (job.output_on_stdin)
        return copy_into(0, "the output on standard input", to, limit, err, &blank);
    int fd = -1;
    const found f = open_output(job.output, fd, err);
    if (f != found::file)
        return f == found::none ? copy_end::all : copy_end::read_failed;
    const copy_end c = copy_into(fd, "the output " + job.output, to, limit, err, &blank);
    close(fd);
    return c;
}

grading run_in(const judge_job& job, const std::string& dir) {
    grading g;
    if (!place_expected(job, dir, &g.why))
        return g;
    bool blank = false;
    const copy_end c = place_output(job, dir, blank, &g.why);
    if (c == copy_end::read_failed || c == copy_end::write_failed)
        return g;
    if (c == copy_end::over_limit) {
        g.what = outcome::wrong;
        g.lines = "output over the " + std::to_string(job.output_limit) + " MiB limit\n";
        return g;
    }
    if (job.check_form && !job.output_missing &&
        access((dir + "/" + scratch_output).c_str(), F_OK) == 0) {
        const form_check f = output_form(dir + "/" + scratch_output);
        if (!f.read) {
            g.why = f.why;
            return g;
        }
        if (!f.problem.empty()) {
            g.what = outcome::wrong;
            g.badly_formed = true;
            g.output_blank = blank;
            g.lines = "badly formed output: " + f.problem + "\n";
            return g;
        }
    }
    checker_call call;
    call.exe = job.checker;
    call.name = job.checker_name;
    call.dir = dir;
    call.test = job.test;
    const checker_run r = run_checker(call);
    if (!r.started) {
        g.why = r.why;
        return g;
    }
    g = outcome_of(read_checker(r, job.test));
    g.output_blank = blank;
    return g;
}

}  // namespace

grading outcome_of(const checker_report& r) {
    grading g;
    g.lines = r.lines;
    switch (r.said) {
    case checker_said::verdict:
        g.what = r.verdict == checker_verdict::correct ? outcome::accepted : outcome::wrong;
        break;
    case checker_said::stop:
    case checker_said::late_stop:
        if (r.at_answer)
            g.what = outcome::unreadable;
        else
            g.why = "the checker stopped with code " + std::to_string(r.code) + " at " + r.at;
        break;
    case checker_said::neither:
        g.why = r.why;
        break;
    }
    return g;
}

grading judge_answer(const judge_job& job) {
    grading g;
    std::string dir;
    if (!make_scratch(dir, &g.why))
        return g;
    g = run_in(job, dir);
    remove_scratch(dir);
    return g;
}
