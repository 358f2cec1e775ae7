#pragma once
#include <cstdint>

// The image, held in one static grid used from index 1: rows and columns
// 1 to l. Row 0, column 0 and anything past 239 are never touched.
constexpr int latime = 240;          // rows and columns the grid holds
constexpr int16_t latura_max = 239;  // the largest side that fits

extern int8_t a[latime][latime];
extern int16_t l;
