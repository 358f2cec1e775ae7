/*
 * Finds the spelling under which a name exists in a directory: an exact lookup first, then a scan
 * of the listing that ignores ASCII case.
 */
#include "dosname.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool dos_same_name(const char* p, const char* q) {
    for (; *p != '\0' && *q != '\0'; ++p, ++q)
        if (fold(*p) != fold(*q))
            return false;
    // At least one name has ended here; "ab" against "abc" compares 0 with 'c' and is unequal.
    return *p == *q;
}

std::string dos_resolve(const char* name) {
    return dos_resolve_in(AT_FDCWD, name);
}

std::string dos_resolve_in(int dir, const char* name) {
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (listing == nullptr) {
        if (fd >= 0)
            close(fd);
        return name;
    }
    std::string best;
    while (const dirent* e = readdir(listing)) {
        if (!dos_same_name(e->d_name, name))
            continue;
        if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0)
            best = e->d_name;
    }
    // This closes fd as well, so only a failed fdopendir needs the close above.
    closedir(listing);
    return best.empty() ? std::string(name) : best;
}
