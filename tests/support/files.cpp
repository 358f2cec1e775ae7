/*
 * Does the file work tests lean on: fresh folders, a changed current directory, whole-file reads
 * and writes, listings, scripts and copies for other users. A helper that cannot do its work ends
 * in support_fail, so its caller has no error to check; file_exists and list_dir answer false or
 * an empty list instead. Folders and the current directory follow object lifetimes, and shared_dir
 * builds its paths on the temp_dir it owns.
 */
#include "files.h"
#include "os.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

void support_fail(const std::string& what) {
    std::fprintf(stderr, "test support: %s\n", what.c_str());
    std::abort();
}

temp_dir::temp_dir(const std::string& base) {
    const std::string at = base.empty() ? temp_root() : base;
    path = at + "/tesmara-test-XXXXXX";
    if (!make_fresh_folder(path))
        support_fail(errno_text("cannot make a directory in " + at));
}

temp_dir::~temp_dir() {
    // With an error code, remove_all does not throw on a file system error, which would end the
    // program from a destructor; what cannot be removed stays behind.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string temp_dir::operator/(std::string_view name) const {
    return path + "/" + std::string(name);
}

cwd_guard::cwd_guard(const std::string& dir) {
    char here[4096];
    // The old directory is read first, since it is lost after chdir; a path too long for `here`
    // fails as well.
    if (getcwd(here, sizeof here) == nullptr || chdir(dir.c_str()) != 0)
        support_fail(errno_text("cannot change to " + dir));
    old = here;
}

// Goes back by name, so the old directory must still exist, and nested guards must end in reverse
// order.
cwd_guard::~cwd_guard() {
    if (chdir(old.c_str()) != 0)
        support_fail(errno_text("cannot change back to " + old));
}

void write_file(const std::string& path, std::string_view bytes) {
    std::string err;
    if (!write_file(path, bytes, &err))
        support_fail(err);
}

std::string read_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        support_fail(errno_text("cannot open " + path));
    std::string s;
    char buf[65536];
    ssize_t n;
    // Only 0 means the end. A negative count must not reach append, where the cast would make it a
    // huge length.
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            support_fail(errno_text("cannot read " + path));
        s.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return s;
}

bool file_exists(const std::string& path) {
    struct stat st;
    // lstat does not follow a link, so a dangling one counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string write_script(const std::string& dir, const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    write_file(path, body);
    if (chmod(path.c_str(), 0755) != 0)
        support_fail(errno_text("cannot make " + path + " executable"));
    return path;
}

shared_dir::shared_dir() {
    if (chmod(dir.path.c_str(), 0755) != 0)
        support_fail(errno_text("cannot open " + dir.path + " to all"));
}

std::string shared_dir::copy(const std::string& from, const std::string& name) const {
    const std::string to =
        dir / (name.empty() ? std::filesystem::path(from).filename().string() : name);
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    struct stat st;
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    if (ec || stat(from.c_str(), &st) != 0 || chmod(to.c_str(), st.st_mode & 07777) != 0)
        support_fail("cannot copy " + from + " to " + to);
    return to;
}

std::string shared_dir::copy_grade(const std::string& grade) const {
    return copy(grade);
}

std::string shared_dir::folder_for(const std::string& name, int uid) const {
    const std::string path = dir / name;
    const auto id = static_cast<unsigned>(uid);
    // mkdir refuses a name already taken, so the folder is new.
    if (mkdir(path.c_str(), 0755) != 0 || chown(path.c_str(), id, id) != 0)
        support_fail(errno_text("cannot make " + path + " for user " + std::to_string(uid)));
    return path;
}
