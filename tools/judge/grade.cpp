/*
 * Grades one answer by running the checker in a scratch directory. grade makes the directory;
 * run_in places the files, runs the checker and hands its status and output to classify; then
 * grade removes the directory. A step that fails leaves its reason in g.why, and run_in goes no
 * further.
 */
#include "judge.h"
#include "runchecker.h"
#include "scratch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Copies the expected answer; any failure is the jury's.
bool place_expected(const judge_job& job, const std::string& dir, std::string* err) {
    const int fd = open(job.expected.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = "cannot open the expected answer " + job.expected + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = copy_into(fd, "the expected answer " + job.expected, dir + "/tesmara.ok", err);
    close(fd);
    return ok;
}

// Copies the contestant's output. An output file that does not exist is no
// output at all: the checker then finds no "tesmara.out". Any other failure
// is the jury's.
bool place_output(const judge_job& job, const std::string& dir, std::string* err) {
    const std::string to = dir + "/tesmara.out";
    if (job.output_missing)
        return true;
    if (job.output_on_stdin)
        return copy_into(0, "the output on standard input", to, err);
    const int fd = open(job.output.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is read straight after open, before another call can change it.
    if (fd < 0 && errno == ENOENT)
        return true;
    if (fd < 0) {
        *err = "cannot open the output " + job.output + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = copy_into(fd, "the output " + job.output, to, err);
    close(fd);
    return ok;
}

grading run_in(const judge_job& job, const std::string& dir) {
    grading g;
    if (!place_expected(job, dir, &g.why) || !place_output(job, dir, &g.why))
        return g;
    const checker_run r = run_checker(job.checker, dir, job.test);
    if (!r.started) {
        g.why = r.why;
        return g;
    }
    if (r.signal != 0) {
        g.why = "the checker was ended by signal " + std::to_string(r.signal) + " (" +
                strsignal(r.signal) + ")";
        return g;
    }
    // classify takes a single character: test "12" is matched as '1', and an empty number as '0'.
    return classify(r.status, r.out, job.test.empty() ? '0' : job.test[0]);
}

}  // namespace

grading grade(const judge_job& job) {
    grading g;
    std::string dir;
    if (!make_scratch(dir, &g.why))
        return g;
    // run_in returns early in several places, so the directory is removed here, after any of them.
    g = run_in(job, dir);
    remove_scratch(dir);
    return g;
}
