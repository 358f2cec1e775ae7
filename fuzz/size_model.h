#pragma once
// A plain model of the quadtree code length, on int indices, over its own
// copy of an image.
#include <cstdint>

inline int8_t model_grid[240][240];

// Bits in the code of the block of side d at (x, y) of `model_grid`: 2 when its
// cells are all equal, else 1 and the codes of its four quarters of side
// d / 2 (for an odd d the last row and column take part only in the test).
inline long model_size(int x, int y, int d) {
    for (int i = x; i < x + d; ++i)
        for (int j = y; j < y + d; ++j)
            if (model_grid[i][j] != model_grid[x][y]) {
                const int h = d / 2;
                return 1 + model_size(x, y, h) + model_size(x, y + h, h) + model_size(x + h, y, h) +
                       model_size(x + h, y + h, h);
            }
    return 2;
}
