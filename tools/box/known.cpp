// What a trial box showed on this machine, kept for the runs after it.
//
// A trial box (box_prepare) tells, before the first test, that a box can
// be made here at all; it costs a maker and a whole box. Once one has been
// made, its key goes into a file of this user's in $XDG_RUNTIME_DIR (for
// root without one, /run), and a later run with the same key makes none.
// The key is what a box depends on that can change from one run to the
// next: the machine's boot, this executable, the user, the namespaces it
// runs in, the mounts it sees, its own no_new_privs and filters, the
// kernel's limits on namespaces, the cgroups and CPUs chosen, the folders
// bound, the scratch's file system and the system's folders the box shows.
// A key is kept only where the kernel also loaded the box's filter (or has
// none), so a later run takes the filter without loading it first. A box
// that fails for a cause outside the key still fails as any box of a run
// does: a judge error naming the step.
#include "io.h"
#include "os.h"
#include "parts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kept_keys = 32;     // the newest ones; older ones make a trial again
constexpr std::size_t file_most = 65536;  // a longer file is not this module's

// The bytes of a small file, "" when it cannot be read.
std::string small_file(const char* path) {
    const owned_fd fd(retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); }));
    std::string text;
    char buf[4096];
    for (ssize_t n; fd.valid() && text.size() < file_most &&
                    (n = retry_eintr([&] { return read(fd.get(), buf, sizeof buf); })) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return h;
}

// What stat says of `path`: which file it is, and with `entries` when its
// entries last changed; "-" when it is not there.
std::string identity(const char* path, bool entries) {
    struct stat st;
    if (stat(path, &st) != 0)
        return "-";
    std::string id = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                     std::to_string(st.st_mode);
    if (entries)
        id += ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    return id;
}

// The key made one line: no byte below a space.
std::string one_line(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return text;
}

// The user's folder for what lasts until the machine stops: the session's
// $XDG_RUNTIME_DIR, or /run for root; "" for none (a trial box every run).
std::string keys_folder() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run != nullptr && run[0] == '/')
        return run;
    return geteuid() == 0 ? "/run" : "";
}

std::string keys_path() {
    const std::string folder = keys_folder();
    return folder.empty() ? "" : folder + "/tesmara-box-trials." + std::to_string(geteuid());
}

// The keys kept, from a file that is this user's alone; none otherwise.
std::vector<std::string> kept() {
    std::vector<std::string> keys;
    const std::string path = keys_path();
    if (path.empty())
        return keys;
    const owned_fd fd(
        retry_eintr([&] { return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
    struct stat st;
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & 022) != 0 ||
        st.st_size > static_cast<off_t>(file_most))
        return keys;
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    if (retry_eintr([&] { return pread(fd.get(), text.data(), text.size(), 0); }) != st.st_size)
        return keys;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        keys.push_back(text.substr(at, end - at));
    return keys;
}

// This process's own no_new_privs and system-call filters, as
// /proc/self/status gives them: the box's filter is loaded on top of them.
std::string own_filters() {
    const std::string status = small_file("/proc/self/status");
    std::string state;
    for (const char* name : {"\nNoNewPrivs:", "\nSeccomp:", "\nSeccomp_filters:"}) {
        const std::size_t at = status.find(name);
        const std::size_t end = at == std::string::npos ? at : status.find('\n', at + 1);
        state += (at == std::string::npos ? "-" : status.substr(at + 1, end - at - 1)) + ";";
    }
    return state;
}

}  // namespace

std::string known_key(const box_setup& s) {
    std::string key = "box 1";
    const auto add = [&key](const std::string& field) { key += " " + one_line(field); };
    std::string boot = small_file("/proc/sys/kernel/random/boot_id");
    add(boot.empty() ? "no-boot-id" : boot);
    add(identity("/proc/self/exe", true));
    add(std::to_string(geteuid()) + ":" + std::to_string(getegid()));
    for (const char* ns : {"mnt", "user", "pid", "net", "ipc", "uts", "cgroup"}) {
        char link[64] = {};
        const std::string path = std::string("/proc/self/ns/") + ns;
        add(readlink(path.c_str(), link, sizeof link - 1) > 0 ? link : "-");
    }
    add(std::to_string(fnv1a(small_file("/proc/self/mountinfo"))));
    add(std::to_string(fnv1a(small_file("/proc/self/cgroup"))));
    add(own_filters());
    for (const char* limit :
         {"/proc/sys/user/max_user_namespaces", "/proc/sys/user/max_mnt_namespaces",
          "/proc/sys/user/max_pid_namespaces", "/proc/sys/user/max_net_namespaces",
          "/proc/sys/user/max_ipc_namespaces", "/proc/sys/user/max_uts_namespaces",
          "/proc/sys/user/max_cgroup_namespaces", "/proc/sys/kernel/unprivileged_userns_clone"}) {
        const std::string value = small_file(limit);
        add(value.empty() ? "-" : value);
    }
    add(std::to_string(s.cgroup) + ":" + std::to_string(s.cpuset ? 1 : 0) + ":" + s.cgroup_where);
    // The scratch's file system: each run's scratch is a folder of its own.
    struct stat scratch;
    add(stat(temp_root().c_str(), &scratch) == 0 ? std::to_string(scratch.st_dev) : "-");
    for (const char* shown : {"/", "/etc"})
        add(identity(shown, true));
    for (const char* shown : {"/usr", "/dev"})
        add(identity(shown, false));
    for (const std::string& b : s.binds)
        add(b + "=" + identity(b.c_str(), false));
    return key;
}

bool known_box(const std::string& key) {
    const std::vector<std::string> keys = kept();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void keep_known(const std::string& key) {
    if (keys_path().empty())
        return;
    std::vector<std::string> keys = kept();
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    keys.push_back(key);
    if (keys.size() > kept_keys)
        keys.erase(keys.begin(), keys.end() - static_cast<std::ptrdiff_t>(kept_keys));
    std::string text;
    for (const std::string& k : keys)
        text += k + "\n";
    // Written aside and renamed over, so a reader sees the old file or the
    // new one whole; runs at once may lose each other's key, and make a
    // trial again.
    std::string aside = keys_path() + ".XXXXXX";
    owned_fd fd(mkostemp(aside.data(), O_CLOEXEC));
    if (!fd.valid())
        return;
    if (!write_all(fd.get(), text) || close(fd.release()) != 0 ||
        rename(aside.c_str(), keys_path().c_str()) != 0)
        unlink(aside.c_str());
}
