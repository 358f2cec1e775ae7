#include "dosname.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

static char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool dos_same_name(const char* p, const char* q) {
    for (; *p != '\0' && *q != '\0'; ++p, ++q)
        if (fold(*p) != fold(*q))
            return false;
    return *p == *q;
}

std::string dos_resolve(const char* name) {
    struct stat st;
    if (lstat(name, &st) == 0)
        return name;
    DIR* dir = opendir(".");
    if (dir == nullptr)
        return name;
    std::string best;
    while (const dirent* e = readdir(dir)) {
        if (!dos_same_name(e->d_name, name))
            continue;
        if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0)
            best = e->d_name;
    }
    closedir(dir);
    return best.empty() ? std::string(name) : best;
}
