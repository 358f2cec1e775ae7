#include "show.h"

#include "dimensiune.h"

// The solver's own dimensiune decides each block: it gives 2 exactly for a
// uniform block, and at least 1 + 4 x 2 for any other. The quarters are
// those the solver recurses into; for an odd side they leave out the last
// row and column.
int32_t show_blocks(int16_t x, int16_t y, int16_t d, std::vector<show_block>& out) {
    const bool uniform = dimensiune(x, y, d) == 2;
    out.push_back({x, y, d, uniform});
    if (uniform)
        return 2;
    const int16_t h = static_cast<int16_t>(d / 2);
    const int16_t xh = static_cast<int16_t>(x + h);
    const int16_t yh = static_cast<int16_t>(y + h);
    return show_blocks(x, y, h, out) + show_blocks(x, yh, h, out) + show_blocks(xh, y, h, out) +
           show_blocks(xh, yh, h, out) + 1;
}
