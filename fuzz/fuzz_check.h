#pragma once
// Shared by the fuzz targets: a failed property prints what broke and aborts,
// which libFuzzer reports as a crash and the corpus replay as a failed test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Marks a target's model and checks: clang leaves them without the coverage
// that libFuzzer steers by (their branches only echo those of the code under
// test, and tracing their compares can cost more than the code itself).
#if defined(__clang__)
#define NOT_STEERING __attribute__((no_sanitize("coverage")))
#else
#define NOT_STEERING
#endif

// Prints `what` (and `detail` when given) to standard error and aborts.
[[noreturn]] void fuzz_fail(const char* what, const std::string& detail = "");

inline void fuzz_expect(bool ok, const char* what, const std::string& detail = "") {
    if (!ok)
        fuzz_fail(what, detail);
}

// As fuzz_expect, with the detail made by `detail()` only once the property
// is broken: a run that holds spends nothing on it.
template <typename Detail>
inline void fuzz_expect_lazy(bool ok, const char* what, const Detail& detail) {
    if (!ok)
        fuzz_fail(what, detail());
}

// A fresh directory for the files of the runs, in memory (/dev/shm) when the
// machine has it; made at the first call, removed at exit. The process keeps
// its own current directory, where libFuzzer reads and writes its corpus and
// artifacts.
const std::string& fuzz_temp_dir();

// Bytes as text with escapes, cut after 400 of them, for failure messages.
std::string fuzz_show(std::string_view bytes);
std::string fuzz_show(const uint8_t* data, std::size_t n);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
