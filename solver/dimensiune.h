#pragma once
#include <cstdint>

// Bits in the quadtree code of the block of side d whose top-left cell is
// (x, y): 2 for a uniform block, otherwise 1 plus the codes of its quarters.
// For an odd d the quarters have side d / 2 and leave out the block's last
// row and column. Index sums are 16-bit, as the block coordinates are.
int32_t dimensiune(int16_t x, int16_t y, int16_t d);
