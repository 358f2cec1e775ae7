/*
 * Maps cell values to colours and paints the grid with its block outlines into one buffer held in
 * memory. show_pixels lays down the cells first and the outlines over them, reading the values
 * from the solver's global grid. Its rows follow each other without padding, the form write_png
 * expects.
 */
#include "show.h"

#include "grid.h"

#include <algorithm>

// Each channel takes some of the value's bits, lowest bit strongest, so that
// the small values of most tests get colours far apart; the mapping keeps
// every bit, so no two values share a colour.
rgb cell_colour(int8_t v) {
    // Through uint8_t a negative value keeps its 8 bits: -1 becomes 255 rather than a huge
    // unsigned number.
    const unsigned u = static_cast<uint8_t>(v);
    auto b = [u](int k) { return (u >> k) & 1u; };
    // Red and green run from 0 to 7 and blue from 0 to 3, so no channel falls below 61. Value 1
    // sets only red's strongest bit and gives (142, 250, 250).
    const unsigned r = b(0) * 4 + b(3) * 2 + b(6);
    const unsigned g = b(1) * 4 + b(4) * 2 + b(7);
    const unsigned bl = b(2) * 2 + b(5);
    return {static_cast<unsigned char>(250 - r * 27), static_cast<unsigned char>(250 - g * 27),
            static_cast<unsigned char>(250 - bl * 60)};
}

int default_scale(int l) {
    return std::max(2, 720 / std::max(l, 1));
}

std::vector<unsigned char> show_pixels(int l, int scale, const std::vector<show_block>& blocks) {
    const int side = l * scale + 1;
    std::vector<unsigned char> px(
        static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3, 0);
    auto put = [&](int row, int col, rgb c) {
        unsigned char* p = &px[(static_cast<std::size_t>(row) * static_cast<std::size_t>(side) +
                                static_cast<std::size_t>(col)) *
                               3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    };
    for (int i = 1; i <= l; ++i)
        for (int j = 1; j <= l; ++j) {
            const rgb c = cell_colour(a[i][j]);
            // Both ends are included, so a cell also paints the first pixel line of the next one,
            // which then paints over it. For the last cell this fills the closing line at l *
            // scale.
            for (int row = (i - 1) * scale; row <= i * scale; ++row)
                for (int col = (j - 1) * scale; col <= j * scale; ++col)
                    put(row, col, c);
        }
    const rgb black = {0, 0, 0};
    for (const show_block& k : blocks) {
        const int top = (k.x - 1) * scale, bottom = (k.x - 1 + k.d) * scale;
        const int left = (k.y - 1) * scale, right = (k.y - 1 + k.d) * scale;
        for (int t = left; t <= right; ++t) {
            put(top, t, black);
            put(bottom, t, black);
        }
        for (int t = top; t <= bottom; ++t) {
            put(t, left, black);
            put(t, right, black);
        }
    }
    return px;
}
