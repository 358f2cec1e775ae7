#include "grade.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// "4.50" as 450; false for anything but digits, a point and two digits.
bool points_of(std::string_view t, long& hundredths) {
    const std::size_t dot = t.find('.');
    if (dot == std::string_view::npos || dot == 0 || t.size() - dot != 3)
        return false;
    long n = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == dot)
            continue;
        if (t[i] < '0' || t[i] > '9' || n > 100000000)
            return false;
        n = n * 10 + (t[i] - '0');
    }
    hundredths = n;
    return true;
}

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

}  // namespace

bool parse_checker(const std::string& out, checker_result& r) {
    std::string_view rest = out;
    std::string_view line;
    auto next_line = [&rest, &line]() {
        const std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos)
            return false;
        line = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        return true;
    };
    if (!next_line())
        return false;
    if (line == "nr test" && !next_line())
        return false;
    if (!rest.empty())
        return false;
    r.line = std::string(line);
    if (starts_with(line, "Runtime error ")) {
        r.verdict = false;
        r.points = 0;
        return true;
    }
    // "Test " number " " mesaj " " points " puncte"
    const std::string_view tail = " puncte";
    if (!starts_with(line, "Test ") || line.size() < tail.size() ||
        line.substr(line.size() - tail.size()) != tail)
        return false;
    std::string_view body = line.substr(5, line.size() - 5 - tail.size());
    const std::size_t after_number = body.find(' ');
    const std::size_t before_points = body.rfind(' ');
    if (after_number == std::string_view::npos || before_points <= after_number)
        return false;
    if (!points_of(body.substr(before_points + 1), r.points))
        return false;
    r.mesaj = std::string(body.substr(after_number + 1, before_points - after_number - 1));
    r.verdict = true;
    return true;
}

bool run_checker(const std::string& checker, const std::string& dir, long n, checker_result& r,
                 std::string* err) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
        *err = std::string("pipe failed: ") + std::strerror(errno);
        return false;
    }
    const std::string number = std::to_string(n);
    const pid_t pid = fork();
    if (pid < 0) {
        *err = std::string("fork failed: ") + std::strerror(errno);
        close(p[0]);
        close(p[1]);
        return false;
    }
    if (pid == 0) {
        // A group of its own: a Ctrl-C meant for grade must not cut a verdict
        // short; grade stops once the checker is done.
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        const int null_in = open("/dev/null", O_RDONLY);
        if (chdir(dir.c_str()) != 0 || null_in < 0)
            _exit(127);
        dup2(null_in, 0);
        dup2(p[1], 1);
        char* argv[] = {const_cast<char*>(checker.c_str()), const_cast<char*>("tesmara"),
                        const_cast<char*>(number.c_str()), nullptr};
        execv(checker.c_str(), argv);
        _exit(127);
    }
    close(p[1]);
    std::string out;
    char buf[4096];
    for (ssize_t k; (k = read(p[0], buf, sizeof buf)) != 0;) {
        if (k < 0 && errno != EINTR)
            break;
        if (k > 0)
            out.append(buf, static_cast<std::size_t>(k));
    }
    close(p[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r = checker_result();
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (!parse_checker(out, r)) {
        *err = "the checker " + checker + " said neither a verdict nor a stop: '" + out +
               "' (status " + std::to_string(r.status) + ")";
        return false;
    }
    return true;
}
