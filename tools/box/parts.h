#pragma once
// The pieces of the box, shared by its files; grade, stress and the
// benchmark use box.h only.
#include "box.h"
#include "os.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- setup steps (steps.cpp)

// Each step of making the box or starting the program that can fail; a
// failure comes back to the keeper as its step and errno.
enum box_step {
    step_none,
    step_end_signal,
    step_wait_keeper,
    step_network_ns,
    step_session,
    step_undumpable,
    step_blank_command_line,
    step_private_mounts,
    step_root,
    step_system_dirs,
    step_loader_cache,
    step_etc_list,
    step_etc,
    step_binds,
    step_dev,
    step_proc,
    step_box_dir,
    step_tmp,
    step_input,
    step_program_file,
    step_pivot,
    step_read_only_root,
    step_hostname,
    step_loopback,
    step_count_processes,
    step_fork,
    step_cgroup_join,
    step_cpus,
    step_rlimit,
    step_stack_limit,
    step_stack_limit_root,
    step_std_fds,
    step_chdir,
    step_identity,
    step_capabilities,
    step_no_new_privs,
    step_cgroup_ns,
    step_keyring,
    step_filter,
    step_exec,
    step_tree_usage,
    step_open_box_dir,
    step_answer_out,
    step_result_out,
    step_count
};

// "mount /proc", "execute the program", ...: what the step does, for the
// message "cannot <step>: <error>".
const char* step_name(int step);

// What the box's init or the program's child reports through a
// close-on-exec pipe: a failed step, or for init, how the program ended.
struct box_report {
    int step = step_none;
    int error = 0;
    int ended = 0;        // init: the program was started and has ended
    int wait_status = 0;  // as from waitpid
    long cpu_ms = 0;      // of the whole tree, from init's children's rusage
    long memory_kb = 0;   // the largest resident set among them
    long wall_ms = 0;
    int answer = answer_none;
    long long file_bytes = -1;  // a stdio run: the size of the tesmara.out left, -1 none
    long made_over = 0;  // without a cgroup: the processes made, once past the cap (tree ended)
};

// Writes `r` whole to `fd`: one write, smaller than a pipe's atomic size.
void send_report(int fd, const box_report& r);
// Reads one report; false at the end of the pipe with nothing read.
bool read_report(int fd, box_report& r);
// Reports `step` as failed, with errno, through `report_fd` and ends this
// process (the box's init) with status 1.
[[noreturn]] void fail_step(int report_fd, int step);

// ---- the program's own process (program.cpp)

// Who the program runs as.
enum program_identity {
    identity_keep,      // the keeper's own user, capabilities and all (a bare run)
    identity_box_user,  // the box user, without capabilities (the keeper as root)
    identity_user_ns,   // the box's user namespace's, without capabilities
};

struct program_start {
    char* const* argv = nullptr;  // as the program's process sees it; nullptr for a trial
    bool merge_output = false;    // standard output goes where standard error does
    const char* workdir = nullptr;
    int in_fd = -1;                // its standard input; -1 for /dev/null
    int out_fd = -1, err_fd = -1;  // its standard output and error
    int report_fd = -1;            // where a failure goes, close-on-exec
    int cgroup_fds[3] = {-1, -1, -1};
    int cpuset_fd = -1;                      // the slot's cpuset's cgroup.procs, or -1
    const std::vector<int>* cpus = nullptr;  // the slot's CPUs; none when empty
    const box_limits* lim = nullptr;
    bool rlimit_memory = false;  // no cgroup: memory and processes per process
    program_identity identity = identity_keep;
    bool contained = false;               // a cgroup namespace and a session keyring of its own
    const std::string* filter = nullptr;  // the system-call filter to load; none when empty
};

// In a new child: joins the cgroup, sets the limits, the session, the
// standard descriptors, the directory and the identity, then executes the
// program. Never returns; a failed step is reported and ends the child.
[[noreturn]] void start_program(const program_start& p);

// ---- the system-call filter (filter.cpp, filter_load.cpp) and the keyrings

// Compiles the filter's table with libseccomp into `program` (a BPF
// program, as loaded), for every ABI of the machine in one, with the rows
// for a box whose memory is limited per process (no cgroup) when
// `per_process`; false with *why. The build does this once
// (filter_export.cpp); the box itself never links libseccomp.
bool filter_compile(bool per_process, std::string& program, std::string* why);
// What the build compiled, in the source it generated.
std::string_view filter_built(bool per_process);

// What readying the filter came to.
enum filter_end {
    filter_made,
    filter_none,     // this kernel has no filters: the box goes without
    filter_refused,  // it refuses this one: the box goes without
};

// The built filter for a box with a cgroup, or without one when
// `per_process`, into `program` once the kernel is seen to load it (in a
// thread that then ends); *why says why not.
filter_end filter_make(std::string& program, bool per_process, std::string* why);
// The same without loading it, for a run whose key (known.cpp) was kept by
// a run that saw the kernel load it: only whether the kernel has filters
// is asked.
filter_end filter_known(std::string& program, bool per_process, std::string* why);
// Loads it for this process and all it starts (no_new_privs must be set).
bool filter_load(const std::string& program);
// A new, empty session keyring for this process and all it starts.
bool join_own_session_keyring();
// Empties the box user's user, user-session and persistent keyrings: for
// a slot's maker as root, after each box, so no key passes from one to
// another. False with errno set when one of them cannot be.
bool clear_box_user_keys();

// ---- what a trial box showed, kept for later runs (known.cpp)

// One line of everything a box of `s` depends on that can change from one
// run to the next (the machine's boot, this executable, the user, its
// namespaces, mounts and cgroups, its own no_new_privs and system-call
// filters, the kernel's limits on namespaces, the cgroups chosen, the
// binds, the scratch's file system and the system's folders).
std::string known_key(const box_setup& s);
// Whether a trial box of that key was made before, by this user's file of
// keys in $XDG_RUNTIME_DIR (for root without one, /run); a file that
// others may write is not believed.
bool known_box(const std::string& key);
// Adds the key to that file (the newest 32 are kept), once a trial box of
// it ran its course and the kernel loaded the filter (or has none);
// nothing when it cannot be written.
void keep_known(const std::string& key);

// ---- the box's init (init.cpp)

struct init_start {
    const char* root = nullptr;   // an empty folder of the keeper's to mount the root on
    const char* aside = nullptr;  // another, outside it, for the writable tmpfs
    const char* files = nullptr;  // the keeper's folder of the program's files, or nullptr
    bool files_in_box = false;    // a compile: the files go into /box
    int result_fd = -1;           // a compile: the folder /box's files go to at the end
    int go_fd = -1;               // one byte from the keeper once the ids are mapped
    int input_fd = -1;            // tesmara.in, to be copied into /box; -1 for none
    int answer_fd = -1;           // where tesmara.out goes
    bool stdio = false;           // tesmara.in on standard input; the answer is standard output
    int report_fd = -1;
    const std::vector<std::string>* binds = nullptr;  // box_setup::binds
    program_start prog;
};

// The signal with which the keeper asks a box's init to end the program's
// tree (a limit is past); init reports as for any end.
constexpr int box_end_signal = SIGUSR1;

// The places inside the box: the working folder (the only one a program
// writes, a compile's files included) and the folder of a run's own files.
constexpr const char* box_work_place = "/box";
constexpr const char* box_program_place = "/prog";

[[noreturn]] void box_init(init_start& s);

// How often the box is looked at while it runs: its CPU time (and, without
// a cgroup, its processes' resident sets) by the keeper at most every
// box_cpu_look_ms, the keeper waiting at most box_wait_most_ms between two
// looks; without a cgroup, the processes made by the box's init every
// box_pids_look_ms.
constexpr long box_cpu_look_ms = 5;
constexpr long box_wait_most_ms = 10;
constexpr long box_pids_look_ms = 10;

// ---- the box's file system, made by its init (mounts.cpp)

// Mounts the box's root on `s.root` and lays out its view there: the
// system's folders, /etc, /dev, /proc, the writable places with tesmara.in
// in /box, the program's files and the --bind paths. Gives a stdio run's
// standard input, the copy of tesmara.in, or -1. A step that fails is
// reported, and ends init.
int build_root(const init_start& s);
// The box's root becomes "/", the old root goes, and the new one is made
// read-only: the writable tmpfs is the one place to write.
void change_root(const init_start& s);
// The size of the box's tmpfs, each copy's cap, in bytes.
long long box_bytes(const init_start& s);

// What of the machine's /etc the box holds besides its own passwd, group
// and the loader's cache: fnmatch patterns of names in /etc, those present.
std::span<const char* const> box_etc_patterns();

// ---- the files in and out (steps.cpp)

// Finds tesmara.out in the folder `dir` as the DOS programs find it (the
// exact name, else the smallest name equal ignoring case), opens it without
// following a link or blocking, and copies it into `out` if it is a regular
// file of at most `cap` bytes, saying in `got` what it came to. False with
// errno set when an answer that is there could not be copied: the
// keeper's fault, never the program's.
bool take_answer(int dir, int out, long long cap, answer_state& got);
// The size of the tesmara.out in `dir` found as take_answer finds it, when
// it is a regular file; -1 for none.
long long answer_size(int dir);

// Copies the regular files of the folder `from` (none followed through a
// link, none of them blocking) into the folder `to`, each at most `cap`
// bytes, keeping their execute bits; owned by the box user with
// `box_owned`. False with errno set on the first that fails (EFBIG for one
// over the cap).
bool copy_files(int from, int to, long long cap, bool box_owned);

// ---- the cgroup (found by cgroup_find.cpp, made and read by cgroup.cpp; its
// files, cgroup_files.cpp; the slots' cpusets, cpuset.cpp)

struct box_cgroup {
    int version = 0;  // 0: none made
    std::array<std::string, 3> dirs;
    std::array<owned_fd, 3> procs_fds;  // for the program to join
    owned_fd cpu_fd, peak_fd, events_fd, memory_now_fd, processes_now_fd;
    bool swap_limit = false;      // the kernel keeps a limit of swap
    bool peak_resets = false;     // the peak can be set back between boxes
    long long memory_bytes = -2;  // the limits as written: -1 none, -2 not yet
    long processes = -2;
    long long cpu_base = 0;  // the counters' values when the box began
    long long oom_base = 0;
    bool used = false;  // a box has run in it
};

// The cgroup version that can be used here (1 or 2), or 0 with *why. As
// root, the keeper's own cgroups; as another user, its own version 2
// cgroup where that is delegated to it (the keeper then moves into a leaf
// of its own below it), else the subtree `delegated` of each version 1
// hierarchy, made by grade --delegate. *where says which for another user.
int cgroup_version(const std::string& delegated, std::string* where, std::string* why);

// The path of this process's cgroup of `controller` (v1), or of version 2
// for "", in the text of /proc/PID/cgroup; "" when there is none.
std::string cgroup_path_in(const std::string& proc_cgroup, const char* controller);
// Where the hierarchy of `controller` (v1), or version 2 for "", is
// mounted, in the text of /proc/PID/mountinfo; "" when it is not.
std::string cgroup_mount_in(const std::string& mountinfo, const char* controller);

// What another user's keeper sees of its own version 2 cgroup.
struct cgroup_v2_view {
    std::string controllers, subtree_control, procs;  // the files' text
    bool writable = false;  // the folder, cgroup.procs and cgroup.subtree_control
    long self = 0;          // the keeper's pid
};
enum v2_use {
    v2_ready,           // the keeper's, handing memory, pids and cpu out to its children already
    v2_take_over,       // delegated, holding the keeper alone: the keeper takes it over
    v2_no_controllers,  // not given the controllers at all
    v2_refused,         // given them, but not the keeper's to take (*why)
};
v2_use cgroup_v2_decide(const cgroup_v2_view& v, std::string* why);
// Makes a fresh, empty cgroup; false with *err.
bool cgroup_make(int version, box_cgroup& g, std::string* err);
// Sets the limits of the next box and sets its counters back; false with
// *err on any failed write.
bool cgroup_ready(box_cgroup& g, const box_limits& lim, std::string* err);
// Whether the box before left the cgroup fit to serve the next: no process,
// and no more than 2 MB still charged to it (the kernel's objects of the
// processes just ended, freed a moment later). One that left more, such as
// pages of files it read, gives way to a fresh cgroup.
bool cgroup_reusable(const box_cgroup& g);
long cgroup_cpu_ms(const box_cgroup& g);
long cgroup_peak_kb(const box_cgroup& g);
long cgroup_oom_kills(const box_cgroup& g);
void cgroup_remove(box_cgroup& g);
// Closes what this process holds of `g`, leaving it empty, and gives its
// folders, for another process to remove (cgroup_rmdir).
std::vector<std::string> cgroup_forget(box_cgroup& g);
// Removes the folder of a cgroup (or a cpuset), once the last processes of
// a box have left it (they may take a moment); "" for none.
void cgroup_rmdir(const std::string& dir);

// A slot's cpuset: a cgroup of version 1's cpuset hierarchy holding the
// slot's CPUs (version 2 writes them into the box's own cgroup), kept for
// as long as the slot; its processes cannot leave those CPUs.
struct box_cpuset {
    std::string dir;
    owned_fd procs_fd;  // for the program to join
};

// Whether the slots' CPUs can be held by a cpuset: with the cgroups of
// `version` 2, when they hand out cpuset; else when version 1's cpuset
// hierarchy is mounted and this process may make a cgroup in it (one is
// made, on every CPU of the keeper's, and left in `made` for a slot).
bool cpuset_usable(int version, box_cpuset& made);
// Makes the cpuset of a slot on `cpus`; false with *err.
bool cpuset_make(const std::vector<int>& cpus, box_cpuset& c, std::string* err);
// The same from `*spare` where it holds one (made by cpuset_usable), set
// to `cpus`, leaving `*spare` empty; else a new one.
bool cpuset_take(box_cpuset* spare, const std::vector<int>& cpus, box_cpuset& c, std::string* err);
void cpuset_remove(box_cpuset& c);
// Closes what this process holds of `c`, leaving it empty, and gives its
// folder ("" for none), for another process to remove (cgroup_rmdir).
std::string cpuset_forget(box_cpuset& c);
// Version 2: writes the slot's CPUs into the box's cgroup, where its
// parent hands out cpuset; true with nothing done where it does not.
bool cgroup_pin(const box_cgroup& g, const std::vector<int>& cpus, std::string* err);

// ---- a job's descriptors (job.h)

// The keeper's ends of a job's pipes and files, and until the box is made
// the box's ends too.
struct box_fds {
    owned_fd go_read, go_write;          // the go byte, once the ids are mapped
    owned_fd report_read, report_write;  // box_report from init or the program's child
    owned_fd input, answer, result;
    owned_fd out_read, out_write, err_read, err_write;  // the program's standard output and error
};

// ---- the makers of boxes (maker.cpp)

// A process of the keeper's that makes the boxes of one slot of a pool: it
// clones each box's init, maps its ids and lets it go, while the keeper
// goes on. The box's init is the maker's child; the keeper watches it, and
// signals it, through its pidfd. Letting it go ends the maker.
struct box_maker {
    pid_t pid = -1;
    owned_fd sock;  // the keeper's end of their socket

    box_maker() = default;
    box_maker(const box_maker&) = delete;
    box_maker& operator=(const box_maker&) = delete;
    ~box_maker();
};

// Starts a maker, a copy of the keeper that holds `s`; false with *err.
bool maker_start(const box_setup& s, box_maker& m, std::string* err);
// Ends it once the box it made last has ended.
void maker_end(box_maker& m);
// Asks for a box running `argv` (nullptr-ended; none for a trial) with the
// job's descriptors: the box's ends of `f` (go_write included, which the
// maker writes once the ids are mapped) and the cgroup's; `cmd` gives its
// files' folder and its kind (a compile, a stdio run). The keeper may close
// its copies of them once this returns true.
bool maker_ask(box_maker& m, const box_limits& lim, const std::vector<char*>& argv,
               const box_command& cmd, bool trial, const box_fds& f, const box_cgroup& g,
               const std::vector<int>& cpus, int cpuset_fd, std::string* err);
// Takes the maker's answer: the box's init and its pidfd, or why no box
// could be made (*err, false).
bool maker_answer(box_maker& m, pid_t& pid, owned_fd& pidfd, std::string* err);
// Tells the maker, once its last box has been collected, to remove the
// folders `dirs` (the slot's cgroups) and end: false when it cannot be
// told. The keeper then goes on while the kernel removes them.
bool maker_leave(box_maker& m, const std::vector<std::string>& dirs);
