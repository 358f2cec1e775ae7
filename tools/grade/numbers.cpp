// Numbers as grade writes them, in its table, its page and its messages.
#include "grade.h"

#include <cstdio>

std::string seconds_text(long ms) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%03ld s", ms / 1000, ms % 1000);
    return b;
}

std::string megabytes_text(long kb) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%ld MB", kb / 1024, kb % 1024 * 10 / 1024);
    return b;
}

std::string points_text(long hundredths) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%02ld", hundredths / 100, hundredths % 100);
    return b;
}
