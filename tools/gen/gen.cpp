#include "gen.h"

#include "arg.h"
#include "rng.h"

#include <cstring>
#include <iterator>

const char gen_usage[] =
    "usage: gen KIND SIDE SEED [options]\n"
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
    "SIDE is 1 to 239; SEED is 0 to 18446744073709551615.\n"
    "\n"
    "options:\n"
    "  --colours K   noise, quadtree, blocks: values 0 to K-1, K from 1 to 256\n"
    "                (default 2, and 4 for blocks)\n"
    "  --split P     quadtree: percent chance of a split, 0 to 100 (default 50)\n"
    "  --depth D     quadtree: levels of splitting at most, 0 to 8 (default 8)\n"
    "  --rects R     blocks: rectangles, 0 to 10000 (default 10)\n"
    "  --help        this text\n"
    "Each option is given at most once, as --name VALUE or --name=VALUE.\n"
    "\n"
    "exit status: 0 written, 1 standard output could not be written in full,\n"
    "2 usage error\n";

namespace {

// An option, the kinds it applies to, its range and where it goes.
struct option_rule {
    const char* name;
    unsigned kinds;  // bit per gen_kind
    long lo, hi;
    long gen_options::*field;
};

constexpr unsigned bit(gen_kind k) {
    return 1u << k;
}

const option_rule option_rules[] = {
    {"--colours", bit(gen_noise) | bit(gen_quadtree) | bit(gen_blocks), 1, 256,
     &gen_options::colours},
    {"--split", bit(gen_quadtree), 0, 100, &gen_options::split},
    {"--depth", bit(gen_quadtree), 0, 8, &gen_options::depth},
    {"--rects", bit(gen_blocks), 0, 10000, &gen_options::rects},
};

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
    if (static_cast<long>(below(g, 100)) >= o.split && level > 0)
        return;
    const long h = d / 2;
    quadtree(img, o, g, x, y, h, level + 1);
    quadtree(img, o, g, x, y + h, h, level + 1);
    quadtree(img, o, g, x + h, y, h, level + 1);
    quadtree(img, o, g, x + h, y + h, h, level + 1);
}

void blocks(std::vector<int>& img, const gen_options& o, std::mt19937_64& g) {
    paint(img, o.side, 0, 0, o.side, o.side, colour(g, o.colours));
    for (long r = 0; r < o.rects; ++r) {
        long x1 = between(g, 0, o.side - 1), x2 = between(g, 0, o.side - 1);
        long y1 = between(g, 0, o.side - 1), y2 = between(g, 0, o.side - 1);
        if (x2 < x1)
            std::swap(x1, x2);
        if (y2 < y1)
            std::swap(y1, y2);
        paint(img, o.side, x1, y1, x2 - x1 + 1, y2 - y1 + 1, colour(g, o.colours));
    }
}

}  // namespace

bool gen_kind_named(std::string_view name, gen_kind& kind) {
    for (int k = 0; k < static_cast<int>(std::size(gen_kind_names)); ++k)
        if (name == gen_kind_names[k]) {
            kind = static_cast<gen_kind>(k);
            return true;
        }
    return false;
}

bool gen_parse(int argc, char** argv, gen_options& o, std::string* err) {
    if (argc < 4) {
        *err = "expected KIND SIDE SEED";
        return false;
    }
    if (!gen_kind_named(argv[1], o.kind)) {
        *err = std::string("unknown kind '") + argv[1] +
               "'; expected uniform, checker, noise, quadtree or blocks";
        return false;
    }
    if (!arg_int(argv[2], 1, 239, o.side)) {
        *err = std::string("SIDE must be a decimal integer from 1 to 239, found '") + argv[2] + "'";
        return false;
    }
    if (!arg_u64(argv[3], o.seed)) {
        *err =
            std::string("SEED must be a decimal integer from 0 to 18446744073709551615, found '") +
            argv[3] + "'";
        return false;
    }
    o.colours = o.kind == gen_blocks ? 4 : 2;
    unsigned seen = 0;  // bit per option_rules row
    for (int i = 4; i < argc; ++i) {
        // --name VALUE or --name=VALUE
        const char* eq = std::strchr(argv[i], '=');
        const std::string name =
            eq != nullptr ? std::string(argv[i], static_cast<std::size_t>(eq - argv[i])) : argv[i];
        const option_rule* rule = nullptr;
        for (const option_rule& r : option_rules)
            if (name == r.name)
                rule = &r;
        if (rule == nullptr) {
            *err = "unknown option '" + name + "'";
            return false;
        }
        if ((rule->kinds & bit(o.kind)) == 0) {
            *err = std::string(rule->name) + " does not apply to kind " + argv[1];
            return false;
        }
        const unsigned row = 1u << (rule - option_rules);
        if ((seen & row) != 0) {
            *err = std::string(rule->name) + " is given twice";
            return false;
        }
        seen |= row;
        if (eq == nullptr && i + 1 == argc) {
            *err = std::string(rule->name) + " needs a value";
            return false;
        }
        const char* value = eq != nullptr ? eq + 1 : argv[++i];
        if (!arg_int(value, rule->lo, rule->hi, o.*rule->field)) {
            *err = std::string(rule->name) + " must be a decimal integer from " +
                   std::to_string(rule->lo) + " to " + std::to_string(rule->hi) + ", found '" +
                   value + "'";
            return false;
        }
    }
    return true;
}

std::vector<int> gen_image(const gen_options& o) {
    std::vector<int> img(static_cast<std::size_t>(o.side * o.side), 0);
    std::mt19937_64 g(o.seed);
    switch (o.kind) {
    case gen_uniform:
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
