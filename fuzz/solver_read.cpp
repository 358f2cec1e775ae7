// The solver's reader over arbitrary bytes, then the code length of what it
// read. The input file is the fuzz input behind a run of carriage returns
// (17 times its first byte), which the reader drops: this moves the rest
// across the reader's buffer boundaries without changing what it means.
//
// Checked against a plain model of the reading rules written here on its own:
// the side and every cell must be what the model reads, and for a side of at
// most 239 the code length must be what a plain recursion gives, between 2
// and 38229.
#include "citire.h"
#include "dimensiune.h"
#include "files.h"
#include "fuzz_check.h"
#include "size_model.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The text as the reading rules see it: cut at the first byte 26, carriage
// returns taken out.
std::vector<uint8_t> as_read(const uint8_t* p, std::size_t n) {
    std::vector<uint8_t> t;
    for (std::size_t i = 0; i < n && p[i] != 26; ++i)
        if (p[i] != 13)
            t.push_back(p[i]);
    return t;
}

struct model_reader {
    std::vector<uint8_t> t;
    std::size_t i = 0;
    bool failed = false;

    int at() const { return i < t.size() ? t[i] : -1; }

    static int digit(int c, uint32_t base) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        return d >= 0 && static_cast<uint32_t>(d) < base ? d : -1;
    }

    // One value by the rules; false (and failed from then on) when none.
    bool value(uint32_t& v) {
        if (failed)
            return false;
        while (at() == ' ' || (at() >= 9 && at() <= 13))
            ++i;
        bool neg = false;
        if (at() == '+' || at() == '-')
            neg = t[i++] == '-';
        uint32_t base = 10;
        if (at() == '0') {
            ++i;
            base = 8;
            if (at() == 'x' || at() == 'X') {
                ++i;
                base = 16;
                if (digit(at(), 16) < 0)
                    return failed = true, false;
            }
        } else if (digit(at(), 10) < 0) {
            return failed = true, false;
        }
        uint32_t n = 0;
        for (int d; (d = digit(at(), base)) >= 0; ++i)
            n = n * base + static_cast<uint32_t>(d);
        v = neg ? ~n + 1 : n;
        return true;
    }
};

}  // namespace

static std::string in_path;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    in_path = fuzz_temp_dir() + "/tesmara.in";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::size_t pad = size > 0 ? 17u * data[0] : 0;
    const uint8_t* rest = size > 0 ? data + 1 : data;
    const std::size_t n = size > 0 ? size - 1 : 0;
    write_file(in_path,
               std::string(pad, '\r') + std::string(reinterpret_cast<const char*>(rest), n));

    std::memset(a, 0, sizeof a);
    l = 0;
    citire_din(in_path.c_str());

    model_reader m{as_read(rest, n)};
    uint32_t v = 0;
    const int16_t side = m.value(v) ? static_cast<int16_t>(v) : 0;
    std::memset(model_grid, 0, sizeof model_grid);
    if (side <= 239) {
        uint32_t x = 0;
        for (int i = 1; i <= side; ++i)
            for (int j = 1; j <= side; ++j) {
                m.value(x);
                model_grid[i][j] = static_cast<int8_t>(x);
            }
    }
    const std::string shown = fuzz_show(rest, n);
    fuzz_expect(l == side, "side differs from the model", shown);
    fuzz_expect(std::memcmp(a, model_grid, sizeof a) == 0, "grid differs from the model", shown);
    if (l <= 239) {
        const int32_t bits = dimensiune(1, 1, l);
        fuzz_expect(bits >= 2 && bits <= 38229, "code length out of 2..38229", shown);
        const long expect = l >= 1 ? model_size(1, 1, l) : 2;
        fuzz_expect(bits == expect, "code length differs from the model", shown);
    }
    return 0;
}
