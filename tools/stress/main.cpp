// stress: finds a test on which a program fails, and shrinks it to the
// smallest that still fails the same way.
#include "opening.h"
#include "os.h"
#include "program.h"
#include "stress.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int exit_none = 0;   // no failure within the budget
constexpr int exit_found = 1;  // a failure, written to its folder
constexpr int exit_usage = 2;
// A judge error: no box to be had, or a step of a box or of stress's own
// files failed; never the program's failure.
constexpr int exit_judge_fault = 3;

stress_options opt;
box_setup box;
std::vector<language> langs;
program_files program;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int fail(const std::string& what, int status = exit_usage) {
    box_finish(box);
    const bool fault = status == exit_judge_fault && stop_signal == 0;
    std::fprintf(stderr, "stress: %s%s\n", fault ? "judge error: " : "", what.c_str());
    return stop_signal != 0 ? 128 + stop_signal : status;
}

// A run that failed: the program's own fault when it could not be started,
// else the box's.
int run_fault_status() {
    return program_not_startable ? exit_usage : exit_judge_fault;
}

// "side 3, 2 values"
std::string size_of(const image& img) {
    const long k = distinct_values(img);
    return "side " + std::to_string(img.side) + ", " + std::to_string(k) +
           (k == 1 ? " value" : " values");
}

std::string answers(const trial& t) {
    return "expected " + std::to_string(t.expected) + ", given " + t.given;
}

// Lines indented under a message.
std::string indented(const std::string& lines) {
    std::string t;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        t += "    " + lines.substr(at, end - at) + "\n";
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    return t;
}

long memlim() {
    return opt.lim.memory_mb != 0 ? opt.lim.memory_mb : 1024;
}

// The program as given: an executable, or sources of a known language
// whose commands are installed. False with *err when it cannot be used.
bool check_program(std::string* err) {
    std::string why;
    if (access(opt.program.c_str(), F_OK) != 0) {
        *err = errno_text("cannot run " + opt.program + ": cannot read " + opt.program);
        return false;
    }
    if (!find_program(langs, opt.program, program, &why)) {
        *err = "cannot run " + opt.program + ": " + why;
        return false;
    }
    if (program.lang == nullptr)
        program.path = opt.program;  // named as given in what goes wrong
    return program_commands(opt.program, memlim(), program, err);
}

// The program to run: an executable as it is, sources compiled once in a
// box of their own; its command becomes the box's program. False with *err
// when a step of it failed (a judge error), or it was stopped; whether it
// compiled is in program.compile_failed.
bool set_up_program(std::string* err) {
    if (!lay_out_program(box, opt.program, memlim(), 0, program, err)) {
        if (program.lang == nullptr)
            *err = "cannot run " + opt.program + ": " + *err;
        return false;
    }
    if (!compile_program(box, default_compile_limits(), program, err)) {
        *err = "cannot compile " + opt.program + ": " + *err;
        return false;
    }
    if (stop_signal != 0) {
        *err = stopped_text(stop_signal);
        return false;
    }
    box.program = program.cmd;
    return true;
}

// A source that did not compile: how the compile ended and the compiler's
// first lines.
std::string compile_error() {
    std::string t = opt.program + ": compile error (" + program.compile_why + ")\n" +
                    indented(compile_lines(program, ""));
    if (t.back() == '\n')
        t.pop_back();
    return t;
}

// The tests of the plan while the budget lasts; the first failing one.
bool search(found_failure& f, long& tried, std::string* err) {
    const auto t0 = std::chrono::steady_clock::now();
    long found = -1;
    const bool ok = first_failing(
        place_of(opt, box), box.program,
        [t0](long n, image& img) {
            if ((opt.runs > 0 && n >= opt.runs) ||
                (opt.time_ms > 0 && seconds_since(t0) * 1000 >= static_cast<double>(opt.time_ms)))
                return false;
            img = planned_image(opt, n);
            return true;
        },
        [](const trial& t) { return t.kind != fail_none; }, &found, f.first, tried, err);
    if (ok && found >= 0) {
        f.origin = planned_test(opt, found);
        f.test = found + 1;
    }
    const double spent = seconds_since(t0);
    std::fprintf(stderr, "stress: %s in %.2f s (%.0f a second)\n", counted(tried, "test").c_str(),
                 spent, spent > 0 ? static_cast<double>(tried) / spent : 0.0);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string err;
    int status = exit_none;
    if (!tool_opened(stress_command_line(), stress_parse(argc, argv, opt, &err), err,
                     {exit_none, exit_judge_fault, exit_usage}, status))
        return status;
    if (!out_usable(opt.out, &err) || !load_languages(opt.languages, langs, &err) ||
        !check_program(&err))
        return fail(err);
    catch_stop_signals();
    if (!box_prepare(opt.contained, "", box, &err))
        return fail("cannot run " + opt.program + ": " + err, exit_judge_fault);
    if (const std::string note = box_note(box); !note.empty())
        std::fprintf(stderr, "stress: %s\n", note.c_str());
    if (!set_up_program(&err))
        return fail(err, exit_judge_fault);
    if (program.compile_failed)
        return fail(compile_error());

    found_failure f;
    long tried = 0;
    if (!search(f, tried, &err))
        return fail("cannot run " + opt.program + ": " + err, run_fault_status());
    if (f.test == 0) {
        box_finish(box);
        std::printf("no failure in %s\n", counted(tried, "test").c_str());
        return exit_none;
    }
    const image start{f.origin.side, gen_image(f.origin)};
    std::vector<shrink_job> jobs(1);
    shrink_job& j = jobs[0];
    j.program = &box.program;
    j.start = [&start](long n, image& img) {
        img = start;
        return n == 0;
    };
    j.kind = f.first.kind;
    j.known = true;
    j.t = f.first;
    std::printf("test %ld, gen %s: %s\n", f.test, gen_args(f.origin).c_str(),
                failure_name(f.first.kind));
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    if (!shrink_all(place_of(opt, box), jobs, &err))
        return fail("cannot run " + opt.program + ": " + err, run_fault_status());
    f.small = j;
    const double spent = seconds_since(t0);
    box_finish(box);
    if (!make_out(opt.out, &err) || !write_result(opt.out, opt, f, &err))
        return fail(err, exit_judge_fault);
    std::printf("original: %s, %s\n", size_of(start).c_str(), answers(f.first).c_str());
    std::printf("shrunk:   %s, %s (%s, %s, %.2f s)\n", size_of(f.small.img).c_str(),
                answers(f.small.t).c_str(), counted(f.small.steps, "step").c_str(),
                counted(f.small.runs, "run").c_str(), spent);
    std::printf("folder:   %s\n", opt.out.c_str());
    return exit_found;
}
