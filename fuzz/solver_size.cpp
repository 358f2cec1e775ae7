// The code length straight over images made from the fuzz input, of every
// side up to 239: the same bits as the plain recursion of size_model.h, and
// always between 2 and 38229 (no image of side at most 239 codes in more).
//
// Input: two bytes for the side (taken modulo 240), a byte for how cells are
// made (even: each cell one input byte; odd: each cell one input bit, the
// two-valued images that code longest), then the bytes the cells are made of,
// used over and over.
#include "dimensiune.h"
#include "fuzz_check.h"
#include "grid.h"
#include "size_model.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const int side = ((data[0] << 8) | data[1]) % 240;
    const bool bits = (data[2] & 1) != 0;
    const uint8_t* cells = data + 3;
    const std::size_t n = size - 3;
    std::memset(a, 0, sizeof a);
    std::memset(model_grid, 0, sizeof model_grid);
    std::size_t k = 0;
    for (int i = 1; i <= side; ++i)
        for (int j = 1; j <= side; ++j, ++k) {
            const std::size_t at = bits ? k / 8 % n : k % n;
            const int8_t v = static_cast<int8_t>(bits ? (cells[at] >> (k % 8)) & 1 : cells[at]);
            a[i][j] = v;
            model_grid[i][j] = v;
        }
    l = static_cast<int16_t>(side);
    const int32_t got = dimensiune(1, 1, l);
    const long want = side >= 1 ? model_size(1, 1, side) : 2;
    const std::string shown = "side " + std::to_string(side) + ", " + std::to_string(got) +
                              " bits, the model " + std::to_string(want) + "; input " +
                              fuzz_show(data, size);
    fuzz_expect(got >= 2 && got <= 38229, "code length out of 2..38229", shown);
    fuzz_expect(got == want, "code length differs from the model", shown);
    return 0;
}
