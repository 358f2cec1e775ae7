/* The floor under grade: the solver and then the checker on every test,
 * one worker process per core, each forking both per test, with no box.
 *   bare_parallel SOLVER CHECKER TESTS WORK TESTCOUNT WORKERS
 * Test k is TESTS/k (tesmara.in, tesmara.ok); it is worked in WORK/k. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* Runs `exe` with `arg1` and `arg2` (either may be NULL) in `dir`, output
 * to /dev/null; its exit status, or -1. */
static int run_in(const char* dir, const char* exe, const char* arg1, const char* arg2) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 1) < 0 || chdir(dir) != 0)
            _exit(127);
        execl(exe, exe, arg1, arg2, (char*)NULL);
        _exit(127);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid)
        return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

static int one_test(char** argv, int k) {
    char work[2048], from[4096], to[4096], number[16];
    snprintf(work, sizeof work, "%s/%d", argv[4], k);
    snprintf(number, sizeof number, "%d", k);
    if (mkdir(work, 0755) != 0)
        return -1;
    snprintf(from, sizeof from, "%s/%d/tesmara.in", argv[3], k);
    snprintf(to, sizeof to, "%s/tesmara.in", work);
    if (link(from, to) != 0 || run_in(work, argv[1], NULL, NULL) != 0)
        return -1;
    snprintf(from, sizeof from, "%s/%d/tesmara.ok", argv[3], k);
    snprintf(to, sizeof to, "%s/tesmara.ok", work);
    if (link(from, to) != 0)
        return -1;
    return run_in(work, argv[2], "tesmara", number) < 0 ? -1 : 0;
}

int main(int argc, char** argv) {
    if (argc != 7)
        return 2;
    const int tests = atoi(argv[5]), workers = atoi(argv[6]);
    for (int w = 0; w < workers; ++w)
        if (fork() == 0) {
            for (int k = w + 1; k <= tests; k += workers)
                if (one_test(argv, k) != 0)
                    _exit(1);
            _exit(0);
        }
    int failed = 0, st;
    while (wait(&st) > 0)
        failed |= !WIFEXITED(st) || WEXITSTATUS(st) != 0;
    return failed;
}
