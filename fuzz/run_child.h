#pragma once
// Starting a built program from a fuzz target or a soak test: posix_spawn
// in directory `cwd` (the current one when empty), standard input from
// /dev/null, standard output caught whole.
#include <string>
#include <vector>

struct spawn_result {
    int status = -1;  // exit status, or -1 when a signal ended it
    int signal = 0;
    std::string out;
};

spawn_result spawn_program(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd = "");
