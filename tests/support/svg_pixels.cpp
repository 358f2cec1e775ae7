/*
 * Turns the text of an SVG picture of a narrow, fixed form into RGB bytes, three to a pixel, row
 * by row. A reader moves forward through the text and hands out views into it; small parsers then
 * consume those views from the front and refuse what is not of the expected form. svg_pixels takes
 * the size first, then the 6 x 6 pattern tiles, then the background, then the paths in their
 * order, so that later ones paint over earlier ones. The first thing it cannot read ends the work
 * with a reason and no pixels.
 */
#include "svg_pixels.h"

#include <charconv>
#include <cstring>
#include <map>
#include <string_view>

namespace {

// `at` moves only when a search succeeds, so a failed one leaves the place as it was. The text
// must outlive the reader and the views taken from it.
struct reader {
    std::string_view s;
    std::size_t at = 0;

    // Whatever stands between `at` and `what` is passed over unchecked.
    bool skip_to(std::string_view what) {
        const std::size_t k = s.find(what, at);
        if (k == std::string_view::npos)
            return false;
        at = k + what.size();
        return true;
    }
    // The text up to the next `end`, which is passed.
    bool until(char end, std::string_view& out) {
        const std::size_t k = s.find(end, at);
        if (k == std::string_view::npos)
            return false;
        out = s.substr(at, k - at);
        at = k + 1;
        return true;
    }
};

bool number(std::string_view& d, int& v) {
    // from_chars takes a leading minus but no plus sign or space, and a value too large for int is
    // refused; on failure `d` is left as it was.
    const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), v);
    if (ec != std::errc())
        return false;
    d.remove_prefix(static_cast<std::size_t>(end - d.data()));
    return true;
}

bool take(std::string_view& d, char c) {
    if (d.empty() || d.front() != c)
        return false;
    d.remove_prefix(1);
    return true;
}

// Takes only "#" and six hex digits: "#ff8000" gives 255, 128, 0. On failure `out` may be partly
// written.
bool colour(std::string_view text, unsigned char out[3]) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    for (int k = 0; k < 3; ++k) {
        unsigned v = 0;
        const auto [end, ec] =
            std::from_chars(text.data() + 1 + 2 * k, text.data() + 3 + 2 * k, v, 16);
        // Both digits must be used up, or a pair such as "1g" would pass as 1.
        if (ec != std::errc() || end != text.data() + 3 + 2 * k)
            return false;
        out[k] = static_cast<unsigned char>(v);
    }
    return true;
}

// A square of path data with its winding: +1 clockwise, -1 the other way.
struct square {
    int x, y, w, h, turn;
};

bool squares(std::string_view d, std::vector<square>& out) {
    while (!d.empty()) {
        square q{};
        int a = 0, b = 0, c = 0;
        char first = 0;
        if (!take(d, 'M') || !number(d, q.x) || !take(d, ' ') || !number(d, q.y) || d.empty())
            return false;
        first = d.front();
        // The first side tells the turn, as y grows downwards: right first is clockwise, down
        // first is not. "M1 2h3v4h-3z" and "M1 2v4h3v-4z" both give x 1, y 2, w 3, h 4, with turns
        // 1 and -1. Positive sides make the starting point the top left corner.
        const char second = first == 'h' ? 'v' : 'h';
        if ((first != 'h' && first != 'v') || !take(d, first) || !number(d, a) ||
            !take(d, second) || !number(d, b) || !take(d, first) || !number(d, c) ||
            !take(d, 'z') || c != -a || a <= 0 || b <= 0)
            return false;
        q.w = first == 'h' ? a : b;
        q.h = first == 'h' ? b : a;
        q.turn = first == 'h' ? 1 : -1;
        out.push_back(q);
    }
    return true;
}

// A number in halves: "12" is 24, "12.5" is 25.
bool halves(std::string_view& d, int& v2) {
    int whole = 0;
    // The sign is noted before parsing because "-0.5" has a whole part of 0, which loses it: the
    // result must be -1, not 1.
    const bool minus = !d.empty() && d.front() == '-';
    if (!number(d, whole))
        return false;
    v2 = 2 * whole;
    if (d.size() >= 2 && d[0] == '.' && d[1] == '5') {
        v2 += minus ? -1 : 1;
        d.remove_prefix(2);
    }
    return true;
}

// What a line of path data paints with a stroke `width2` halves wide, in
// halves: "Mx yhW" (along a row, butt ends) the rectangle [x0, x1) x
// [y0, y1); a closed square "Mx yhAvAh-Az" (mitred corners) that
// rectangle less the one inside it.
struct stroke_part {
    int x0, y0, x1, y1;
    int ix0, iy0, ix1, iy1;  // empty for a line along a row
};

bool stroke_parts(std::string_view d, int width2, std::vector<stroke_part>& out) {
    while (!d.empty()) {
        int x = 0, y = 0, a = 0;
        if (!take(d, 'M') || !halves(d, x) || !take(d, ' ') || !halves(d, y) || !take(d, 'h') ||
            !number(d, a) || a <= 0)
            return false;
        // With width 1 (`width2` 2) this is 1, so "M1 2.5h3" gives x from 2 to 8 and y from 4 to 6
        // in halves: pixels 1 to 3 of row 2.
        const int w = width2 / 2;  // half the width, in halves
        if (d.empty() || d.front() == 'M') {
            out.push_back({x, y - w, x + 2 * a, y + w, 0, 0, 0, 0});
            continue;
        }
        int b = 0, c = 0;
        if (!take(d, 'v') || !number(d, b) || !take(d, 'h') || !number(d, c) || !take(d, 'z') ||
            b != a || c != -a)
            return false;
        // The stroke reaches `w` to both sides of the outline: "M1.5 1.5h2v2h-2z" at width 1 gives
        // 2 to 8 outside and 4 to 6 inside, both ways, a ring of pixels around pixel (2, 2).
        out.push_back({x - w, y - w, x + 2 * a + w, y + 2 * a + w, x + w, y + w, x + 2 * a - w,
                       y + 2 * a - w});
    }
    return true;
}

}  // namespace

svg_picture svg_pixels(const std::string& svg) {
    svg_picture p;
    reader r{svg};
    std::string_view v;
    // Drops pixels already painted, so a failed picture never carries a partial image.
    const auto fail = [&p](const std::string& why) {
        p.ok = false;
        p.why = why;
        p.rgb.clear();
        return p;
    };
    if (!r.skip_to("<svg ") || !r.skip_to("width=\"") || !r.until('"', v) ||
        std::from_chars(v.data(), v.data() + v.size(), p.width).ec != std::errc() ||
        !r.skip_to("height=\"") || !r.until('"', v) ||
        std::from_chars(v.data(), v.data() + v.size(), p.height).ec != std::errc() ||
        p.width <= 0 || p.height <= 0)
        return fail("no width and height");
    // Bounds the search for patterns.
    const std::size_t defs_end = svg.find("</defs>");
    if (defs_end == std::string::npos)
        return fail("no </defs>");
    // The patterns: a 6 x 6 tile each.
    std::map<std::string, std::vector<unsigned char>> tiles;
    while (r.skip_to("<pattern id=\"") && r.at < defs_end) {
        std::string_view id, base, fill, d;
        if (!r.until('"', id) ||
            !r.skip_to("width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\"><rect "
                       "width=\"6\" height=\"6\" fill=\"") ||
            !r.until('"', base) || !r.skip_to("<path fill=\"") || !r.until('"', fill) ||
            !r.skip_to(" d=\"") || !r.until('"', d))
            return fail("a pattern not of its form");
        std::vector<unsigned char> tile(6 * 6 * 3);
        unsigned char under[3], over[3];
        std::vector<square> qs;
        if (!colour(base, under) || !colour(fill, over) || !squares(d, qs))
            return fail("a pattern's colours or squares");
        for (int k = 0; k < 36; ++k)
            std::memcpy(&tile[static_cast<std::size_t>(k) * 3], under, 3);
        for (const square& q : qs)
            for (int y = q.y; y < q.y + q.h && y < 6; ++y)
                for (int x = q.x; x < q.x + q.w && x < 6; ++x)
                    std::memcpy(&tile[static_cast<std::size_t>(y * 6 + x) * 3], over, 3);
        // The key is a copy of the id, looked up again by a fill's url(#id); a repeated id keeps
        // the last tile.
        tiles[std::string(id)] = tile;
    }
    // The search that ended the loop may have moved past the definitions, so the place is set
    // back.
    r.at = defs_end;
    const std::size_t w = static_cast<std::size_t>(p.width), h = static_cast<std::size_t>(p.height);
    p.rgb.assign(w * h * 3, 0);
    if (!r.skip_to("<rect width=\"100%\" height=\"100%\" fill=\"") || !r.until('"', v))
        return fail("no square over the whole picture");
    unsigned char paper[3];
    if (!colour(v, paper))
        return fail("the whole picture's colour");
    for (std::size_t k = 0; k < w * h; ++k)
        std::memcpy(&p.rgb[k * 3], paper, 3);
    // Shared by all the paths; each must find it all 0 and leave it so.
    std::vector<int> winding(w * h, 0);
    while (r.skip_to("<path fill=\"")) {
        std::string_view fill, d, width;
        if (!r.until('"', fill))
            return fail("a path not of its form");
        // Lines: painted where any of them runs, their colour as a fill's.
        const bool lines = fill == "none";
        if (lines && (!r.skip_to(" stroke=\"") || !r.until('"', fill) ||
                      !r.skip_to(" stroke-width=\"") || !r.until('"', width)))
            return fail("lines not of their form");
        if (!r.skip_to(" d=\"") || !r.until('"', d))
            return fail("a path not of its form");
        unsigned char plain[3] = {0, 0, 0};
        const std::vector<unsigned char>* tile = nullptr;
        if (fill.substr(0, 5) == "url(#" && fill.back() == ')') {
            // Takes off "url(#" and ")", 6 characters in all: "url(#a)" looks up "a".
            const auto t = tiles.find(std::string(fill.substr(5, fill.size() - 6)));
            if (t == tiles.end())
                return fail("a pattern not defined: " + std::string(fill));
            tile = &t->second;
        } else if (!colour(fill, plain)) {
            return fail("a fill: " + std::string(fill));
        }
        // Tiles repeat from the picture's top left corner, not from the shape's: pixel (7, 13)
        // takes column 1, row 1 of the tile. Callers clip first, so x and y are not negative.
        const auto paint = [&](std::size_t k, int x, int y) {
            const unsigned char* c =
                tile != nullptr ? &(*tile)[static_cast<std::size_t>((y % 6) * 6 + x % 6) * 3]
                                : plain;
            std::memcpy(&p.rgb[k * 3], c, 3);
        };
        if (lines) {
            int width2 = 0;
            std::string_view wt = width;
            std::vector<stroke_part> parts;
            // An odd count of halves is refused, since half of it would not be a whole number of
            // halves: width "1.5" is 3.
            if (!halves(wt, width2) || !wt.empty() || width2 <= 0 || width2 % 2 != 0 ||
                !stroke_parts(d, width2, parts))
                return fail("lines' width or data");
            // A pixel is painted where its middle (2x + 1 in halves) is.
            for (const stroke_part& q : parts)
                for (int y = std::max(q.y0 / 2, 0); y < std::min((q.y1 + 1) / 2, p.height); ++y)
                    for (int x = std::max(q.x0 / 2, 0); x < std::min((q.x1 + 1) / 2, p.width);
                         ++x) {
                        const int mx = 2 * x + 1, my = 2 * y + 1;
                        // The loop bounds are rounded outwards, and this test decides: with x0 3
                        // and x1 8 they give pixels 1 to 3, whose middles are 3, 5 and 7, and
                        // pixel 1 drops out as its middle lies on the edge.
                        const bool in = mx > q.x0 && mx < q.x1 && my > q.y0 && my < q.y1;
                        // For a line along a row all four bounds are 0, so this never holds.
                        const bool hole = mx > q.ix0 && mx < q.ix1 && my > q.iy0 && my < q.iy1;
                        if (in && !hole)
                            paint(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x), x,
                                  y);
                    }
            continue;
        }
        std::vector<square> qs;
        if (!squares(d, qs))
            return fail("path data not of squares");
        // Calls `f` for each pixel of a square that lies within the picture. All three passes
        // below go through it, so they visit the same pixels.
        const auto each = [&](const square& q, auto f) {
            for (int y = std::max(q.y, 0); y < std::min(q.y + q.h, p.height); ++y)
                for (int x = std::max(q.x, 0); x < std::min(q.x + q.w, p.width); ++x)
                    f(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x), x, y);
        };
        // All windings are summed before anything is painted, since a later square can cut a hole
        // in an earlier one: a 1 x 1 square of turn -1 inside a 3 x 3 one of turn 1 leaves 0 in
        // the middle, and that pixel keeps what was there.
        for (const square& q : qs)
            each(q, [&](std::size_t k, int, int) { winding[k] += q.turn; });
        for (const square& q : qs)
            each(q, [&](std::size_t k, int x, int y) {
                if (winding[k] != 0)
                    paint(k, x, y);
            });
        // Clears only what this path touched, rather than the whole picture, ready for the next
        // path.
        for (const square& q : qs)
            each(q, [&](std::size_t k, int, int) { winding[k] = 0; });
    }
    p.ok = true;
    return p;
}
