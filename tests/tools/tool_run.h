#pragma once
#include <string>
#include <vector>

// A tool run from end to end: what it was given on standard input, and all
// it wrote to standard output and standard error.
struct tool_result {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

tool_result run_tool(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input = "");

// The first line of `text`, without its line end.
std::string first_line(const std::string& text);

// 64-bit FNV-1a of `bytes`: a short fingerprint of a whole output.
unsigned long long fnv1a(const std::string& bytes);

// Makes an executable shell script `name` in `dir` and returns its path.
std::string write_script(const std::string& dir, const std::string& name, const std::string& body);
