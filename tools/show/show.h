#pragma once
#include <array>
#include <cstdint>
#include <functional>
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
// Returns the code length: each block is decided by the solver's own
// dimensiune, so it is the solver's answer.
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

// ---- The labelled picture the show program writes, drawn row by row so
// that memory does not grow with the scale.

// The image at the top left, (l * scale + 1) pixels a side, and below it a
// band of text: the side, the answer and a legend; the picture is as wide
// as the wider of the two.
struct show_layout {
    int l = 0;
    int scale = 0;
    int image_px = 0;  // the image's side in pixels
    int font = 0;      // pixels per dot of the text
    int width = 0;
    int height = 0;
};

// A run of one hatched cell's pixels in the inner rows of its band (those
// between the band's first and the next band's): columns [from, to), those
// of the cell that no outline covers; the cell is column j of the band.
struct show_hatched {
    int from, to, j;
};

// All a row of the labelled picture needs: the blocks with their depths
// (0 for the whole image), the cells that no quarter of their split block
// holds (the strips an odd side leaves out, hatched), and the text lines.
struct show_scene {
    show_layout at;
    std::array<rgb, 256> colour;  // cell_colour of each low byte
    std::vector<show_block> blocks;
    std::vector<int> depth;   // per block
    std::vector<char> strip;  // (l + 1) x (l + 1), by cell
    std::vector<std::string> legend;
    // By band of `scale` pixel rows (l + 1 of them, the last one the image's
    // last row): the blocks whose outline crosses it, in the order drawn.
    std::vector<std::vector<std::size_t>> row_blocks;
    // By band of cells (l of them; none below 3 pixels a cell): its
    // hatched runs.
    std::vector<std::vector<show_hatched>> hatched;
};

// The scene of the grid read for the blocks that show_blocks gave; without
// `rows`, none of what drawing it row by row needs (row_blocks, hatched):
// enough for show_svg.
show_scene show_scene_for(int l, int scale, const std::vector<show_block>& blocks, int32_t answer,
                          bool rows = true);

// The outline shade of a block at depth k: black for the whole image, then
// lighter with each level, so the levels read at a glance.
rgb outline_shade(int depth);

// Pixel row `row` of the labelled picture, at.width x 3 bytes into `out`.
void show_row(const show_scene& s, int row, unsigned char* out);

// The same, where `out` holds row - 1 already: the inner rows of a band of
// cells are the row above but for the hatching, whose stripes move one
// pixel a row, so only the hatched runs are moved and their last pixels
// drawn (rows are asked for in order by write_png_rows).
void show_row_after(const show_scene& s, int row, unsigned char* out);

// Pixels per cell when no --scale is given: a picture of about 1440 pixels
// a side, at least 6 a cell, so that a 239 x 239 image stays legible.
int legible_scale(int l);

// The 15 dots (5 rows of 3, '#' set) of a capital, digit or sign of the
// picture's text; null for a character the font does not hold (a blank).
const char* show_glyph(char c);

// How a PNG is compressed: as small as zlib's default makes it, or fast
// (png_fast.cpp: the same pixels, each matched only against its
// neighbours to the left, above and above to the right, the file about
// twice the small one), for pictures drawn while someone waits.
enum class png_speed { small, fast };

// Writes a PNG of width x height pixels, asking `row` for each row in turn
// (3 bytes a pixel), with the text entries of write_png.
bool write_png_rows(const char* path, int width, int height,
                    const std::function<void(int row, unsigned char* out)>& row,
                    const std::string& title, int l, int32_t answer, std::string* err,
                    png_speed speed = png_speed::small);

// The labelled picture of `s` as an SVG document of the same pixels, one
// pixel a unit, into `svg` (its memory kept from one picture to the next):
// each cell a line along its row as wide as the cell is tall, each
// outline a square line a pixel wide, the legend's dots squares, of one
// colour (or hatching) each and in the order show_row draws them, every
// edge on a whole pixel; with `title` and the answer in its title and
// description. Its size grows with the cells and blocks, not with the
// pixels.
void show_svg(const show_scene& s, const std::string& title, int32_t answer, std::string& svg);

// What show_draw drew.
struct show_drawn {
    int32_t bits = 0;  // the solver's answer
    std::size_t blocks = 0;
    int width = 0, height = 0;
};

// Draws the grid the solver has read (its side from 1 to the largest it
// holds) as the show program draws it: the labelled picture at `scale`
// pixels a cell (0: legible_scale), written to `path` with `title`. False
// with *err when the file cannot be written.
bool show_draw(const char* path, int scale, const std::string& title, show_drawn& d,
               std::string* err);

extern const char show_usage[];
