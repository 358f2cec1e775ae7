#pragma once
#include "signals.h"

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The box: the one place where a graded program runs.
//
// Theory of operation. Four processes take part in each run:
//  - the keeper (grade or stress; keeper.cpp, pool.cpp, and job.h's rooms)
//    asks for the box, keeps its wall clock and, without a cgroup, its CPU
//    time, drains the program's output, ends the box for a limit or for its
//    own signal, and does the accounting; each slot of a pool keeps its
//    cgroup from box to box (cgroup.cpp);
//  - the slot's maker (maker.cpp), a copy of the keeper made when the slot
//    first runs a box, clones each box's init into its namespaces, maps its
//    ids, lets it go and reaps it (as root, then empties the box user's
//    keyrings), while the keeper goes on: N slots make N boxes at once. It
//    runs on its slot's CPUs (cpus.cpp), which its boxes inherit, and the
//    program joins the slot's cpuset where there is one. The keeper
//    watches and signals the init by its pidfd;
//  - the box's init (init.cpp), the first process of new pid, mount, IPC
//    and UTS namespaces (and a user namespace when the keeper is not root),
//    makes a network namespace of its own (costly to make, so made here),
//    sets the box up (its file system: mounts.cpp), starts the program,
//    reaps everything, ends what is left once the program has ended (or
//    once the keeper asks with box_end_signal), and only then takes
//    /box/tesmara.out (for a command whose answer is its standard output,
//    only notes its size);
//  - the program (program.cpp), a child of init that joins the cgroup, sets
//    its limits and identity, loads the system-call filter and executes.
// A bare run (--no-sandbox) has no maker or init: the program is the
// keeper's child.
// The pipes, all close-on-exec:
//  - go: maker to init, one byte once the user namespace's ids are mapped;
//  - the maker's socket: the keeper's requests (limits, command and the
//    job's descriptors) and the maker's answers (the init's pid and pidfd,
//    or why no box could be made);
//  - report: init (or a bare program's child) to keeper, one box_report:
//    the step that failed and its errno, or how the program ended with the
//    tree's CPU time and peak memory;
//  - output and error: the program to the keeper, drained into memory while
//    it runs (counted, the first 4096 bytes of error kept, and for a
//    command whose answer is its standard output that output up to the
//    answer's size, which the keeper writes to the answer file once the
//    box has ended).
// Who owns what: the keeper owns the scratch folder (box_setup, removed by
// box_finish), each running job (its descriptors and pidfd, held by a slot
// of a box_pool and let go with the slot), each slot's cgroup and maker
// (let go with the pool, or before by pool_let_go), and the answer file it
// opened; the maker owns the init as its parent; init owns the box's
// mounts, which end with its namespace; the program owns nothing that
// outlives the box.
//
// Inside the box the program sees a root of its own: read-only binds of
// /usr, /bin, /lib*, /sbin, the loader's cache and the few files of /etc
// that the installed runtimes read (/etc/alternatives, /etc/java-*, ...),
// an /etc/passwd and /etc/group naming the box user, a /dev of null, zero,
// random and urandom, a /proc of its own pid namespace showing only its own
// processes, the program's files at /prog (a tmpfs of their copies, made
// read-only), the folders of --bind, and one small tmpfs seen at /box (its
// working directory, holding a copy of tesmara.in), /tmp and /dev/shm: the
// only writable places, one size for the three. It runs as the box user,
// with no capabilities, no_new_privs, a cgroup namespace, a session keyring
// of its own, a filter of the system calls it has no use for (filter.cpp;
// as root the box user's keyrings are emptied by the maker after it), a
// session of its own, an environment of PATH and LANG, standard input
// /dev/null (for a command whose answer is its standard output, the copy
// of tesmara.in, which is then no longer in /box), and standard output and
// error to the keeper's pipes: nothing the program writes reaches the
// keeper's disk but its answer.

// The box user and group when the keeper runs as root; as another user the
// box runs in a user namespace where these ids stand for the keeper's own.
constexpr unsigned box_uid = 60000;
constexpr unsigned box_gid = 60000;

// The folders of the box's PATH, in order: where a command named without a
// '/' is looked for, as a shell would. The box's environment holds them
// joined by ':', and the table of languages counts a command installed
// when it is found in one of them, so both read this one list.
inline constexpr const char* box_path_dirs[] = {"/usr/local/bin", "/usr/bin", "/bin"};

struct box_limits {
    long time_ms = 1000;  // CPU time of the whole process tree
    long wall_ms = 3000;  // wall clock, kept by the keeper
    long memory_mb = 64;  // memory of the whole tree; 0 for none
    long processes = 16;  // processes and threads at once
    long file_mb = 16;    // each file the program writes, standard output and error each
    long answer_mb = 16;  // tesmara.out taken up to this size
    long box_mb = 64;     // the tmpfs seen at /box, /tmp and /dev/shm
    long stack_mb = -1;   // each process's stack; -1: as memory_mb, 0 for none
};

// Where no cgroup counts the tree (limits per process), what walls the
// rest in: each process's descriptors (so its pipes hold at most that many
// times 64 KB), and the processes and threads the box may make in all,
// this many times box_limits::processes (so what short-lived processes
// can hide of their CPU time between two of the keeper's looks is
// bounded).
constexpr long box_descriptors = 64;
constexpr long box_made_per_process = 4;

enum run_end {
    run_exited,
    run_signal,
    run_cpu_limit,
    run_wall_limit,
    run_memory_limit,
    run_output_limit,
    run_interrupted,
};

// What the answer file came to.
enum answer_state { answer_none, answer_taken, answer_too_long };

struct run_outcome {
    run_end end = run_exited;
    int status = 0;      // exit status, for run_exited
    int signal = 0;      // for run_signal
    long cpu_ms = 0;     // user + system time of the whole tree
    long wall_ms = 0;    // from the program's start to its end
    long memory_kb = 0;  // peak memory: the largest resident set of one of its processes
    // the cgroup's peak, the box's tmpfs pages among it (0 without a cgroup)
    long cgroup_peak_kb = 0;
    // run_memory_limit told from a failure near a process's address-space
    // limit, where no cgroup counts the memory
    bool memory_per_process = false;
    answer_state answer = answer_none;
    // With pool_end's false: the program itself could not be started (not a
    // program, an interpreter missing from the box), no fault of the box.
    bool not_startable = false;
    // without a cgroup: the processes and threads made in all, when the box
    // was ended for making more than box_made_per_process times the limit
    long made_over = 0;
    std::string err_head;     // the first 4096 bytes of the program's standard error
    std::string out_head;     // the first 4096 bytes of its standard output
    long long out_bytes = 0;  // bytes the program wrote to standard output
    // for a command whose answer is its standard output: the size of a
    // tesmara.out it left in its working folder anyway, -1 for none
    long long file_bytes = -1;
};

// What a box runs: a command line and a folder of the keeper's whose files
// (regular files, one level) the box gets copies of. In the command "{path}"
// stands for where the box holds those files: /prog, read-only, for a run;
// for a compile the working folder /box itself, whose regular files come
// out to `result` once everything in the box has ended. A compile's
// standard output goes with its standard error. With `stdio` the program
// reads tesmara.in on standard input and its answer is its standard output
// (up to answer_mb), not tesmara.out.
struct box_command {
    std::vector<std::string> argv;  // argv[0] without a '/' is looked up in the box's PATH
    std::string files;              // "" for none
    bool compile = false;
    std::string result;  // for a compile: an empty folder of the keeper's
    bool stdio = false;
};

// A box's cgroup and a slot's cpuset (parts.h).
struct box_cgroup;
struct box_cpuset;

// How boxes are made on this machine, found once by box_prepare.
struct box_setup {
    bool contained = true;   // false: --no-sandbox, a plain child process
    bool user_ns = false;    // the box runs in a user namespace of its own
    int cgroup = 0;          // 0 none, 1 or 2: the cgroup version used
    std::string cgroup_why;  // why there is no cgroup
    // Another user's: the name of the subtree delegated to it (grade
    // --delegate), kept by box_prepare; "" for delegated_name's default.
    std::string delegated;
    std::string cgroup_where;  // another user's: which cgroup it has
    std::string filter;        // the system-call filter, compiled; empty where there is none
    std::string filter_why;    // why there is none
    std::string scratch;       // the keeper's folder for this run
    box_command program;       // the program box_prepare copied, if any
    // --bind: absolute paths, read-only in the box at the same place
    std::vector<std::string> binds;
    // Each slot's CPUs are held by the cpuset controller (a cgroup of the
    // slot's own); otherwise only by the affinity of the program's processes.
    bool cpuset = false;
    // The cgroup and the cpuset that box_prepare made to see that they can
    // be had, kept for the first box that needs each rather than removed
    // and made again; shared by the setup's copies, and removed by
    // box_finish where no box took them.
    std::shared_ptr<box_cgroup> spare_cgroup;
    std::shared_ptr<box_cpuset> spare_cpuset;
};

// A --bind path made plain (no "." or "..", no trailing '/'), and whether
// it can be bound into the box: false with *err naming it and why not.
bool box_check_bind(std::string& path, std::string* err);

// The subtree of each cgroup hierarchy that grade --delegate hands over
// to the user `uid` by default: "tesmara." and its name.
std::string delegated_name(unsigned uid);
// Whether `name` can name such a subtree: letters, digits, '.', '-' and
// '_', not starting with '.', at most 64 of them.
bool delegated_name_ok(const std::string& name);

// As root: makes the subtree `name` at the top of each cgroup hierarchy
// the box uses (version 2's, else version 1's memory, pids, cpuacct and,
// where mounted, cpuset), owned by `uid` and `gid`, so that their grade
// makes its boxes' cgroups in it; or with `undo`, removes it with what is
// left in it. `dirs` gets its folders. False with *err.
bool cgroup_delegate(const std::string& name, unsigned uid, unsigned gid, bool undo,
                     std::vector<std::string>& dirs, std::string* err);

// Makes the keeper's scratch folder under $TMPDIR (or /tmp), copies the
// program there (unless `program` is empty) as `s.program`, and tries a box:
// false with *err when no box can be made here (or the program cannot be
// copied). `contained` false makes no box. The `binds` that `s` holds are
// kept, and a trial box binds them.
bool box_prepare(bool contained, const std::string& program, box_setup& s, std::string* err);

// Runs the program once on `input` (copied into the box as tesmara.in); its
// tesmara.out, when there is one fit to take, goes to `answer`. False with
// *err when the box or the program could not be started: the reason, such
// as "cannot start the program: Exec format error".
bool box_run(const box_setup& s, const box_limits& lim, const std::string& input,
             const std::string& answer, run_outcome& o, std::string* err);

// ---- several boxes at once

// Copies an executable into a folder of its own in the scratch folder, as
// box_prepare did its own; `cmd` runs it.
bool box_add_program(const box_setup& s, const std::string& program, int index, box_command& cmd,
                     std::string* err);
// A new empty folder in the scratch folder, for a program's files.
bool box_add_folder(const box_setup& s, const std::string& name, std::string& folder,
                    std::string* err);

// ---- the CPUs of the slots

// The CPUs this process may run on (its affinity mask), in order; empty
// when it cannot be read.
std::vector<int> allowed_cpus();
// What -j means when it is not given, in grade and stress alike: a box for
// each CPU this process may use, at least 1 and at most `most`.
long default_jobs(long most);
// "0-3,7": as /proc/self/status and the cpuset controller write them.
std::string cpus_text(const std::vector<int>& cpus);

// The CPUs of each slot of a pool, and those left for the keeper and the
// checkers, taken from `cpus` in order from the one at `first` on
// (wrapping): with fewer slots than CPUs, at least one is left and the
// slots share the others evenly, none of them two slots'; with as many or
// more, one CPU a slot, in turn, and `rest` is empty.
struct cpu_plan {
    std::vector<std::vector<int>> slots;
    std::vector<int> rest;
};
cpu_plan plan_cpus(const std::vector<int>& cpus, int slots, std::size_t first);

// This process, and what it starts from now on, on the CPUs `cpus` only;
// false with *err.
bool pin_to_cpus(const std::vector<int>& cpus, std::string* err);

// The keeper's record of one running box and the process that makes a
// slot's boxes (parts.h).
struct box_job;
struct box_maker;

// What a slot runs, in its caller's terms: an item of a group, such as a
// test of a submission or a candidate of a search, and whether that item
// has run before.
struct pool_task {
    std::size_t group = 0;
    std::size_t item = 0;
    bool again = false;
};

// A slot of a pool: the job it runs, if any, and what it keeps from one
// job to the next.
struct box_slot {
    std::unique_ptr<box_job> job;  // empty while free
    pool_task task;                // the job's, as pool_run started it
    std::unique_ptr<box_cgroup> cgroup;
    std::unique_ptr<box_maker> maker;  // once it has made a box
    // Its CPUs (plan_cpus); none: it runs where the keeper may.
    std::vector<int> cpus;
    std::unique_ptr<box_cpuset> cpuset;  // holding them, where there is one
};

// Boxes that run at once: a fixed number of slots, each free or running
// one job. Each slot keeps its cgroup from one box to the next. Letting the
// pool go ends every job it still runs, and removes the cgroups (through
// the slots' makers, which it waits for).
struct box_pool {
    const box_setup* setup = nullptr;
    std::vector<box_slot> slots;
    std::vector<std::unique_ptr<box_maker>> leaving;  // let go with pool_let_go, ending

    // `cpus`: each slot's CPUs in turn (plan_cpus), none for a slot past
    // its end.
    box_pool(const box_setup& s, int size, const std::vector<std::vector<int>>& cpus = {});
    box_pool(const box_pool&) = delete;
    box_pool& operator=(const box_pool&) = delete;
    ~box_pool();
};

// The first free slot, or -1 when every one runs a job.
int pool_free_slot(const box_pool& p);

// Starts `cmd` in the free `slot` on `input` (copied into the box as
// tesmara.in; "" for none), its answer to go to `answer` ("" for none).
// False with *err when it cannot be started; the slot stays free.
bool pool_start(box_pool& p, int slot, const box_limits& lim, const box_command& cmd,
                const std::string& input, const std::string& answer, std::string* err);

// Waits until at least one job is over (ended, or ended by the keeper for
// a limit or for the keeper's own signal), or one of the descriptors of
// `wake` is readable (such as a pidfd of another child the caller waits
// for), and gives the slots of the jobs that are over, in order: none when
// woken by `wake` alone, or when no slot runs a job.
std::vector<int> pool_take_over(box_pool& p, const std::vector<int>& wake = {});

// Whether any slot runs a job.
bool pool_busy(const box_pool& p);

// Collects the job of `slot` and frees the slot; one that is not over yet
// is ended first and comes back as run_interrupted. False with *err when
// the box or the program could not be started (o.not_startable tells the
// program's own failure from a step of the box that failed).
bool pool_end(box_pool& p, int slot, run_outcome& o, std::string* err);

// Ends every job still running, uncollected.
void pool_end_all(box_pool& p);

// Removes what the free `slot` keeps between jobs once the caller has no
// more work for it, so that the pool's end has less to wait for: its
// maker is told to remove the slot's cgroup and cpuset and end, while the
// keeper goes on (a slot that made no box has them removed here). A job
// started there later has them made anew.
void pool_let_go(box_pool& p, int slot);

// ---- the pool's loop, which every caller runs (pool.cpp)

// What a caller's call tells pool_run.
enum class pool_step {
    go_on,   // next: a job was started; round, waiting: go on
    none,    // next: nothing to start in this slot now, and the filling ends
    again,   // waiting: the next round at once, without a wait
    done,    // round, waiting: the pool's work is over
    failed,  // *err says why
};

// The caller's part of the loop. Only `next` and `finished` are needed.
struct pool_calls {
    // At the start of each round, the caller's own work between rounds.
    std::function<pool_step(std::string* err)> round;
    // Starts the next job in the free `slot` (pool_start) and gives its
    // task in `t`; pool_step::none when there is none to start there now.
    std::function<pool_step(int slot, pool_task& t, std::string* err)> next;
    // Once the free slots are filled, before the wait: more descriptors
    // whose readiness ends the wait, as pool_take_over takes them.
    std::function<pool_step(std::vector<int>& wake, std::string* err)> waiting;
    // A job over, collected (pool_end) from `slot`, which is free again:
    // `ended` is what pool_end said, with *err why not. Returns whether
    // the pool goes on; false ends it as failed.
    std::function<bool(int slot, const pool_task& t, run_outcome& o, bool ended, std::string* err)>
        finished;
};

// The one loop of a pool: round after round, `round`; the free slots, first
// to last, each given the job of `next` until it has none; `waiting`; the
// wait for a job over (pool_take_over); and `finished` for each job over,
// in slot order. It ends when a call says so, or, for a caller with neither
// `round` nor `waiting`, once no job runs after the filling. Once
// stop_signal is set no job is started, and it ends after the round's
// jobs are collected (`round` is called once more first). False with *err
// when a call failed; a job still running then ends with the pool.
bool pool_run(box_pool& p, const pool_calls& calls, std::string* err);

// One job in the first slot of `p` from its start to its end, as pool_run
// runs it: false with *err when it could not be started or collected.
// Stopped before it starts, it comes back as a run stopped at once does,
// run_interrupted.
bool pool_run_one(box_pool& p, const box_limits& lim, const box_command& cmd,
                  const std::string& input, const std::string& answer, run_outcome& o,
                  std::string* err);

// Removes the scratch folder, and the spare cgroup and cpuset that no box
// took. Safe to call twice.
void box_finish(box_setup& s);

// The note to show once for a box without a cgroup, or a bare run; empty
// when the whole tree is limited.
std::string box_note(const box_setup& s);

// "exit 0", "signal 11 (SIGSEGV)", "time limit (CPU)", "memory limit",
// "memory limit (limited per process)", ...
std::string describe(const run_outcome& o);
