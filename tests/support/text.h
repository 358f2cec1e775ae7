#pragma once
// What programs print, taken apart and shown for failure messages.
#include <string>
#include <string_view>
#include <vector>

// Bytes shown with escapes for control and high bytes.
std::string show_bytes(std::string_view bytes);

// The first line of `text`, without its line end.
std::string first_line(const std::string& text);

// The lines of `text` that end with '\n', without it.
std::vector<std::string> lines(const std::string& text);

// grade's table without the lines under its rows (what a program wrote on
// standard error, a note), which are indented by seven blanks.
std::vector<std::string> table_lines(const std::string& out);

// A line of a table that a tool prints, split at runs of two or more blanks.
std::vector<std::string> columns(const std::string& line);

// 64-bit FNV-1a of `bytes`: a short fingerprint of a whole output.
unsigned long long fnv1a(const std::string& bytes);
