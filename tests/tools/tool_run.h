#pragma once
#include "run.h"

#include <string>
#include <vector>

using tool_result = run_result;

// A tool run from end to end with `input` on its standard input, capturing
// all it writes to standard output and standard error.
tool_result run_tool(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& input = "");

// The first line of `text`, without its line end.
std::string first_line(const std::string& text);

// The lines of `text` that end with '\n', without it.
std::vector<std::string> lines(const std::string& text);

// A line of a table that a tool prints, split at runs of two or more blanks.
std::vector<std::string> columns(const std::string& line);

// 64-bit FNV-1a of `bytes`: a short fingerprint of a whole output.
unsigned long long fnv1a(const std::string& bytes);

// Makes an executable shell script `name` in `dir` and returns its path.
std::string write_script(const std::string& dir, const std::string& name, const std::string& body);
