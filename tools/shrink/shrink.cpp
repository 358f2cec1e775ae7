#include "shrink.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <utility>

namespace {

// Cells are simplified one by one only in an image of at most this side;
// a larger one has its upper quarters simplified and is cut first.
constexpr long cell_moves_side = 64;
constexpr int levels_when_large = 3;
constexpr int values = 256;  // gen draws 0 to 255, and every move stays there

enum move_kind {
    move_square,   // the square of side d at (x, y)
    move_replace,  // every cell of value `from` takes value `to`
    move_fill,     // the h x w rectangle at (x, y) takes value `to`
    move_row,      // row x becomes a copy of row y
    move_column,   // column x becomes a copy of column y
};

struct move {
    move_kind kind;
    long x = 0, y = 0, h = 0, w = 0;
    int from = 0, to = 0;
};

int& at(image& img, long i, long j) {
    return img.cells[static_cast<std::size_t>(i * img.side + j)];
}

int at(const image& img, long i, long j) {
    return img.cells[static_cast<std::size_t>(i * img.side + j)];
}

image apply(const image& img, const move& m) {
    image c;
    switch (m.kind) {
    case move_square:
        c.side = m.h;
        for (long i = 0; i < m.h; ++i)
            for (long j = 0; j < m.h; ++j)
                c.cells.push_back(at(img, m.x + i, m.y + j));
        return c;
    case move_replace:
        c = img;
        for (int& v : c.cells)
            if (v == m.from)
                v = m.to;
        return c;
    case move_fill:
        c = img;
        for (long i = m.x; i < m.x + m.h; ++i)
            for (long j = m.y; j < m.y + m.w; ++j)
                at(c, i, j) = m.to;
        return c;
    case move_row:
        c = img;
        for (long j = 0; j < c.side; ++j)
            at(c, m.x, j) = at(img, m.y, j);
        return c;
    case move_column:
        c = img;
        for (long i = 0; i < c.side; ++i)
            at(c, i, m.x) = at(img, i, m.y);
        return c;
    }
    return c;
}

// Smaller is a smaller side, then fewer values, then fewer neighbours that
// differ, then a smaller sum of values. Every kept move makes it smaller,
// so shrinking ends.
using measure = std::tuple<long, long, long, long>;

measure measure_of(const image& img) {
    long edges = 0, sum = 0;
    for (long i = 0; i < img.side; ++i)
        for (long j = 0; j < img.side; ++j) {
            sum += at(img, i, j);
            edges += i > 0 && at(img, i, j) != at(img, i - 1, j);
            edges += j > 0 && at(img, i, j) != at(img, i, j - 1);
        }
    return {img.side, distinct_values(img), edges, sum};
}

std::vector<int> sorted_values(const image& img) {
    std::array<bool, values> seen{};
    for (int v : img.cells)
        seen[static_cast<std::size_t>(v)] = true;
    std::vector<int> vs;
    for (int v = 0; v < values; ++v)
        if (seen[static_cast<std::size_t>(v)])
            vs.push_back(v);
    return vs;
}

// Sub-squares: the solver's four quarters, then the squares at each corner
// of sides 1, 2, 3 and the side less 2^k, smallest first.
void square_moves(const image& img, std::vector<move>& ms) {
    const long l = img.side;
    std::set<std::tuple<long, long, long>> seen;
    auto add = [&](long x, long y, long d) {
        if (d >= 1 && d < l && seen.insert({x, y, d}).second)
            ms.push_back({move_square, x, y, d, d, 0, 0});
    };
    const long h = l / 2;
    for (const auto& [x, y] : {std::pair{0L, 0L}, {0L, h}, {h, 0L}, {h, h}})
        add(x, y, h);
    std::set<long> sides = {1, 2, 3};
    for (long k = 1; k < l; k *= 2)
        sides.insert(l - k);
    for (long d : sides)
        for (const auto& [x, y] : {std::pair{0L, 0L}, {0L, l - d}, {l - d, 0L}, {l - d, l - d}})
            add(x, y, d);
}

// Two values made one: each into the one below it and into the smallest,
// and the one below into it.
void merge_moves(const image& img, std::vector<move>& ms) {
    const std::vector<int> vs = sorted_values(img);
    for (std::size_t k = 1; k < vs.size(); ++k) {
        ms.push_back({move_replace, 0, 0, 0, 0, vs[k], vs[k - 1]});
        if (k > 1)
            ms.push_back({move_replace, 0, 0, 0, 0, vs[k], vs[0]});
        ms.push_back({move_replace, 0, 0, 0, 0, vs[k - 1], vs[k]});
    }
}

// The value of the cell just outside the rectangle: to its left, above it,
// to its right or below it, the first that is in the image.
int neighbour_value(const image& img, long x, long y, long h, long w) {
    if (y > 0)
        return at(img, x, y - 1);
    if (x > 0)
        return at(img, x - 1, y);
    if (y + w < img.side)
        return at(img, x, y + w);
    return at(img, x + h < img.side ? x + h : x, y);
}

// The quarters of every block the solver splits, level after level.
void quarter_moves(const image& img, std::vector<move>& ms) {
    std::vector<std::array<long, 3>> blocks = {{0, 0, img.side}};
    const int levels = img.side <= cell_moves_side ? 8 : levels_when_large;
    for (int level = 0; level < levels && !blocks.empty(); ++level) {
        std::vector<std::array<long, 3>> next;
        for (const auto& [x, y, d] : blocks) {
            const long h = d / 2;
            if (h < 1)
                continue;
            for (const auto& [qx, qy] : {std::pair{x, y}, {x, y + h}, {x + h, y}, {x + h, y + h}}) {
                ms.push_back({move_fill, qx, qy, h, h, 0, neighbour_value(img, qx, qy, h, h)});
                next.push_back({qx, qy, h});
            }
        }
        blocks = next;
    }
}

void line_and_cell_moves(const image& img, std::vector<move>& ms) {
    const long l = img.side;
    if (l > cell_moves_side || l < 2)
        return;
    for (long i = 0; i < l; ++i)
        ms.push_back({move_row, i, i > 0 ? i - 1 : 1, 0, 0, 0, 0});
    for (long j = 0; j < l; ++j)
        ms.push_back({move_column, j, j > 0 ? j - 1 : 1, 0, 0, 0, 0});
    for (long i = 0; i < l; ++i)
        for (long j = 0; j < l; ++j) {
            ms.push_back({move_fill, i, j, 1, 1, 0, at(img, i, j > 0 ? j - 1 : 1)});
            ms.push_back({move_fill, i, j, 1, 1, 0, at(img, i > 0 ? i - 1 : 1, j)});
        }
}

// Each value written smaller: the smallest value not in use, then the value
// less 128, 64, ..., 1, each only when not in use.
void number_moves(const image& img, std::vector<move>& ms) {
    const std::vector<int> vs = sorted_values(img);
    std::array<bool, values> used{};
    for (int v : vs)
        used[static_cast<std::size_t>(v)] = true;
    int unused = 0;
    while (unused < values && used[static_cast<std::size_t>(unused)])
        ++unused;
    for (auto it = vs.rbegin(); it != vs.rend(); ++it) {
        std::set<int> seen;
        auto add = [&](int w) {
            if (w >= 0 && w < *it && !used[static_cast<std::size_t>(w)] && seen.insert(w).second)
                ms.push_back({move_replace, 0, 0, 0, 0, *it, w});
        };
        add(unused);
        for (int k = 128; k >= 1; k /= 2)
            add(*it - k);
    }
}

// The candidates of one round, in the order they are tried, each smaller
// than `img`.
std::vector<move> candidates(const image& img) {
    std::vector<move> ms;
    square_moves(img, ms);
    merge_moves(img, ms);
    quarter_moves(img, ms);
    line_and_cell_moves(img, ms);
    number_moves(img, ms);
    const measure now = measure_of(img);
    std::vector<move> out;
    for (const move& m : ms)
        if (measure_of(apply(img, m)) < now)
            out.push_back(m);
    return out;
}

}  // namespace

long distinct_values(const image& img) {
    return static_cast<long>(sorted_values(img).size());
}

namespace {

using clock_type = std::chrono::steady_clock;

// A job's progress: checking its starts, then shrinking round after round
// from its image, each round's candidates in `cs`.
struct progress {
    bool shrinking = false;
    std::vector<move> cs;
};

void shrink_round(shrink_job& j, progress& p, candidate_search& s) {
    p.shrinking = true;
    p.cs = candidates(j.img);
    next_round(s);
    s.make = [&j, &p](long i, image& img) {
        if (i >= static_cast<long>(p.cs.size()))
            return false;
        img = apply(j.img, p.cs[static_cast<std::size_t>(i)]);
        return true;
    };
}

// Takes what search `s` of job `j` came to; true when another round is set up.
bool take_round(shrink_job& j, progress& p, candidate_search& s) {
    if (s.found >= 0) {
        if (p.shrinking) {
            j.img = apply(j.img, p.cs[static_cast<std::size_t>(s.found)]);
            ++j.steps;
        } else {
            j.started_from = s.found;
            j.start(s.found, j.img);
        }
        j.t = s.t;
        shrink_round(j, p, s);
        return true;
    }
    j.runs = s.runs;
    j.cut_short = s.cut_short;
    j.seconds =
        s.started ? std::chrono::duration<double>(clock_type::now() - s.first_run).count() : 0.0;
    return false;
}

}  // namespace

bool shrink_all(const run_place& at, std::vector<shrink_job>& jobs, std::string* err) {
    std::vector<candidate_search> ss(jobs.size());
    std::vector<progress> ps(jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        shrink_job& j = jobs[k];
        candidate_search& s = ss[k];
        s.program = j.program;
        s.budget_ms = j.budget_ms;
        const failure kind = j.kind;
        s.wanted = [kind](const trial& t) { return t.kind == kind; };
        j.started_from = -1;
        j.steps = j.runs = 0;
        j.cut_short = false;
        if (j.known && j.start(0, j.img)) {
            j.started_from = 0;
            shrink_round(j, ps[k], s);
        } else {
            s.make = j.start;
        }
    }
    return run_searches(
        at, ss, [&jobs, &ps, &ss](std::size_t k) { return take_round(jobs[k], ps[k], ss[k]); },
        err);
}
