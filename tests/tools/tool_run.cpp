/*
 * Shared steps of the tool tests: running a tool with its standard error captured, cutting what it
 * printed into lines and columns or hashing it whole, and writing an executable script. The
 * functions keep no state between calls.
 */
#include "tool_run.h"

#include "files.h"

#include <regex>
#include <sys/stat.h>

tool_result run_tool(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& input) {
    run_options how;
    how.capture_err = true;
    how.input = input;
    return run_with(exe, args, cwd, how);
}

std::string first_line(const std::string& text) {
    // Without a '\n', find gives npos and substr takes the whole text.
    return text.substr(0, text.find('\n'));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    return out;
}

std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> cols;
    // Matches two blanks or more, so "a  b c" gives "a" and "b c".
    const std::regex gap("  +");
    for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1), end; it != end; ++it)
        if (!it->str().empty())
            cols.push_back(*it);
    return cols;
}

unsigned long long fnv1a(const std::string& bytes) {
    unsigned long long h = 14695981039346656037ull;
    for (const char c : bytes) {
        // Where char is signed, byte 0xFF would otherwise widen to all ones and flip the high bits
        // of `h` too.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string write_script(const std::string& dir, const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    write_file(path, body);
    chmod(path.c_str(), 0755);
    return path;
}
