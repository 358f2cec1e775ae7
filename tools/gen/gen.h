#pragma once
#include "options.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Test inputs drawn from a seed. The same arguments give the same image on
// every machine: all draws come from rng.h, in an order fixed below.

enum gen_kind { gen_uniform, gen_checker, gen_noise, gen_quadtree, gen_blocks };

// Each kind's name, in the order of gen_kind.
constexpr const char* gen_kind_names[] = {"uniform", "checker", "noise", "quadtree", "blocks"};

// The kind named `name`; false when no kind has that name.
bool gen_kind_named(std::string_view name, gen_kind& kind);

struct gen_options {
    gen_kind kind = gen_uniform;
    long side = 0;  // 1 to 239
    uint64_t seed = 0;
    long colours = 0;  // noise, quadtree, blocks: values 0 to colours - 1
    long split = 50;   // quadtree: percent chance that a block is split
    long depth = 8;    // quadtree: levels of splitting at most
    long rects = 10;   // blocks: rectangles painted over the background
};

// Reads KIND SIDE SEED [options] (argv[0] is the program): parse_help for
// --help, parse_error with a message in *err on a usage error.
parse_end gen_parse(int argc, char** argv, gen_options& o, std::string* err);

// The image, row after row: side * side values.
std::vector<int> gen_image(const gen_options& o);

// The test input: the side, then one row per line, values separated by one
// blank, every line ended by CR LF.
std::string gen_text(long side, const std::vector<int>& image);

// The command line's table as --help and a usage error show it (its values
// go nowhere).
const command_line& gen_command_line();
