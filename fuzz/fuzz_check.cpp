/*
 * Ends the process on a broken property, keeps one scratch directory per process and turns bytes
 * into printable text for the messages.
 */
#include "fuzz_check.h"

#include "files.h"
#include "text.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

void fuzz_fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    if (!detail.empty())
        std::fprintf(stderr, "%s\n", detail.c_str());
    std::abort();
}

const std::string& fuzz_temp_dir() {
    // Built at the first call and destroyed at a normal exit; std::abort runs no destructors, so
    // after a failed property the directory stays.
    static const temp_dir dir([] {
        struct stat st;
        return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "";
    }());
    return dir.path;
}

std::string fuzz_show(std::string_view bytes) {
    constexpr std::size_t most = 400;
    return bytes.size() > most ? show_bytes(bytes.substr(0, most)) + "..." : show_bytes(bytes);
}

std::string fuzz_show(const uint8_t* data, std::size_t n) {
    return fuzz_show(std::string_view(reinterpret_cast<const char*>(data), n));
}
