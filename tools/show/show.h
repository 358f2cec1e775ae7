#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A test input drawn as a picture: a square of `scale` pixels per cell, one
// colour per cell value, and a black outline around every block the solver
// decides about, as it splits the image.

struct show_block {
    int x, y, d;   // top-left cell (from 1) and side
    bool uniform;  // coded in 2 bits; otherwise split into quarters
};

// The blocks the solver decides about for the block (x, y, d) of the grid it
// has read, parents before their quarters, quarters in the solver's order.
// Returns the code length, which the solver's own dimensiune must agree with.
int32_t show_blocks(int16_t x, int16_t y, int16_t d, std::vector<show_block>& out);

struct rgb {
    unsigned char r, g, b;
};

// The colour of a cell value (its low 8 bits): a different colour for each of
// the 256, none of them black, so that outlines stand out.
rgb cell_colour(int8_t v);

// Pixels of the picture, row after row, 3 bytes each, (l * scale + 1) a side:
// cell (i, j) fills pixel rows (i - 1) * scale to i * scale and the same
// columns, and outlines are drawn over the first and last of them.
std::vector<unsigned char> show_pixels(int l, int scale, const std::vector<show_block>& blocks);

// The side of a cell in pixels when no --scale is given: a picture of about
// 720 pixels a side, and never less than 2 pixels a cell.
int default_scale(int l);

// Writes the picture as an 8-bit RGB PNG with the text entries "Title",
// "Side" and "Answer" (the code length). False with *err on failure.
bool write_png(const char* path, int side_px, const std::vector<unsigned char>& pixels,
               const std::string& title, int l, int32_t answer, std::string* err);

extern const char show_usage[];
