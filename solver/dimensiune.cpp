/*
 * Computes a block's code length by recursion over the global grid: a uniform block ends it, a
 * mixed one is split into four.
 */
#include "dimensiune.h"

#include "grid.h"

int32_t dimensiune(int16_t x, int16_t y, int16_t d) {
    if (d <= 1)
        return 2;  // one cell or none: uniform, as the scan below would find
    const int16_t xd = static_cast<int16_t>(x + d);
    const int16_t yd = static_cast<int16_t>(y + d);
    bool ok = true;
    for (int16_t i = x; ok && i < xd; ++i)
        for (int16_t j = y; j < yd; ++j)
            if (a[i][j] != a[x][y]) {
                ok = false;
                break;
            }
    if (ok)
        return 2;
    // A mixed block of side 3 has h = 1, so it costs 4 * 2 + 1 = 9.
    const int16_t h = static_cast<int16_t>(d / 2);
    const int16_t xh = static_cast<int16_t>(x + h);
    const int16_t yh = static_cast<int16_t>(y + h);
    return dimensiune(x, y, h) + dimensiune(x, yh, h) + dimensiune(xh, y, h) +
           dimensiune(xh, yh, h) + 1;
}
