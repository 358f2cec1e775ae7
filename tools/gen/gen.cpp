/*
 * Makes square test images from a kind, a side and a seed, and writes them as decimal text.
 * gen_parse fills gen_options through the shared command-line parser, using a table made from
 * option_rules, and then checks what that parser cannot: the operands and which options suit the
 * kind. gen_image draws from one generator seeded with the seed, and gen_text formats the result.
 * The order and number of draws are part of the output: changing either changes the image that a
 * given seed yields.
 */
#include "gen.h"

#include "arg.h"
#include "options.h"
#include "rng.h"
#include "shown.h"

#include <cstring>
#include <iterator>

namespace {

constexpr unsigned bit(gen_kind k) {
    return 1u << k;
}

// An option, the kinds it applies to, its range and where it goes.
struct option_rule {
    const char* name;
    const char* help;
    unsigned kinds;  // bit per gen_kind
    long lo, hi;
    // A pointer to member, so one table can say where each value goes before there is a
    // gen_options to write to.
    long gen_options::*field;
};

// A row's index is also its bit in `given` and its place in option_values. The colours row must
// stay first, because gen_parse tests bit 0 for it.
const option_rule option_rules[] = {
    {"colours",
     "noise, quadtree, blocks: values 0 to K-1, K from 1 to 256\n(default 2, and 4 for blocks)",
     bit(gen_noise) | bit(gen_quadtree) | bit(gen_blocks), 1, 256, &gen_options::colours},
    {"split", "quadtree: percent chance of a split, 0 to 100 (default 50)", bit(gen_quadtree), 0,
     100, &gen_options::split},
    {"depth", "quadtree: levels of splitting at most, 0 to 8 (default 8)", bit(gen_quadtree), 0, 8,
     &gen_options::depth},
    {"rects", "blocks: rectangles, 0 to 10000 (default 10)", bit(gen_blocks), 0, 10000,
     &gen_options::rects},
};

constexpr const char* option_values[] = {"K", "P", "D", "R"};

// The command line, its values going to `o`; `given` gets a bit per
// option_rules row that is given.
command_line gen_command(gen_options& o, unsigned& given) {
    command_line c{"gen",
                   "KIND SIDE SEED [options]",
                   "Writes one test input to standard output: the side, then SIDE rows of\n"
                   "SIDE values, decimal, one row per line, CR LF line ends. The same\n"
                   "arguments give the same bytes on every machine.\n"
                   "\n"
                   "KIND is one of:\n"
                   "  uniform    every cell one value, drawn from 0 to 255\n"
                   "  checker    a checkerboard of 0 and 1, 0 in the top-left corner; it has\n"
                   "             no randomness: every SEED gives the same board\n"
                   "  noise      every cell drawn on its own from 0 to K-1\n"
                   "  quadtree   a random quadtree: each block is painted one value and then\n"
                   "             split into the quarters the solver uses, down to D levels:\n"
                   "             the whole image always (unless SIDE is 1 or D is 0), every\n"
                   "             smaller block with chance P\n"
                   "  blocks     R random rectangles of values 0 to K-1 painted over a\n"
                   "             background, which cut the quadtree at awkward places\n"
                   "SIDE is 1 to 239; SEED is 0 to 18446744073709551615.\n",
                   {},
                   "exit status: 0 written, 1 standard output could not be written in full,\n"
                   "2 usage error\n"};
    for (std::size_t k = 0; k < std::size(option_rules); ++k) {
        const option_rule& r = option_rules[k];
        // The taker refers to a field of `o`, and the wrapper below to `given`, so both must
        // outlive the returned table.
        const option_take take = take_int(r.lo, r.hi, o.*r.field);
        c.options.push_back({r.name, 0, option_values[k], r.help,
                             [take, &given, k](const char* value, std::string* why) {
                                 // Marks the option before its value is checked. A refused value
                                 // ends the parse with an error, and the bit is then not read.
                                 given |= 1u << k;
                                 return take(value, why);
                             }});
    }
    return c;
}

// Here `x` counts rows and `y` columns, with `h` rows and `w` columns to fill; with side 4, row 1
// and column 2 are cell 1 * 4 + 2 = 6. Nothing is clipped, so the rectangle must lie inside the
// image.
void paint(std::vector<int>& img, long side, long x, long y, long h, long w, int v) {
    for (long i = x; i < x + h; ++i)
        for (long j = y; j < y + w; ++j)
            img[static_cast<std::size_t>(i * side + j)] = v;
}

int colour(std::mt19937_64& g, long colours) {
    return static_cast<int>(below(g, static_cast<uint64_t>(colours)));
}

// The block is painted first, so that for an odd side its last row and
// column, which no quarter covers, get a value too. The whole image always
// splits (a test worth having), though its chance is still drawn, so that
// every later draw is the same as when it splits by chance.
void quadtree(std::vector<int>& img, const gen_options& o, std::mt19937_64& g, long x, long y,
              long d, long level) {
    paint(img, o.side, x, y, d, d, colour(g, o.colours));
    if (d < 2 || level >= o.depth)
        return;
    // The draw stands left of && so that it is made at level 0 too. With a split of 50, a draw of
    // 49 splits the block and a draw of 50 leaves it whole.
    if (static_cast<long>(below(g, 100)) >= o.split && level > 0)
        return;
    // For d = 5, h is 2: the quarters cover rows and columns 0 to 3 of the block, and the fifth of
    // each keeps the colour painted above. The quarters go top left, top right, bottom left,
    // bottom right, an order the later draws depend on.
    const long h = d / 2;
    quadtree(img, o, g, x, y, h, level + 1);
    quadtree(img, o, g, x, y + h, h, level + 1);
    quadtree(img, o, g, x + h, y, h, level + 1);
    quadtree(img, o, g, x + h, y + h, h, level + 1);
}

void blocks(std::vector<int>& img, const gen_options& o, std::mt19937_64& g) {
    paint(img, o.side, 0, 0, o.side, o.side, colour(g, o.colours));
    for (long r = 0; r < o.rects; ++r) {
        // Separate declarators are evaluated left to right, so the draws have a fixed order. As
        // arguments of one call their order would be up to the compiler, and the bytes could
        // differ between machines.
        long x1 = between(g, 0, o.side - 1), x2 = between(g, 0, o.side - 1);
        long y1 = between(g, 0, o.side - 1), y2 = between(g, 0, o.side - 1);
        if (x2 < x1)
            std::swap(x1, x2);
        if (y2 < y1)
            std::swap(y1, y2);
        // Both corners belong to the rectangle, hence the + 1: rows 3 and 3 paint one row.
        paint(img, o.side, x1, y1, x2 - x1 + 1, y2 - y1 + 1, colour(g, o.colours));
    }
}

// KIND SIDE SEED; the reason when they are not.
std::string gen_operands(const std::vector<const char*>& args, gen_options& o) {
    // With more than three operands, args[3] is the first one too many and is the one named.
    if (args.size() != 3)
        return args.size() < 3 ? "expected KIND SIDE SEED"
                               : std::string("expected KIND SIDE SEED and options only, found '") +
                                     printable(args[3]) + "'";
    if (!gen_kind_named(args[0], o.kind))
        return std::string("unknown kind '") + printable(args[0]) +
               "'; expected uniform, checker, noise, quadtree or blocks";
    if (!arg_int(args[1], 1, 239, o.side))
        return std::string("SIDE must be a decimal integer from 1 to 239, found '") +
               printable(args[1]) + "'";
    if (!arg_u64(args[2], o.seed))
        return std::string(
                   "SEED must be a decimal integer from 0 to 18446744073709551615, found '") +
               printable(args[2]) + "'";
    return "";
}

}  // namespace

bool gen_kind_named(std::string_view name, gen_kind& kind) {
    // The index becomes the enum value, so gen_kind_names must list the names in the order of
    // gen_kind.
    for (int k = 0; k < static_cast<int>(std::size(gen_kind_names)); ++k)
        if (name == gen_kind_names[k]) {
            kind = static_cast<gen_kind>(k);
            return true;
        }
    return false;
}

const command_line& gen_command_line() {
    // The takers in the table refer to `o` and `given`, so these are static like the table itself.
    // gen_parse builds a table of its own, to fill its caller's options.
    static gen_options o;
    static unsigned given = 0;
    static const command_line c = gen_command(o, given);
    return c;
}

parse_end gen_parse(int argc, char** argv, gen_options& o, std::string* err) {
    unsigned given = 0;
    std::vector<const char*> operands;
    const parse_end end = parse_command_line(gen_command(o, given), argc, argv, operands, err);
    if (end != parse_ok)
        return end;
    *err = gen_operands(operands, o);
    if (!err->empty())
        return parse_error;
    // This waits until the operands are read, since an option may come before KIND. "--rects 5"
    // with uniform sets bit 3 of `given`, but that row allows only blocks, so it is refused.
    for (std::size_t k = 0; k < std::size(option_rules); ++k)
        if ((given & (1u << k)) != 0 && (option_rules[k].kinds & bit(o.kind)) == 0) {
            *err = std::string("--") + option_rules[k].name + " does not apply to kind " +
                   gen_kind_names[o.kind];
            return parse_error;
        }
    // The default depends on the kind, so it is set here, once the kind is known, and only if
    // --colours was not given.
    if ((given & 1u) == 0)
        o.colours = o.kind == gen_blocks ? 4 : 2;
    return parse_ok;
}

std::vector<int> gen_image(const gen_options& o) {
    std::vector<int> img(static_cast<std::size_t>(o.side * o.side), 0);
    std::mt19937_64 g(o.seed);
    switch (o.kind) {
    case gen_uniform:
        // Uses the full range of 256 values, whatever o.colours holds.
        paint(img, o.side, 0, 0, o.side, o.side, colour(g, 256));
        break;
    case gen_checker:
        for (long i = 0; i < o.side; ++i)
            for (long j = 0; j < o.side; ++j)
                img[static_cast<std::size_t>(i * o.side + j)] = static_cast<int>((i + j) % 2);
        break;
    case gen_noise:
        for (int& v : img)
            v = colour(g, o.colours);
        break;
    case gen_quadtree:
        quadtree(img, o, g, 0, 0, o.side, 0);
        break;
    case gen_blocks:
        blocks(img, o, g);
        break;
    }
    return img;
}

std::string gen_text(long side, const std::vector<int>& image) {
    // A checker of side 2 becomes "2\r\n0 1\r\n1 0\r\n": spaces stand only between values, and the
    // last row has its line end too.
    std::string t = std::to_string(side) + "\r\n";
    for (long i = 0; i < side; ++i) {
        for (long j = 0; j < side; ++j) {
            if (j > 0)
                t += ' ';
            t += std::to_string(image[static_cast<std::size_t>(i * side + j)]);
        }
        t += "\r\n";
    }
    return t;
}
