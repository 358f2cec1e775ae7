// The tests and the programs of a run: the test folders and the table of
// languages read, the programs found (one PROGRAM, or --submissions DIR
// classified by its verdict folders), what was given for them checked, and
// each laid out in the box.
#include "io.h"
#include "options.h"
#include "os.h"
#include "run_steps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The checker built with grade, else one beside grade itself.
std::string default_checker() {
#ifdef TESMARA_CHECKER
    if (access(TESMARA_CHECKER, X_OK) == 0)
        return TESMARA_CHECKER;
#endif
    return self_dir() + "/checker";
}

bool empty_dir(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_empty(dir, ec) && !ec;
}

// Without --reports, a new temporary folder for the reports.
bool temporary_reports(grade_run& run, std::string* err) {
    grade_args& a = run.a;
    if (!a.reports.empty())
        return true;
    std::string name = temp_root() + "/tesmara-reports.XXXXXX";
    if (!make_fresh_folder(name)) {
        *err = "cannot make a reports folder " + name + ": " + std::strerror(errno);
        return false;
    }
    a.reports = run.made_reports = name;
    return true;
}

// The reports folder of --reports: one that exists must be a folder, and
// empty unless --append.
bool reports_folder(const grade_run& run, std::string* err) {
    const grade_args& a = run.a;
    if (a.reports.empty())
        return true;
    struct stat st;
    if (stat(a.reports.c_str(), &st) != 0)
        return true;
    if (!S_ISDIR(st.st_mode)) {
        *err = "the reports folder " + a.reports + " is not a folder";
        return false;
    }
    if (!a.append && !empty_dir(a.reports)) {
        *err = "the reports folder " + a.reports +
               " is not empty (--append adds to the reports in it)";
        return false;
    }
    return true;
}

// The programs of DIR/<verdict folder>/, added to `subs`. An entry that is
// none stops grade unless --skip-unknown; other folders are named once.
bool list_submissions(const grade_args& a, const std::vector<language>& langs,
                      std::vector<submission>& subs, skipped_entries& skipped, std::string* err) {
    std::vector<std::string>& unknown = skipped.unknown;
    if (!is_folder(a.submissions)) {
        *err = "cannot read the submissions folder " + a.submissions;
        return false;
    }
    for (const std::string& folder : sorted_entries(a.submissions)) {
        const std::string dir = a.submissions + "/" + folder;
        if (!is_verdict_folder(folder) || !is_folder(dir)) {
            // A folder named near a verdict folder's name is meant as one.
            const std::string near = is_folder(dir) ? nearest_name(folder, verdict_folders()) : "";
            if (near.empty())
                skipped.folders.push_back(folder);
            else
                unknown.push_back(folder + "/: did you mean " + near + "/?");
            continue;
        }
        for (const std::string& name : sorted_entries(dir)) {
            submission s;
            std::string why;
            if (!find_program(langs, dir + "/" + name, s, &why)) {
                unknown.push_back("not a program: " + folder + "/" + name + " (" + why + ")");
                continue;
            }
            s.name = folder + "/" + name;
            s.folder = folder;
            subs.push_back(s);
        }
    }
    if (!unknown.empty() && !a.skip_unknown) {
        *err = "in " + a.submissions + ", " + unknown.front() +
               (unknown.size() > 1 ? " and " + std::to_string(unknown.size() - 1) + " more" : "") +
               " (--skip-unknown grades the others)";
        for (std::size_t k = 1; k < unknown.size(); ++k)
            *err += "\ngrade: " + unknown[k];
        return false;
    }
    if (subs.empty()) {
        *err = a.submissions + " holds no program in " + verdict_folders_text("", " or ");
        return false;
    }
    return true;
}

// A language's memory limit for {memlim}: the run's, or 1024 MB without one.
long memlim_of(const grade_args& a) {
    return a.lim.memory_mb != 0 ? a.lim.memory_mb : 1024;
}

}  // namespace

bool read_tests(grade_run& run, std::string* err) {
    if (!list_tests(run.a.tests, run.plan.tests, run.skipped.tests, err))
        return false;
    // The checker built with grade reads tesmara.ok as the kit does: a test
    // it cannot read is told before any program runs. Another checker's
    // reading is its own, told when it stops.
    if (run.a.checker.empty() && !keys_readable(run.a.tests, run.plan.tests, err))
        return false;
    run.plan.tests_dir = absolute(run.a.tests);
    return load_languages(run.a.languages, run.langs, err);
}

bool find_submissions(grade_run& run, std::string* err) {
    const grade_args& a = run.a;
    if (!a.submissions.empty())
        return list_submissions(a, run.langs, run.subs, run.skipped, err);
    submission s;
    std::string why;
    if (access(a.program.c_str(), F_OK) != 0) {
        *err = errno_text("cannot read " + a.program);
        return false;
    }
    if (!find_program(run.langs, a.program, s, &why)) {
        *err = "cannot grade " + a.program + ": " + why;
        return false;
    }
    // Named by its folder and name, never by a whole path.
    const std::filesystem::path p(s.path);
    s.name = p.parent_path().filename().string() + "/" + p.filename().string();
    run.subs.push_back(s);
    return true;
}

bool check_setup(grade_run& run, std::string* err) {
    grade_args& a = run.a;
    a.checker = absolute(a.checker.empty() ? default_checker() : a.checker);
    if (access(a.checker.c_str(), X_OK) != 0) {
        *err = "cannot run " + a.checker + ": " + std::strerror(errno);
        return false;
    }
    for (std::string& b : a.binds)
        if (!box_check_bind(b, err))
            return false;
    if (!reports_folder(run, err))
        return false;
    for (submission& s : run.subs)
        if (!program_commands(s.name, memlim_of(a), s, err)) {
            if (!a.submissions.empty() || s.lang != nullptr)
                *err = "cannot grade " + s.name + ": " + *err;
            return false;
        }
    return true;
}

bool set_up_boxes(grade_run& run, std::string* err) {
    grade_args& a = run.a;
    run.box.binds = a.binds;
    run.box.delegated = a.delegated;
    if (!temporary_reports(run, err) || !box_prepare(a.contained, "", run.box, err))
        return false;
    a.reports = absolute(a.reports);
    for (std::size_t k = 0; k < run.subs.size(); ++k) {
        submission& s = run.subs[k];
        if (!lay_out_program(run.box, s.name, memlim_of(a), static_cast<int>(k), s, err)) {
            *err = "cannot grade " + s.name + ": " + *err;
            return false;
        }
        s.cmd.stdio = a.stdio;
        s.reports = a.submissions.empty() ? a.reports : a.reports + "/" + s.name;
    }
    return true;
}

check_end check_runtimes(const grade_run& run, std::string* err) {
    std::vector<const language*> seen;
    for (const submission& s : run.subs) {
        if (s.lang == nullptr || std::find(seen.begin(), seen.end(), s.lang) != seen.end())
            continue;
        seen.push_back(s.lang);
        long least = 0;
        if (!runtime_starts(run.box, run.a.lim, *s.lang, &least, err))
            return check_fault;
        if (least == 0)
            continue;
        *err = s.lang->name + " cannot start at --memory-limit " +
               std::to_string(run.a.lim.memory_mb) +
               " here: without a cgroup memory is limited per process as data, which counts all "
               "its runtime sets aside; " +
               (least > 0 ? "it starts at --memory-limit " + std::to_string(least) + ": give that"
                          : "it starts at none up to 16384") +
               ", or run grade with a cgroup (docs/box.md)";
        return check_refused;
    }
    return check_ok;
}
