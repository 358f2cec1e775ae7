/*
 * Turns raw bytes into text for messages and reads the start of a file without waiting.
 */
#include "shown.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

std::string printable(std::string_view bytes) {
    std::string out;
    for (const char b : bytes) {
        // A plain char may be signed: byte E9 would then be negative and not print as \xE9.
        const auto c = static_cast<unsigned char>(b);
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string file_start(const std::string& path, std::size_t max) {
    // O_NONBLOCK lets a FIFO with no writer open at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "";
    char buf[256];
    const ssize_t n = read(fd, buf, std::min(max, sizeof buf));
    close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}
