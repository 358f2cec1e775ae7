/*
 * Prepares the process's signals and standard descriptors once at the start, then writes each
 * console line straight to descriptor 1 with no buffer in between.
 */
#include "dosconsole.h"

#include "doserror.h"
#include "doswrite.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

constexpr int exit_on_break = 255;

static void on_break(int) {
    // _exit may be called from a signal handler; std::exit may not, as it runs exit handlers.
    _exit(exit_on_break);
}

void dos_console_start() {
    struct sigaction sa = {};
    sa.sa_handler = on_break;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", O_RDONLY);  // takes the lowest free number: fd
}

int dos_console_line(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    int err = 0;
    if (!dos_write_all(STDOUT_FILENO, line.data(), line.size(), &err))
        return dos_code_write(err);
    return 0;
}
