#include "show.h"

#include "grid.h"
#include "markup.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr rgb white = {255, 255, 255};
constexpr rgb ink = {0, 0, 0};
constexpr int margin = 4;  // dots of the font around and between text lines

// The depth of a block from its side: each level halves the side (rounding
// down), so the side at depth k is l >> k, and sides only shrink.
int depth_of(int l, int d) {
    // With l = 7, a side of 3 gives depth 1 (7 >> 1 is 3) and a side of 1 gives depth 2.
    int k = 0;
    while ((l >> k) > d)
        ++k;
    return k;
}

rgb darker(rgb c) {
    return {static_cast<unsigned char>(c.r / 2), static_cast<unsigned char>(c.g / 2),
            static_cast<unsigned char>(c.b / 2)};
}

// col counts pixels, not bytes, and is not checked: it must stay below the row's width.
void put(unsigned char* out, int col, rgb c) {
    out[col * 3] = c.r;
    out[col * 3 + 1] = c.g;
    out[col * 3 + 2] = c.b;
}

// Dark where (row + col) % 6 < 2, as image_row hatches.
void hatch(unsigned char* out, int row, int from, int to, rgb c) {
    const rgb dark = darker(c);
    for (int col = from, phase = (row + col) % 6; col < to;
         ++col, phase = phase == 5 ? 0 : phase + 1)
        put(out, col, phase < 2 ? dark : c);
}

// A row of the image part: cells (hatched where they lie outside the
// quarters), then outlines, parents last so a shared edge takes the
// parent's darker shade. Only the blocks whose outline crosses the row's
// band are looked at, and each cell's colour is taken once.
void image_row(const show_scene& s, int row, unsigned char* out) {
    const int l = s.at.l, scale = s.at.scale;
    const int i = std::min(row / scale + 1, l);
    for (int j = 1, col = 0; j <= l; ++j) {
        const rgb c = s.colour[static_cast<uint8_t>(a[i][j])];
        const int end = j == l ? s.at.image_px : j * scale;
        if (s.strip[static_cast<std::size_t>(i * (l + 1) + j)] == 0) {
            for (; col < end; ++col)
                put(out, col, c);
            continue;
        }
        hatch(out, row, col, end, c);
        col = end;
    }
    for (const std::size_t k : s.row_blocks[static_cast<std::size_t>(row / scale)]) {
        const show_block& b = s.blocks[k];
        const int top = (b.x - 1) * scale, bottom = (b.x - 1 + b.d) * scale;
        const int left = (b.y - 1) * scale, right = (b.y - 1 + b.d) * scale;
        const rgb shade = outline_shade(s.depth[k]);
        if (row == top || row == bottom) {
            for (int col = left; col <= right; ++col)
                put(out, col, shade);
        } else if (row > top && row < bottom) {
            put(out, left, shade);
            put(out, right, shade);
        }
    }
}

// The hatched runs of each band: a hatched cell's columns but its first
// where a block's left or right side crosses the band's inner rows (the
// image's last column is the whole image's right side).
std::vector<std::vector<show_hatched>> hatched_runs(const show_scene& s) {
    const int l = s.at.l, scale = s.at.scale;
    std::vector<std::vector<show_hatched>> runs(static_cast<std::size_t>(l));
    std::vector<char> side(static_cast<std::size_t>(l + 1));
    for (int q = 0; q < l; ++q) {
        std::fill(side.begin(), side.end(), 0);
        for (const std::size_t k : s.row_blocks[static_cast<std::size_t>(q)]) {
            const show_block& b = s.blocks[k];
            if (b.x - 1 <= q && q <= b.x - 2 + b.d) {
                side[static_cast<std::size_t>(b.y - 1)] = 1;
                side[static_cast<std::size_t>(b.y - 1 + b.d)] = 1;
            }
        }
        for (int j = 1; j <= l; ++j) {
            if (s.strip[static_cast<std::size_t>((q + 1) * (l + 1) + j)] == 0)
                continue;
            const int from = (j - 1) * scale + side[static_cast<std::size_t>(j - 1)];
            const int to = j == l ? s.at.image_px - side[static_cast<std::size_t>(l)] : j * scale;
            if (from < to)
                runs[static_cast<std::size_t>(q)].push_back({from, to, j});
        }
    }
    return runs;
}

// The colour of a legend character: the digits after "DEPTH" take the
// shade of their depth, the swatch after "HATCHED" is a hatched cell.
rgb text_colour(const std::string& line, std::size_t at) {
    // Looking only past the colon keeps the 0 inside the brackets in ink. Each digit is coloured
    // by itself, which is enough for one-digit depths: a side of 239 reaches depth 7 at most.
    if (line.rfind("OUTLINES", 0) == 0 && at > line.find(':') && line[at] >= '0' && line[at] <= '9')
        return outline_shade(line[at] - '0');
    return ink;
}

void text_row(const show_scene& s, int row, unsigned char* out) {
    const int f = s.at.font;
    const int line_px = (5 + margin) * f;
    const int y = row - s.at.image_px - margin * f;
    if (y < 0)
        return;
    const std::size_t n = static_cast<std::size_t>(y / line_px);
    const int dot_row = (y % line_px) / f;
    if (n >= s.legend.size() || dot_row >= 5)
        return;
    const std::string& line = s.legend[n];
    for (std::size_t k = 0; k < line.size(); ++k) {
        // A character advances 4 dots, 3 for the glyph and 1 blank. The place comes from k alone,
        // so a character without a glyph still takes up its space.
        const int x0 = margin * f + static_cast<int>(k) * 4 * f;
        if (line[k] == '#') {  // a hatched swatch
            for (int x = x0; x < x0 + 3 * f; ++x)
                put(out, x, (row + x) % 6 < 2 ? darker(cell_colour(0)) : cell_colour(0));
            continue;
        }
        const char* dots = show_glyph(line[k]);
        if (dots == nullptr)
            continue;
        for (int dc = 0; dc < 3; ++dc)
            if (dots[dot_row * 3 + dc] == '#')
                for (int x = x0 + dc * f; x < x0 + (dc + 1) * f; ++x)
                    put(out, x, text_colour(line, k));
    }
}

}  // namespace

rgb outline_shade(int depth) {
    // Depths 0 to 5 give 0, 40, 80, 120, 160 and 200; deeper blocks stay at 200.
    const int g = std::min(200, depth * 40);
    const auto v = static_cast<unsigned char>(g);
    return {v, v, v};
}

int legible_scale(int l) {
    return std::max(6, 1440 / std::max(l, 1));
}

show_scene show_scene_for(int l, int scale, const std::vector<show_block>& blocks, int32_t answer,
                          bool rows) {
    show_scene s;
    for (int v = 0; v < 256; ++v)
        s.colour[static_cast<std::size_t>(v)] = cell_colour(static_cast<int8_t>(v));
    s.blocks = blocks;
    s.strip.assign(static_cast<std::size_t>((l + 1) * (l + 1)), 0);
    int deepest = 0;
    for (const show_block& b : blocks) {
        s.depth.push_back(depth_of(l, b.d));
        deepest = std::max(deepest, s.depth.back());
        // An odd side split in four leaves its last row and column out.
        if (!b.uniform && b.d % 2 == 1)
            for (int t = 0; t < b.d; ++t) {
                s.strip[static_cast<std::size_t>((b.x + b.d - 1) * (l + 1) + b.y + t)] = 1;
                s.strip[static_cast<std::size_t>((b.x + t) * (l + 1) + b.y + b.d - 1)] = 1;
            }
    }
    std::string depths = "OUTLINES BY DEPTH (0 THE WHOLE IMAGE):";
    for (int k = 0; k <= deepest; ++k)
        depths += " " + std::to_string(k);
    s.legend = {"SIDE " + std::to_string(l) + ", ANSWER " + std::to_string(answer) + " BITS, " +
                    std::to_string(blocks.size()) + " BLOCKS",
                depths, "# HATCHED: CELLS NO QUARTER HOLDS (ODD SIDES)"};
    std::size_t widest = 0;
    for (const std::string& line : s.legend)
        widest = std::max(widest, line.size());
    show_layout& at = s.at;
    at.l = l;
    at.scale = scale;
    at.image_px = l * scale + 1;
    at.font = at.image_px >= 1200 ? 3 : 2;
    at.width = std::max(at.image_px, (2 * margin + 4 * static_cast<int>(widest)) * at.font);
    at.height = at.image_px + (margin + static_cast<int>(s.legend.size()) * (5 + margin)) * at.font;
    if (!rows)
        return s;
    // Band q holds pixel rows q * scale to (q + 1) * scale - 1; a block's
    // outline spans bands x - 1 to x - 1 + d. Quarters first, as drawn.
    s.row_blocks.resize(static_cast<std::size_t>(l + 1));
    for (std::size_t k = blocks.size(); k-- > 0;)
        for (int q = blocks[k].x - 1; q <= blocks[k].x - 1 + blocks[k].d && q <= l; ++q)
            s.row_blocks[static_cast<std::size_t>(q)].push_back(k);
    if (scale >= 3)
        s.hatched = hatched_runs(s);
    return s;
}

void show_row(const show_scene& s, int row, unsigned char* out) {
    // White where the image or the text leaves the row blank.
    for (int col = row < s.at.image_px ? s.at.image_px : 0; col < s.at.width; ++col)
        put(out, col, white);
    if (row < s.at.image_px)
        image_row(s, row, out);
    else
        text_row(s, row, out);
}

void show_row_after(const show_scene& s, int row, unsigned char* out) {
    // Rows 0 and 1 of a band follow an outline row or another band's.
    const int scale = s.at.scale;
    if (row >= s.at.image_px || row % scale < 2 || s.hatched.empty()) {
        show_row(s, row, out);
        return;
    }
    const int i = row / scale + 1;
    // A run's stripes a pixel to the left of the row above's, and its last
    // pixel drawn anew.
    for (const show_hatched& h : s.hatched[static_cast<std::size_t>(i - 1)]) {
        std::memmove(out + h.from * 3, out + (h.from + 1) * 3,
                     static_cast<std::size_t>(h.to - h.from - 1) * 3);
        const rgb c = s.colour[static_cast<uint8_t>(a[i][h.j])];
        put(out, h.to - 1, (row + h.to - 1) % 6 < 2 ? darker(c) : c);
    }
}

bool show_draw(const char* path, int scale, const std::string& title, show_drawn& d,
               std::string* err) {
    std::vector<show_block> blocks;
    d.bits = show_blocks(1, 1, l, blocks);
    const show_scene scene =
        show_scene_for(l, scale != 0 ? scale : legible_scale(l), blocks, d.bits);
    d.blocks = blocks.size();
    d.width = scene.at.width;
    d.height = scene.at.height;
    // Each row is drawn into `line` after the one before; libpng takes a copy.
    std::vector<unsigned char> line(static_cast<std::size_t>(d.width) * 3);
    const auto row = [&scene, &line](int r, unsigned char* out) {
        if (r == 0)
            show_row(scene, r, line.data());
        else
            show_row_after(scene, r, line.data());
        std::copy(line.begin(), line.end(), out);
    };
    return write_png_rows(path, d.width, d.height, row, title, l, d.bits, err);
}

// ---- The same picture as vectors: lines and squares of one colour each,
// in the order show_row draws them, every edge on a whole pixel, so that a
// browser draws show's pixels at one pixel a unit. What it costs grows
// with the cells and blocks, not with the pixels.

namespace {

// Text written into a buffer grown ahead of need: a picture's squares are
// tens of thousands of short writes.
struct text_out {
    std::string& buf;
    std::size_t used = 0;

    // Room for `n` more bytes.
    char* room(std::size_t n) {
        if (buf.size() - used < n)
            buf.resize(std::max(2 * buf.size(), used + n + 4096));
        return buf.data() + used;
    }
    void add(std::string_view t) {
        std::memcpy(room(t.size()), t.data(), t.size());
        used += t.size();
    }
    // A path's move to (x, y), "Mx y".
    void move_to(int x, int y) {
        char* p = room(32);
        *p++ = 'M';
        p = number(p, x);
        *p++ = ' ';
        p = number(p, y);
        used = static_cast<std::size_t>(p - buf.data());
    }
    // A move to (x2 / 2, y2 / 2): coordinates in halves of a pixel, where
    // a line's middle runs.
    void move_to_half(int x2, int y2) {
        char* p = room(40);
        *p++ = 'M';
        p = half(p, x2);
        *p++ = ' ';
        p = half(p, y2);
        used = static_cast<std::size_t>(p - buf.data());
    }
    static char* half(char* p, int v2) {
        p = number(p, v2 / 2);
        if (v2 % 2 != 0) {
            *p++ = '.';
            *p++ = '5';
        }
        return p;
    }
    // The rectangle [x, x + w) x [y, y + h), clockwise.
    void rect(int x, int y, int w, int h) {
        move_to(x, y);
        char* p = room(48);
        *p++ = 'h';
        p = number(p, w);
        *p++ = 'v';
        p = number(p, h);
        *p++ = 'h';
        p = number(p, -w);
        *p++ = 'z';
        used = static_cast<std::size_t>(p - buf.data());
    }
    // v in decimal: those under 10000 (every coordinate of a picture up to
    // 10000 pixels a side) two digits at a time from a table.
    static char* number(char* p, int v) {
        static constexpr auto pairs = [] {
            std::array<char, 200> t{};
            for (int k = 0; k < 100; ++k) {
                t[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
                t[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
            }
            return t;
        }();
        if (v <= -10000 || v >= 10000)
            return std::to_chars(p, p + 16, v).ptr;
        if (v < 0) {
            *p++ = '-';
            v = -v;
        }
        const auto two = [&p](int k) {
            std::memcpy(p, &pairs[static_cast<std::size_t>(2 * k)], 2);
            p += 2;
        };
        if (v < 10) {
            *p++ = static_cast<char>('0' + v);
        } else if (v < 100) {
            two(v);
        } else if (v < 1000) {
            *p++ = static_cast<char>('0' + v / 100);
            two(v % 100);
        } else {
            two(v / 100);
            two(v % 100);
        }
        return p;
    }
    // The sides of a w x h square from its top left corner, clockwise.
    static std::string square_tail(int w, int h) {
        return "h" + std::to_string(w) + "v" + std::to_string(h) + "h-" + std::to_string(w) + "z";
    }
    void finish() { buf.resize(used); }
};

std::string colour_text(rgb c) {
    static const char hex[] = "0123456789abcdef";
    std::string s = "#";
    for (const unsigned char v : {c.r, c.g, c.b}) {
        s += hex[v >> 4];
        s += hex[v & 15];
    }
    return s;
}

// The hatching of colour `c`, as hatch() draws it: dark where
// (row + col) % 6 < 2, a tile of 6 x 6 fixed to the picture's corner.
void hatch_pattern(text_out& out, const std::string& id, rgb c) {
    out.add("<pattern id=\"" + id +
            "\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\"><rect width=\"6\" "
            "height=\"6\" fill=\"" +
            colour_text(c) + "\"/><path fill=\"" + colour_text(darker(c)) + "\" d=\"");
    static const std::string stripes = [] {
        std::string d;
        text_out t{d};
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                if ((x + y) % 6 < 2)
                    t.rect(x, y, 1, 1);
        t.finish();
        return d;
    }();
    out.add(stripes);
    out.add("\"/></pattern>\n");
}

void path_start(text_out& out, const std::string& fill) {
    out.add("<path fill=\"" + fill + "\" d=\"");
}

// A path of lines `width` wide, of `colour` (a colour or a pattern).
void lines_start(text_out& out, const std::string& colour, int width) {
    out.add("<path fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
            std::to_string(width) + "\" d=\"");
}

void path_end(text_out& out) {
    out.add("\"/>\n");
}

}  // namespace

void show_svg(const show_scene& s, const std::string& title, int32_t answer, std::string& svg) {
    const int l = s.at.l, scale = s.at.scale;
    // The cells sorted by key (value * 2, + 1 when hatched), each as
    // i << 16 | j: counted, then placed.
    std::vector<int> first(513, 0),
        cells(static_cast<std::size_t>(l) * static_cast<std::size_t>(l));
    const auto key = [&s, l](int i, int j) {
        return static_cast<uint8_t>(a[i][j]) * 2 +
               (s.strip[static_cast<std::size_t>(i * (l + 1) + j)] != 0 ? 1 : 0);
    };
    for (int i = 1; i <= l; ++i)
        for (int j = 1; j <= l; ++j)
            ++first[static_cast<std::size_t>(key(i, j)) + 1];
    for (std::size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    std::vector<int> next(first.begin(), first.end() - 1);
    for (int i = 1; i <= l; ++i)
        for (int j = 1; j <= l; ++j)
            cells[static_cast<std::size_t>(next[static_cast<std::size_t>(key(i, j))]++)] =
                i << 16 | j;
    int deepest = 0;
    for (const int k : s.depth)
        deepest = std::max(deepest, k);
    svg.clear();
    text_out out{svg};
    out.room(static_cast<std::size_t>(l) * static_cast<std::size_t>(l) * 20 + s.blocks.size() * 40 +
             65536);
    out.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "width=\"" +
            std::to_string(s.at.width) + "\" height=\"" + std::to_string(s.at.height) +
            "\" viewBox=\"0 0 " + std::to_string(s.at.width) + " " + std::to_string(s.at.height) +
            "\" shape-rendering=\"crispEdges\">\n<title>" + escaped(title) +
            "</title>\n<desc>Side " + std::to_string(l) + ", answer " + std::to_string(answer) +
            " bits</desc>\n<defs>\n");
    for (std::size_t v = 0; v < 256; ++v)
        if (first[2 * v + 2] > first[2 * v + 1] || v == 0)  // 0: the legend's swatch
            hatch_pattern(out, "h" + std::to_string(v), s.colour[v]);
    out.add("</defs>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n");
    // Each cell a line along its row as wide as the cell is tall, from its
    // left edge to its right (the last column's and the last row's take the
    // image's last pixel too, the last row's lines a path of their own): a
    // third less text than its square as a path. The last row's cells are
    // the last of their key, as the cells are sorted by row.
    const std::string across[2] = {"h" + std::to_string(scale), "h" + std::to_string(scale + 1)};
    for (std::size_t k = 0; k < 512; ++k) {
        const std::string colour =
            k % 2 == 0 ? colour_text(s.colour[k / 2]) : "url(#h" + std::to_string(k / 2) + ")";
        for (int n = first[k]; n < first[k + 1];) {
            const bool last_row = cells[static_cast<std::size_t>(n)] >> 16 == l;
            const int tall = scale + (last_row ? 1 : 0);
            lines_start(out, colour, tall);
            for (; n < first[k + 1] && (cells[static_cast<std::size_t>(n)] >> 16 == l) == last_row;
                 ++n) {
                const int i = cells[static_cast<std::size_t>(n)] >> 16,
                          j = cells[static_cast<std::size_t>(n)] & 0xffff;
                out.move_to_half(2 * (j - 1) * scale, 2 * (i - 1) * scale + tall);
                out.add(across[j == l ? 1 : 0]);
            }
            path_end(out);
        }
    }
    // Outlines deepest first: a shared edge takes the shallower block's
    // shade, as show_row draws parents last. Each is a square line a pixel
    // wide through the middle of its outline's pixels. Blocks of one depth
    // are of one side.
    std::vector<std::size_t> by_depth;
    by_depth.reserve(s.blocks.size());
    for (int k = deepest; k >= 0; --k)
        for (std::size_t n = 0; n < s.blocks.size(); ++n)
            if (s.depth[n] == k)
                by_depth.push_back(n);
    for (std::size_t at = 0; at < by_depth.size();) {
        const int k = s.depth[by_depth[at]];
        lines_start(out, colour_text(outline_shade(k)), 1);
        int side = 0;
        std::string square;
        for (; at < by_depth.size() && s.depth[by_depth[at]] == k; ++at) {
            const show_block& b = s.blocks[by_depth[at]];
            if (b.d * scale != side) {
                side = b.d * scale;
                square = text_out::square_tail(side, side);
            }
            out.move_to_half(2 * (b.y - 1) * scale + 1, 2 * (b.x - 1) * scale + 1);
            out.add(square);
        }
        path_end(out);
    }
    // The legend, dot by dot, as text_row draws it, a path a colour.
    const int f = s.at.font;
    std::vector<std::string> fills;
    for (const std::string& line : s.legend)
        for (std::size_t k = 0; k < line.size(); ++k) {
            const std::string fill =
                line[k] == '#' ? "url(#h0)" : colour_text(text_colour(line, k));
            if (std::find(fills.begin(), fills.end(), fill) == fills.end())
                fills.push_back(fill);
        }
    for (const std::string& fill : fills) {
        path_start(out, fill);
        for (std::size_t n = 0; n < s.legend.size(); ++n) {
            const std::string& line = s.legend[n];
            const int top = s.at.image_px + margin * f + static_cast<int>(n) * (5 + margin) * f;
            for (std::size_t k = 0; k < line.size(); ++k) {
                const int x0 = margin * f + static_cast<int>(k) * 4 * f;
                if (line[k] == '#') {
                    if (fill == "url(#h0)")
                        out.rect(x0, top, 3 * f, 5 * f);
                    continue;
                }
                const char* glyph = show_glyph(line[k]);
                if (glyph == nullptr || colour_text(text_colour(line, k)) != fill)
                    continue;
                for (int r = 0; r < 5; ++r)
                    for (int c = 0; c < 3; ++c)
                        if (glyph[r * 3 + c] == '#')
                            out.rect(x0 + c * f, top + r * f, f, f);
            }
        }
        path_end(out);
    }
    out.add("</svg>\n");
    out.finish();
}
