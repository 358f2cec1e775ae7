/*
 * Deletes a folder's entries that match a DOS name, and gives a file's first line in printable
 * form.
 */
#include "grade.h"

#include "dosname.h"
#include "shown.h"

#include <dirent.h>
#include <unistd.h>

void remove_dos_files(const std::string& dir, const char* name) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    // Names are collected first, so the folder isn't changed while readdir() walks it.
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (dos_same_name(e->d_name, name))
            names.push_back(dir + "/" + e->d_name);
    closedir(d);
    for (const std::string& p : names)
        unlink(p.c_str());
}

std::string file_head(const std::string& path, std::size_t max) {
    const std::string start = file_start(path, max);
    return printable(std::string_view(start).substr(0, start.find_first_of("\r\n")));
}
