// grade's command line: one table of options, read by the tools' parser,
// which also makes grade --help from it.
#include "options.h"
#include "arg.h"
#include "run_steps.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// Megabytes from `lo` to `hi`.
option_take take_megabytes(long lo, long hi, long& mb) {
    // The bounds are captured by value because the lambda is called long after this function has
    // returned; mb is captured by reference, so the variable handed in must outlive the option
    // table that keeps the lambda.
    return [lo, hi, &mb](const char* value, std::string* why) {
        *why = "megabytes from " + std::to_string(lo) + " to " + std::to_string(hi);
        // The range text is set before the value is read, on success as well as on failure, so
        // only the returned bool tells whether the value was taken.
        return arg_int(value, lo, hi, mb);
    };
}

// A paragraph's words in lines of at most `width` characters.
std::string wrapped(const std::string& text, std::size_t width) {
    // `out` gathers the finished lines, each with its newline, and `line` is the one still being
    // filled.
    std::string out, line;
    // The step has no place in the loop head because it depends on the word's length; `at` is
    // moved at the end of the body. An empty text skips the loop and gives a single newline.
    for (std::size_t at = 0; at < text.size();) {
        // After the last space find returns npos, which min turns into the text's size, so the
        // last word ends where the text does.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        // The 1 is the space that would join the word to the line. With width 74, a line of 70
        // characters takes a word of 3 (74 in all) but not one of 4 (75). The test for an empty
        // line lets a word longer than the width stand on a line of its own, without an empty line
        // before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        // A line just flushed is empty, so the word that did not fit starts the next one without a
        // leading space.
        line += (line.empty() ? "" : " ") + word;
        // Steps over the space. After the last word this is one past the text's size, which ends
        // the loop, so the comparison there has to stay "less than".
        at = end + 1;
    }
    // The loop flushes a line only when another word follows it, so the last line is still pending
    // here. The result ends in one newline; the "\n" that about_text adds after it makes the empty
    // line between paragraphs.
    return out + line + "\n";
}

// The text between the usage line and the options: the verdict folders
// named from their table (verdict.cpp).
const char* about_text() {
    // Static because the function returns a pointer into this string, which would dangle if the
    // string ended with the call. It is built once, at the first call. Only the first paragraph is
    // wrapped by code, since the folder names put into it come from a table; the others have their
    // line breaks written in by hand and need them redone when their words change.
    static const std::string about =
        wrapped("Grades PROGRAM over the tests of TESTDIR: the folders named by a number (leading "
                "zeros allowed) holding tesmara.in and tesmara.ok, in numeric order; anything else "
                "there is listed once as skipped. With --submissions, grades every program in " +
                    verdict_folders_text("DIR/", " and ") +
                    ", and checks that each gets what its folder promises: the verdict of its "
                    "first test that is not correct (or correct; for compile_error/, a compile "
                    "error). An entry there that is no program, or a folder of DIR named near "
                    "one of these (acepted/), stops grade, unless --skip-unknown, whose skipped "
                    "entries the summary lists.",
                74) +
        "\n"
        "A program is an executable, a source file, or a folder of one program's\n"
        "sources; its language is the one of the table of languages (the problem\n"
        "format's languages.yaml) that claims most of its files. Sources are\n"
        "compiled in a box of their own, which sees none of the test set; a\n"
        "compile error is the verdict of every test, with the compiler's first\n"
        "lines.\n"
        "\n"
        "Each run is in a box of its own: a view of the system's programs and\n"
        "libraries, read-only, and a working folder holding only a copy of\n"
        "tesmara.in; no network, no other process, none of the test set, the\n"
        "reports or the checker; the box user, no privileges, an environment of\n"
        "PATH and LANG. When it has ended, everything it started is ended too,\n"
        "and only then is its tesmara.out (a regular file; a link is none) copied\n"
        "with the test's tesmara.ok to where the checker runs with the test's\n"
        "number as its second argument (the reports folder, or after each\n"
        "program's first test a folder of grade's own): the reports folder's\n"
        "borderou.rez and PUNCTAJ.TXT accumulate one line per test in test order,\n"
        "where no program can touch them.\n"
        "A program that went past a limit, was ended by a signal or exited with a\n"
        "status other than 0 has its answer withheld: the checker then gives\n"
        "\"Fisier de iesire absent\".\n"
        "\n"
        "The checker records only the first digit of a test number: test 12 is\n"
        "written as test 1 in the reports (grade's own table, JSON and page show 12).\n";
    return about.c_str();
}

// Builds the whole table over `a`: each option's taker holds a reference to one of its fields and
// writes there when the option is read, so `a` must outlive the table returned. The defaults named
// in the help texts are only words and are not set here; a default changed elsewhere needs its
// text changed too, and so does a range, which stands both in the text and in the taker's
// arguments.
command_line grade_command(grade_args& a) {
    return {
        "grade",
        "PROGRAM TESTDIR [options]\n"
        "       grade --submissions DIR TESTDIR [options]\n"
        "       grade --delegate USER [--undo] [--delegated NAME]",
        about_text(),
        {
            {"submissions", 0, "DIR",
             "grade every program of DIR's verdict folders, as\nabove, instead of one PROGRAM",
             take_text(a.submissions)},
            {"io", 0, "files|stdio",
             "files: the programs read tesmara.in and write\ntesmara.out in their working folder, "
             "the task's\nown convention (the default); stdio: tesmara.in\non standard input, "
             "the answer from standard\noutput (no tesmara.out), as DOMjudge and the\nKattis "
             "problem tools run them",
             take_checked("files or stdio",
                          [&a](const char* v) {
                              // The field is written before the word is judged. "stdio" sets it
                              // and is accepted at once; "files" clears it and is accepted by the
                              // second comparison; another word clears it as well but returns
                              // false, which refuses the option.
                              a.stdio = std::string_view(v) == "stdio";
                              return a.stdio || std::string_view(v) == "files";
                          })},
            {"jobs", 'j', "N",
             "boxes at once, and as many checkers, 1 to 256\n(default: the CPUs grade may use), "
             "each "
             "box on\nCPUs of its own, grade on the rest; the reports\ntake each program's "
             "lines in test order, so for\nany N they are the same where the verdicts are: a\n"
             "run at or near the time limit runs again\n(--recheck)",
             take_int(1, 256, a.jobs)},
            {"time-limit", 0, "SECONDS",
             "CPU time of all the program's processes, up to\nthree decimals (default 1): the "
             "box is ended once\nthey have used more; the wall clock allows twice\nthat plus "
             "one second",
             take_seconds(1, 3600 * 1000, a.lim.time_ms)},
            {"memory-limit", 0, "MB",
             "memory of all its processes together, shared\nmemory included, 0 for none "
             "(default 64)",
             take_megabytes(0, 1024 * 1024, a.lim.memory_mb)},
            {"process-limit", 0, "N", "processes and threads at once, 1 to 1000\n(default 16)",
             take_int(1, 1000, a.lim.processes)},
            {"stack-limit", 0, "MB",
             "the stack of each process, 0 for none (default:\nthe memory limit, whatever "
             "this shell's own)",
             take_megabytes(0, 1024 * 1024, a.lim.stack_mb)},
            {"bind", 0, "PATH",
             "PATH (absolute) read-only in the box at the same\nplace, for a runtime "
             "installed\nelsewhere",
             take_each(a.binds), true},
            {"reports", 0, "DIR",
             "where the reports go (made if missing); a folder\nthat is not empty is refused "
             "unless --append is\ngiven; with --submissions each program has\nDIR/FOLDER/NAME/ "
             "(default: a new temporary folder,\nnamed at the end)",
             take_text(a.reports)},
            {"append", 0, nullptr, "add to the reports already in --reports DIR",
             take_flag(a.append)},
            {"json", 0, "FILE", "every result, as JSON", take_text(a.json)},
            {"verbose", 0, nullptr,
             "with --submissions, each submission's table of\ntests too, with why each run "
             "failed",
             take_flag(a.verbose)},
            {"html", 0, "DIR",
             "a page of its own, DIR/index.html: a summary and a\nmatrix of submissions and "
             "tests whose cells\nopen each run's details; the tests' pictures in\n"
             "DIR/pictures/, kept for the next run",
             take_text(a.html)},
            {"suggest-time-limit", 0, nullptr,
             "the slowest accepted run, and the time limit that\n--time-multiplier (default 2) "
             "gives, rounded up to\nwhole seconds",
             take_flag(a.suggest)},
            {"time-multiplier", 0, "M", "for --suggest-time-limit, 1 to 100, decimals allowed",
             take_checked("from 1 to 100, at most three decimals",
                          [&a](const char* v) {
                              // The multiplier is kept in thousandths, so that decimals need no
                              // floating point: the bounds 1000 and 100000 are 1 and 100, and 1.5
                              // is stored as 1500.
                              return arg_millis(v, 1000, 100 * 1000, a.multiplier_milli);
                          })},
            {"languages", 0, "FILE",
             "the table of languages (default: grade's own,\ntools/grade/languages.yaml)",
             take_text(a.languages)},
            {"skip-unknown", 0, nullptr,
             "skip, naming them, the entries of --submissions\nthat are no program instead of "
             "stopping",
             take_flag(a.skip_unknown)},
            {"compile-time-limit", 0, "SECONDS", "the compiler's CPU time (default 30)",
             take_seconds(1, 3600 * 1000, a.compile_lim.time_ms)},
            {"compile-memory-limit", 0, "MB", "the compiler's memory, 0 for none (default 1024)",
             take_megabytes(0, 1024 * 1024, a.compile_lim.memory_mb)},
            {"compile-output-limit", 0, "MB",
             "each file it writes, and all of them together,\n1 to 4096 (default 64)",
             take_megabytes(1, 4096, a.compile_lim.box_mb)},
            {"explain", 0, nullptr,
             "after grading, shrink each failing submission's\nfirst test of a wrong answer, no "
             "output or runtime\nerror to the smallest image it fails the same way,\ninto "
             "REPORTS/explain/NAME/ (default with --html)",
             take_flag(a.explain_asked)},
            {"no-explain", 0, nullptr, "no explaining, not even with --html",
             take_flag(a.explain_refused)},
            {"explain-time", 0, "SECONDS",
             "wall clock for each submission's explaining\n(default 10); one that runs out keeps "
             "the smallest\nimage found so far",
             take_seconds(1, 3600 * 1000, a.explain_ms)},
            {"checker", 0, "PATH",
             "the checker (default: the one built with grade,\nelse checker beside grade)",
             take_text(a.checker)},
            {"recheck", 0, "N",
             "runs again, at most N more times (0 to 10,\ndefault 1), each test that ended at "
             "the time\nlimit or was correct within a tenth of it, once\nevery other run is "
             "done, half the slots at most\nbusy, then a quarter, down to one: the run\nagain's "
             "verdict stands where they agree (a time\nlimit once run alone), else the better, "
             "marked\nas varying",
             take_int(0, 10, a.rechecks)},
            {"delegate", 0, "USER",
             "(as root) hand a cgroup subtree over to USER, for\nthe limits of USER's boxes "
             "(docs/box.md), and end",
             take_text(a.delegate)},
            {"undo", 0, nullptr, "with --delegate, remove that subtree instead", take_flag(a.undo)},
            {"delegated", 0, "NAME",
             "the delegated subtree's name (default: tesmara.USER,\nUSER the one grade runs "
             "as, or --delegate's)",
             take_checked("a name of letters, digits, '.', '-' and '_'",
                          [&a](const char* v) {
                              // The name is stored first and checked in place, so a refused name
                              // stays in the field and only the result of the parse tells whether
                              // it may be used. Left empty, it makes delegate() in main.cpp take
                              // the name made from the user's id.
                              a.delegated = v;
                              return delegated_name_ok(a.delegated);
                          })},
            {"no-sandbox", 0, nullptr,
             "run programs as plain child processes,\nuncontained, where no box can be made "
             "(said on\nevery run)",
             take_flag_off(a.contained)},
        },
        "Verdicts: correct, wrong answer, wrong answer (no number), no output, CPU\n"
        "time limit, wall-time limit, memory limit, output limit (a file, standard\n"
        "output or standard error over 16 MB), runtime error (a signal, or an exit\n"
        "status other than 0), compile error, checker stopped (a fault of the test\n"
        "set or the checker). A run within a tenth of a limit is marked \"near the\n"
        "limit\"; each run that is not correct shows its standard error. Without a\n"
        "cgroup (another user with none delegated to it, or none to be had),\n"
        "memory and processes are limited per process only, a failure near the\n"
        "memory limit (as data) is \"memory limit (limited per process)\", and\n"
        "grade says so. SIGINT, SIGTERM\n"
        "and SIGHUP end the running boxes, print the table of the tests done and\n"
        "exit with 128 plus the signal.\n"
        "\n"
        "exit status: 0 every test correct (with --submissions: every program as\n"
        "its folder promises), 1 otherwise, 2 usage error, or a test directory,\n"
        "program, table of languages or checker that cannot be used, 3 judge\n"
        "error: no box to be had, a step of a box or of grade's own files that\n"
        "failed, or a run on which the checker stopped (never the program's)\n"};
}

}  // namespace

// Works in three steps whose order matters: defaults that options may override, then the command
// line read into `a` through the table, then what depends on several options at once. The
// compiler's limits set after the parse would wipe out the user's own. On parse_error from the
// checks below, `err` holds the message and `a` may be partly filled.
parse_end grade_parse(int argc, char** argv, grade_args& a, std::string* err) {
    // A compiler gets more than a graded run: its limits are options too.
    a.compile_lim = default_compile_limits();
    // The words that belong to no option, in order: PROGRAM and TESTDIR, or TESTDIR alone.
    std::vector<const char*> plain;
    const parse_end end = parse_command_line(grade_command(a), argc, argv, plain, err);
    // An end other than parse_ok goes back unchanged before the checks below, which would
    // otherwise put a complaint about a missing PROGRAM or TESTDIR in its place.
    if (end != parse_ok)
        return end;
    // Delegating is a mode of its own that returns from here, so the wall clocks, the jobs and
    // `explain` derived further down are not set for it; main goes to delegate() before it would
    // use them.
    if (!a.delegate.empty() || a.undo) {
        *err = a.delegate.empty() ? "--undo goes with --delegate USER"
               : plain.empty()    ? ""
                                  : "--delegate USER takes no PROGRAM or TESTDIR";
        // The message doubles as the outcome: "--delegate USER" alone leaves it empty and is
        // accepted, while "--undo" without a user, or a PROGRAM beside --delegate, has filled it.
        return err->empty() ? parse_ok : parse_error;
    }
    // The count must match exactly, so a word too many is refused like one too few. It also guards
    // the indexing below, which would read an empty vector if no word had been given.
    if (plain.size() != (a.submissions.empty() ? 2u : 1u)) {
        *err = a.submissions.empty() ? "expected PROGRAM and TESTDIR"
                                     : "expected TESTDIR after --submissions DIR";
        return parse_error;
    }
    if (a.submissions.empty())
        a.program = plain[0];
    // TESTDIR is the last word in both forms: the second of two, or the only one after
    // --submissions.
    a.tests = plain.back();
    // One option sets both limits: --compile-output-limit 128 allows 128 MB for a single file and
    // 128 MB for all of them together. Copied after the parse, or the file limit would miss the
    // user's value.
    a.compile_lim.file_mb = a.compile_lim.box_mb;
    // Derived only now that the CPU limit is final: --time-limit 2 gives 2000 ms and so a wall
    // clock of 5000 ms, and 0.5 gives 500 and 2000. The help text of --time-limit states this rule
    // and must change with it.
    a.lim.wall_ms = 2 * a.lim.time_ms + 1000;
    a.compile_lim.wall_ms = 2 * a.compile_lim.time_ms + 1000;
    // The option's range starts at 1, so 0 can only mean that --jobs was not given. The 256 here
    // is the option's own upper bound; the two belong together.
    if (a.jobs == 0)
        a.jobs = default_jobs(256);
    // Each option has a flag of its own rather than both writing one, so giving both is noticed in
    // whatever order they come.
    if (a.explain_asked && a.explain_refused) {
        *err = "--explain and --no-explain together";
        return parse_error;
    }
    // --html alone turns explaining on, --html with --no-explain leaves it off, and --explain
    // turns it on without a page. Asking would win over refusing here, which is why the pair is
    // refused above.
    a.explain = a.explain_asked || (!a.html.empty() && !a.explain_refused);
    return parse_ok;
}

// The table for main, which hands it to tool_opened in the same call that parses the real
// arguments. It is bound to arguments of its own, so it shares no field with the ones grade runs
// by.
const command_line& grade_command_line() {
    // Declared before the table because the table's takers refer to it: statics are destroyed in
    // reverse order, so it outlives them.
    static grade_args a;
    static const command_line c = grade_command(a);
    return c;
}
