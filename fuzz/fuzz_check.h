#pragma once
// Shared by the fuzz targets: a failed property prints what broke and aborts,
// which libFuzzer reports as a crash and the corpus replay as a failed test.
#include <cstddef>
#include <cstdint>
#include <string>

// Prints `what` (and `detail` when given) to standard error and aborts.
[[noreturn]] void fuzz_fail(const char* what, const std::string& detail = "");

inline void fuzz_expect(bool ok, const char* what, const std::string& detail = "") {
    if (!ok)
        fuzz_fail(what, detail);
}

// A fresh directory made the current one for the rest of the process, in
// memory (/dev/shm) when the machine has it; removed at exit.
void fuzz_enter_temp_dir();

// Creates or rewrites `name` in the current directory with `n` bytes of `data`.
void fuzz_write_file(const char* name, const uint8_t* data, std::size_t n);

// Bytes as text with escapes, for failure messages.
std::string fuzz_show(const uint8_t* data, std::size_t n);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
