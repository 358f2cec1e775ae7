// The solver's reader and code length on the largest images: a 239 x 239
// checkerboard (every block splits down to single cells) and a random image
// of 256 colours (every block is mixed, but its scan stops almost at once);
// and beside the reading, the strict validator over the same file.
#include "citire.h"
#include "dimensiune.h"
#include "validate.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string image_text(bool checkerboard) {
    std::string s = "239\r\n";
    uint32_t r = 12345;
    for (int i = 1; i <= 239; ++i) {
        for (int j = 1; j <= 239; ++j) {
            r = r * 1103515245u + 12345u;
            const int v = checkerboard ? (i + j) % 2 : static_cast<int>((r >> 16) % 256);
            s += std::to_string(v);
            s += j < 239 ? " " : "\r\n";
        }
    }
    return s;
}

// A scratch directory holding "tesmara.in", made the current directory.
void enter_scratch(const std::string& text) {
    static char dir[] = "/tmp/tesmara-bench-XXXXXX";
    static bool made = false;
    if (!made) {
        if (mkdtemp(dir) == nullptr || chdir(dir) != 0)
            std::abort();
        made = true;
    }
    FILE* f = std::fopen("tesmara.in", "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size())
        std::abort();
    std::fclose(f);
}

void read_image(benchmark::State& state) {
    const std::string text = image_text(state.range(0) != 0);
    enter_scratch(text);
    for (auto _ : state) {
        citire();
        benchmark::DoNotOptimize(a);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void validate_image(benchmark::State& state) {
    const std::string text = image_text(state.range(0) != 0);
    enter_scratch(text);
    for (auto _ : state) {
        const int fd = open("tesmara.in", O_RDONLY | O_CLOEXEC);
        if (!validate_fd(fd).ok)
            std::abort();
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void code_length(benchmark::State& state) {
    enter_scratch(image_text(state.range(0) != 0));
    citire();
    for (auto _ : state)
        benchmark::DoNotOptimize(dimensiune(1, 1, l));
}

}  // namespace

BENCHMARK(read_image)->ArgName("checkerboard")->Arg(1)->Arg(0);
BENCHMARK(validate_image)->ArgName("checkerboard")->Arg(1)->Arg(0);
BENCHMARK(code_length)->ArgName("checkerboard")->Arg(1)->Arg(0);
BENCHMARK_MAIN();
